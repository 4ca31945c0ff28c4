// The model generator: computes the answer sets of the ground program by
// propagation, look-ahead and choice, with branch-and-bound over the weak
// constraints.
#pragma once

#include <algorithm>
#include <cassert>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "core/atomset.h"
#include "core/cost.h"
#include "core/depgraph.h"
#include "core/options.h"
#include "core/ginterpret.h"
#include "core/rules.h"
#include "core/timer.h"
#include "generate/answers.h"
#include "generate/heuristic.h"
#include "generate/nogood.h"
#include "generate/trail.h"

class AGGREGATEFUNCTION;
class MODEL_GENERATOR;
class PRINTED_FORMS;

// The satisfied state of a ground rule: bits for a false body and a true head.
enum RuleSat : uint8_t { SAT_NONE = 0, SAT_BODY_FALSE = 1, SAT_HEAD_TRUE = 2, SAT_BOTH = 3 };

typedef bool (*ModelCallback)(MODEL_GENERATOR *, const INTERPRET *, const GINTERPRET *);

// Whether a level that fails without its own decision taking part makes the
// search return at once to the deepest level the failure depends on. Off
// only for the tests that compare the search with and without it.
extern bool SearchBackjumping;
// Whether traced failures are learnt as nogoods (only with backjumping).
extern bool SearchLearning;

// Why an atom got its value, kept per trail entry: enough to name, when a
// failure is traced, the earlier values that forced it. WHY_LEVEL (the
// default) stands for every value up to its own level: always sound, and
// what the propagators whose reasons are costly to state give.
enum ReasonKind : uint8_t {
    WHY_LEVEL = 0,
    WHY_DECISION,     // the choice or look-ahead assumption that opened the level
    WHY_SAME,         // must-be-true became true: nothing new about the atom
    WHY_RULE,         // data: the rule, all of whose other literals were false
    WHY_CONSTRAINT,   // data: the constraint, all of whose other literals were true
    WHY_PARTNER,      // data: the code of the true other literal of a two-literal constraint
    WHY_UNSUPPORTED,  // no rule of the atom can support it
    WHY_SUPPORT,      // data: the atom that only one rule can still support
    WHY_LIST,         // data: a list of trail positions in the reason pool
    WHY_WEAK,         // data: the weak constraint whose last open literal would make the cost too high
    WHY_AGGREGATE,    // data: an aggregate atom, with AGGREGATE_TAKEN / AGGREGATE_FALSE: which of its
                      // elements' values (with the atom's own) fixed the bounds it was derived from
    WHY_UNFOUNDED     // data: the trail position of the first atom of the unfounded set, whose atoms
                      // follow it on the trail with the same reason
};
// The elements of an aggregate whose values a WHY_AGGREGATE reason names:
// those true or must be true (they make the lower bound of a sum or count),
// those false (they make the upper one), or both.
enum : uint32_t { AGGREGATE_TAKEN = uint32_t(1) << 30, AGGREGATE_FALSE = uint32_t(1) << 31,
                  AGGREGATE_BOTH = AGGREGATE_TAKEN | AGGREGATE_FALSE };
struct Reason {
    uint32_t data = 0;
    ReasonKind kind = WHY_LEVEL;
};

// What made propagation fail, stated so that the values behind it can be named.
enum ConflictKind : uint8_t {
    CONFLICT_LEVEL = 0,   // every value up to the failing level
    CONFLICT_RULE,        // a: a rule all of whose literals are false
    CONFLICT_CONSTRAINT,  // a: a constraint all of whose literals are true
    CONFLICT_BINARY,      // a, b: the codes of both literals of a two-literal constraint, true
    CONFLICT_NO_SUPPORT,  // a: a true or must-be-true atom that no rule can support
    CONFLICT_CLASH,       // a: an atom whose opposite value the list at pool position b forces
    CONFLICT_COST,        // the violated weak constraints reach the best cost
    CONFLICT_NOGOOD,      // a: a learnt nogood all of whose literals hold
    CONFLICT_AGGREGATE,   // a: an aggregate atom (with AGGREGATE_*) whose value its bounds contradict
    CONFLICT_UNFOUNDED    // a: a true or must-be-true atom of the unfounded set in unfoundedConflict
};
struct Conflict {
    ConflictKind kind = CONFLICT_LEVEL;
    uint32_t a = 0, b = 0;
    int level = -1;        // where it was found, and the trail's size then:
    size_t trailSize = 0;  // a failure traced later must still be this one
};

// A traced failure of one level: the values at lower levels it depends on.
struct FailureTrace {
    std::vector<uint32_t> below;  // trail positions
    int upTo = 0;                 // every value up to this level takes part
    bool decision = false;        // the level's own decision takes part
    bool cost = false;            // it rests on the best cost so far
};

// Prints the model checker's own statistics lines under -stats++; set by
// the model checker.
extern void (*ModelCheckerStatsHook)();

// Asserts live: the search checks its incremental structures against full
// computations by default.
#ifdef NDEBUG
constexpr bool CHECKED_BUILD = false;
#else
constexpr bool CHECKED_BUILD = true;
#endif

// A run of 32-bit words: rule handles, atoms, constraint numbers or codes.
struct WORDS {
    const uint32_t *b, *e;
    const uint32_t *begin() const { return b; }
    const uint32_t *end() const { return e; }
    size_t size() const { return size_t(e - b); }
    bool empty() const { return b == e; }
};

// The occurrence lists of an atom, in this order in one array: the rules
// with it in the head, in the positive and in the negative body; per sign
// of its literal in constraints (+ 0 positive, + 1 negative) the steps (in
// constraint order: a two-literal constraint as the code of its other
// literal << 1 | 1, a three-literal one as the place of its other literals'
// codes and its number in tripleSteps << 2 | 2, any other as c << 2), the
// codes of the other literal of the two-literal ones alone, the pairs of
// codes of the other literals of the three-literal ones alone, and the
// other constraints alone; the weak constraints with it in a positive and
// in a negative literal.
enum OccurrenceList : unsigned {
    OCC_HEAD = 0,
    OCC_POS,
    OCC_NEG,
    OCC_STEPS,          // + sign
    OCC_PARTNERS = 5,   // + sign
    OCC_TRIPLES = 7,    // + sign, two codes an occurrence
    OCC_LONG = 9,       // + sign
    OCC_WEAK = 11,      // + sign
    OCC_LISTS = 13
};
// How a step of a constraint list names its constraint.
enum StepKind : uint32_t { STEP_LONG = 0, STEP_BINARY = 1, STEP_TRIPLE = 2 };
inline StepKind stepKind(uint32_t step) { return step & 1 ? STEP_BINARY : StepKind(step & 2); }

// What propagation asks of an atom before it visits its lists.
enum AtomFlag : uint32_t {
    ATOM_AGGREGATE = 1,   // an aggregate atom
    ATOM_ELEMENT = 2,     // an element of some aggregate set
    ATOM_TRACKED = 4,     // in a two-literal constraint: its literals are settled
    ATOM_NONHCF = 8,      // not an aggregate atom, of a cyclic component that is not head-cycle-free
    ATOM_GUS = 16,        // of a cyclic head-cycle-free component, with unfounded-set propagation
    ATOM_HEAD_WATCH = 32  // in the head of a rule that is the source of another head atom
};

// One cache line per atom: where each of its lists starts (list i runs to
// where list i + 1 starts), its flags, and which lists are not empty (most
// are empty, and one bit tells it without reading where they start).
struct alignas(64) ATOM_RECORD {
    uint32_t start[OCC_LISTS + 1];
    uint32_t flags;
    uint32_t filled;  // bit i: list i is not empty
    bool has(unsigned list) const { return (filled >> list) & 1; }
};
static_assert(sizeof(ATOM_RECORD) == 64, "one cache line per atom");

class MODEL_GENERATOR {
public:
    enum FLAGS { HCF = 1, MODEL_CHECK = 2, GUS = 4 };

    MODEL_GENERATOR(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints,
                    const std::vector<GWEAKCONSTRAINT> &weakConstraints, const CONJUNCTION *query,
                    const VATOMSET *edb, const INTERPRET *certain, const unsigned &maxModels, const COST *costBound,
                    int flags, ModelCallback modelCallback, ModelCallback checkCallback, bool aggregatesPresent,
                    const COST *baseCost, bool hasGroundWeakConstraints, bool hasNongroundWeakConstraints,
                    bool traceWeakConstraints, bool costBoundGiven, unsigned levels, unsigned aggregateFunctionCount,
                    std::vector<unsigned> heuristicSequence, std::vector<unsigned> combinationSequence);
    ~MODEL_GENERATOR();
    MODEL_GENERATOR(const MODEL_GENERATOR &) = delete;
    MODEL_GENERATOR &operator=(const MODEL_GENERATOR &) = delete;

    // Computes the answer sets; each goes to the model callback. Returns 0.
    int run();
    // Prints the deterministic consequences, or the well-founded model.
    void detcons(bool wellFounded);
    void printStatistics(std::ostream &out) const;
    void printTimers(std::ostream &out) const;

    // Read and written by the callbacks and the driver.
    unsigned maxModels;
    enum StopFlag { GO_ON = 0, STOP_SEARCH = 1, REJECT_BRANCH = 2 };
    int stopFlag = GO_ON;
    unsigned computed = 0;
    unsigned printed = 0;
    TIMER totalTimer, firstAnswerTimer, initTimer, wellFoundedTimer, depgraphTimer, modelCheckTimer,
        partialCheckTimer, quickCheckTimer, ptTimer, callbackTimer;
    // One more answer printed: the first stops its timer, the last wanted stops the search.
    void countPrinted() {
        ++printed;
        if (printed == 1) firstAnswerTimer.stop();
        if (maxModels != 0 && maxModels == printed) stopFlag = STOP_SEARCH;
    }
    bool hasGroundWeakConstraints, hasNongroundWeakConstraints, traceWeakConstraints, costBoundGiven;
    bool optimumFound;
    // The answer callback of a query with variables narrows the search to
    // the subtrees that can still change its answers: only the open atoms
    // can (see ANSWER_WATCH). Kept across runs.
    void watchAnswers(ANSWER_WATCH::Kind kind, std::vector<unsigned> open);
    ANSWER_WATCH answers;
    uint64_t deadByAnswers = 0, unitsByAnswers = 0;
    GINTERPRET *bestModel = nullptr;
    COST baseCost;
    COST bestCost;
    COST costBound;

    // Statistics.
    unsigned maxLevel = 0;
    std::vector<unsigned> levelVisits;
    unsigned inconsistentChoices = 0, choicePoints = 0, internalChoicePoints = 0, candidates = 0, checks = 0,
             forwardChecks = 0, failedForwardChecks = 0, backtrackChecks = 0, quickChecks = 0,
             lookaheadsPerformed = 0, inconsistentLookaheads = 0, pruningLookaheads = 0;
    bool wellFoundedFailed = false;

    const std::vector<GRULE> &rules;
    const std::vector<GCONSTRAINT> &constraints;
    const std::vector<GWEAKCONSTRAINT> &weakConstraints;
    const CONJUNCTION *query;
    const VATOMSET *edb;
    const INTERPRET *certain;
    int flags;
    ModelCallback modelCallback, checkCallback;
    bool aggregatesPresent;
    unsigned levels;
    unsigned aggregateFunctionCount;
    std::vector<unsigned> heuristicSequence, combinationSequence;
    GROUND_DEPGRAPH *graph = nullptr;
    bool gusActive = false;
    int level = 0;

    GATOMSET *assumedTrue = nullptr;
    std::vector<unsigned> choiceTrueAtoms;
    GATOMSET unfoundedSet;
    bool unfoundedSetFound = false;

    // ---- The state below is rebuilt by every run; exposed for tests. ----

    // Rules: one record each in ruleWords, where it starts is its handle
    // (the occurrence lists hold handles): the counters, the sizes and the
    // rule's number, then its atoms, head, positive and negative body. One
    // cache line holds what propagation reads of most rules.
    struct RuleRecord {
        uint32_t satisfied;  // RuleSat
        uint32_t openHead, openPosBody, openNegBody, mbtHead, mbtPosBody;
        uint32_t supportedHead;  // position + 1 of the head atom the rule alone supports
        uint32_t headSize, posSize, negSize;
        uint32_t number;  // in `rules`
        uint8_t outsideNonHCF, gusRule;
        // Of a rule with head atoms in one cyclic head-cycle-free component:
        // the position in the positive body of its only atom of that
        // component, or COMPONENT_BODY_NONE / COMPONENT_BODY_SCAN.
        uint8_t componentBody, unused;
        // Open literals: a must-be-true positive body atom counts as decided.
        unsigned openLiterals() const { return openHead + openPosBody + openNegBody - mbtPosBody; }
    };
    static constexpr uint32_t RULE_HEADER = sizeof(RuleRecord) / sizeof(uint32_t);
    static constexpr uint8_t COMPONENT_BODY_NONE = 254, COMPONENT_BODY_SCAN = 255;
    std::vector<uint32_t> ruleWords;
    std::vector<uint32_t> ruleHandles;  // per rule number
    // The words hold nothing but the records' 32-bit fields and atoms.
    RuleRecord &rule(uint32_t h) { return *reinterpret_cast<RuleRecord *>(ruleWords.data() + h); }
    const RuleRecord &rule(uint32_t h) const { return *reinterpret_cast<const RuleRecord *>(ruleWords.data() + h); }
    // Rule number n's record.
    RuleRecord &ruleAt(unsigned n) { return rule(ruleHandles[n]); }
    const RuleRecord &ruleAt(unsigned n) const { return rule(ruleHandles[n]); }
    struct FlatRule {
        const uint32_t *h, *p, *n, *e;
        unsigned headSize() const { return unsigned(p - h); }
        uint32_t headAtom(unsigned i) const { return h[i]; }
        WORDS head() const { return {h, p}; }
        WORDS posAtoms() const { return {p, n}; }
        WORDS negAtoms() const { return {n, e}; }
    };
    FlatRule flatRule(uint32_t handle) const {
        const RuleRecord &r = rule(handle);
        const uint32_t *h = ruleWords.data() + handle + RULE_HEADER, *p = h + r.headSize, *n = p + r.posSize;
        return {h, p, n, n + r.negSize};
    }
    // ---- Unfounded sets (generate/unfounded.cpp). ----
    // Every atom of a cyclic head-cycle-free component keeps its source: a
    // rule that supports it (its body is not false, no head atom outside
    // the component is true or must be true, and its positive body atoms
    // in the component have sources that do not rest on the atom). Sources
    // change only in computeGUS and are trailed. An event that can end one
    // (a body made false, a head atom made true or must-be-true) puts the
    // atom on its component's pending list, and a computation starts from
    // the pending atoms: those whose sources ended and the atoms whose
    // sources rest on them lose theirs, and new ones are counted for them
    // from the rest of the component as a computation over the whole
    // component would count them; what is left without one is unfounded.
    static constexpr uint32_t NO_SOURCE = UINT32_MAX;
    std::vector<uint32_t> source;  // per atom: a rule, or NO_SOURCE
    WORD_TRAIL sourceTrail;
    std::vector<std::vector<unsigned>> gusPending;  // per component
    std::vector<uint8_t> gusPendingFlag;            // per atom: on its pending list
    // Per atom y: (r, x) for every rule r with y in its head and another
    // head atom x in a cyclic HCF component: y taken ends r as x's source.
    std::vector<uint32_t> headWatchOffsets;
    std::vector<std::pair<uint32_t, uint32_t>> headWatchItems;
    std::vector<uint32_t> componentPosition;  // per atom: its place in its component
    std::vector<int> gusNode;  // per atom: its component if it is one of those and no aggregate, else -1
    // Per atom a of such a component: every rule r with a in its positive
    // body and its head atom z in a's component, with r's number (the
    // counts of a computation are per number).
    struct Dependent {
        uint32_t rule, head, number;
    };
    std::vector<uint32_t> dependentOffsets;
    std::vector<Dependent> dependentItems;
    // For the tests: every computation compared with the computation over
    // the whole component (counting the comparisons and the mismatches).
    bool verifyUnfoundedSets = CHECKED_BUILD;
    unsigned gusChecks = 0, gusMismatches = 0;
    unsigned gusRepairs = 0;  // lost atoms that took another rule at once
    // An event ended, or may have ended, x's source.
    [[gnu::always_inline]] void pendSource(unsigned x) {
        if (gusPendingFlag[x]) return;
        gusPendingFlag[x] = 1;
        gusPending[unsigned(componentOf(x))].push_back(x);
    }
    // Rule r's body became false: it is no source any more.
    [[gnu::always_inline]] void sourceBodyFalse(uint32_t r) {
        if (!rule(r).gusRule) return;
        const FlatRule g = flatRule(r);
        for (const uint32_t *h = g.h; h != g.p; ++h)
            if (source[*h] == r) pendSource(*h);
    }
    // Atom y became true or must-be-true: the rules with y in the head are
    // no sources of their other head atoms.
    [[gnu::always_inline]] void sourceHeadTaken(unsigned y) {
        if (!hasFlag(y, ATOM_HEAD_WATCH)) return;
        for (uint32_t i = headWatchOffsets[y], e = headWatchOffsets[y + 1]; i != e; ++i)
            if (source[headWatchItems[i].second] == headWatchItems[i].first) pendSource(headWatchItems[i].second);
    }
    // Per constraint and weak constraint: whether it is satisfied, and its
    // open positive and negative literals ([2c] and [2c + 1]).
    std::vector<uint8_t> cSatisfied, wSatisfied;
    std::vector<uint32_t> cOpen, wOpen;
    // Weak constraints that may have one open literal left: every one that
    // has (and is not satisfied) is among them, one that has two or more
    // when it is looked at leaves (it comes back only when a literal ends).
    std::vector<uint64_t> weakUnits;
    void markWeakUnit(unsigned w) { weakUnits[w >> 6] |= uint64_t(1) << (w & 63); }
    // Per word of weakUnits: the largest weight of its weak constraints. Per
    // level (0 for none), while the costs stay as they are: the least weight
    // whose weak constraint can be inferred from (NO_BOUND for none).
    std::vector<WEIGHT> weakWordMax, weakThreshold;
    void computeWeakThresholds(const COST &cost);
    // Per atom.
    std::vector<ATOM_RECORD> atomRecords;
    std::vector<uint32_t> occurrenceItems;
    // The items of one of A's lists: an empty one is told by its bit alone.
    [[gnu::always_inline]] WORDS list(const ATOM_RECORD &A, unsigned l) const {
        if (!A.has(l)) return {nullptr, nullptr};
        const uint32_t *items = occurrenceItems.data();
        return {items + A.start[l], items + A.start[l + 1]};
    }
    WORDS occurrences(unsigned a, unsigned l) const { return list(atomRecords[a], l); }
    bool hasFlag(unsigned a, uint32_t f) const { return (atomRecords[a].flags & f) != 0; }
    // One kind of list of every atom.
    struct OccurrenceView {
        const MODEL_GENERATOR *g;
        unsigned list;
        WORDS of(unsigned a) const { return g->occurrences(a, list); }
        bool empty(unsigned a) const { return !g->atomRecords[a].has(list); }
        size_t total() const;
    };
    const OccurrenceView headOccurrences{this, OCC_HEAD}, posBodyOccurrences{this, OCC_POS},
        negBodyOccurrences{this, OCC_NEG};
    // Per atom: the rules that can still support it, those not satisfied
    // with it in the head and the one its truth alone satisfied. Exact for
    // an atom that is not false; a false one's stops counting down, so it
    // never falls below the rules not satisfied.
    std::vector<uint32_t> potentialSupport;

    // Constraints of two or three literals over as many atoms, undefined
    // at the start, keep no state of their own: whether one is satisfied
    // and how many of its literals are open follow from which events of its
    // atoms propagation has handled. A literal's code is atom << 1 |
    // negative; settled[code] is 1 once the event that makes the literal
    // false has been handled (FALSE for a positive one, must-be-true or
    // true for a negative one), settled[code ^ 1] once the one that makes
    // it true has. Kept only for the atoms of such constraints (`tracked`).
    std::vector<uint8_t> shortConstraint;  // per constraint: its literals when it keeps no state, else 0
    bool statelessTriples = true;          // for the tests: false counts three-literal ones
    std::vector<uint8_t> settled;          // per literal code
    std::vector<uint8_t> tracked;          // per atom
    // The codes settled at level 0, which no trail holds: with those of
    // settledTrail, every settled code.
    std::vector<uint32_t> settledAtRoot;
    // Per occurrence in a three-literal constraint: the codes of the other
    // two literals and the constraint.
    std::vector<uint32_t> tripleSteps;
    static uint32_t literalCode(const GLITERAL &l) { return uint32_t(l.atom.getIndex()) << 1 | uint32_t(l.negative); }
    // How many constraints with a's literal of this sign (a undefined) are
    // not satisfied and have two open literals.
    unsigned twoOpenConstraints(unsigned a, unsigned negative) const {
        assert(tracked.empty() || !tracked[a] || (!settled[2 * a] && !settled[2 * a + 1]));
        unsigned n = 0;
        for (uint32_t p : occurrences(a, OCC_PARTNERS + negative)) n += (settled[p] | settled[p ^ 1]) == 0;
        if (tripleTallied) {
            assert(talliedTriples(a, negative) == twoOpenTriples(a, negative));
            n += talliedTriples(a, negative);
        } else {
            n += twoOpenTriples(a, negative);
        }
        for (uint32_t c : occurrences(a, OCC_LONG + negative)) n += !cSatisfied[c] && cOpen[2 * c] + cOpen[2 * c + 1] == 2;
        return n;
    }
    // The three-literal ones among them: not satisfied, and one of the other
    // two literals true.
    unsigned twoOpenTriples(unsigned a, unsigned negative) const {
        unsigned n = 0;
        const WORDS triples = occurrences(a, OCC_TRIPLES + negative);
        for (const uint32_t *t = triples.b; t != triples.e; t += 2)
            n += (settled[t[0]] | settled[t[1]]) == 0 && (settled[t[0] ^ 1] ^ settled[t[1] ^ 1]) != 0;
        return n;
    }
    // A candidate pass can count those of every literal at once from the
    // true literals, each adding one to the other two literals of its
    // three-literal constraints where the third is open: cheaper where few
    // literals are true and the undefined atoms are in many such
    // constraints. Per literal code, valid where the stamp is the pass's.
    struct TripleTally {
        uint32_t stamp, count;
    };
    std::vector<TripleTally> tripleTally;
    uint32_t tripleTallyStamp = 0;
    bool tripleTallied = false;  // within a pass that counted so
    // Counts so when that is cheaper (or always); whether it did.
    bool tallyTwoOpenTriples(bool whenCheaper = true);
    unsigned talliedTriples(unsigned a, unsigned negative) const {
        const TripleTally &t = tripleTally[2 * size_t(a) + negative];
        return t.stamp == tripleTallyStamp ? t.count : 0;
    }
    // What the counters say of constraint c, for every kind of constraint.
    bool constraintSatisfied(unsigned c) const {
        if (!shortConstraint[c]) return cSatisfied[c] != 0;
        for (const GLITERAL &l : constraints[c])
            if (settled[literalCode(l)]) return true;
        return false;
    }
    uint32_t constraintOpen(unsigned c) const {
        if (!shortConstraint[c]) return cOpen[2 * c] + cOpen[2 * c + 1];
        uint32_t n = 0;
        for (const GLITERAL &l : constraints[c]) n += settled[literalCode(l) ^ 1] == 0;
        return n;
    }

    // Undo: 8 bytes an entry for the words (the index and the old value),
    // 4 for the flags that only go from 0 to 1 between undos.
    WORD_TRAIL ruleTrail;           // the words of the rule records
    WORD_TRAIL supportTrail;        // potentialSupport
    WORD_TRAIL counterTrail;        // cOpen
    WORD_TRAIL weakCounterTrail;    // wOpen
    FLAG_TRAIL constraintTrail;     // cSatisfied
    FLAG_TRAIL weakTrail;           // wSatisfied
    FLAG_TRAIL settledTrail;        // settled
    FLAG_TRAIL falseSeenTrail;      // aggregateFalseSeen
    STACK<uint64_t> readyTrail;     // words of the ready-rule bit set
    bool trackReady = true;         // only the rule scan without heuristics reads it
    STACK<int64_t> aggregateTrail;  // aggregate bounds

    QUEUE derivations, lookaheadQueue;
    NoDupComponentQueue componentQueue;

    HeuristicCounters current;
    bool wellFoundedMode = false;
    bool weakViolated = false;
    unsigned lastCheckedLevel = 0, lastCandidateLevel = 0;

    // The interpretation whose undefined atoms the list follows: the running
    // search's (null outside run(), and while a look-ahead runs).
    GINTERPRET *searchI = nullptr;

    // ---- Backjumping: the reasons of the values and the tracing of failures. ----

    // The interpretation whose reasons are kept: the running search's, when
    // backjumping is on (null otherwise: nothing is kept).
    GINTERPRET *tracedI = nullptr;
    static constexpr uint32_t NO_POSITION = UINT32_MAX;
    // Positions are 32-bit byte offsets into the trail, which holds at most
    // two values an atom and one marker a level: beyond this many atoms
    // they could overflow, and failures are not traced.
    static constexpr unsigned MAX_TRACED_ATOMS = 100000000;
    // The reasons are in the trail entries' tags and words.
    // Per atom with a value: where its first one is on the trail, in bytes
    // (NO_POSITION: before the search); position() gives the entry.
    std::vector<uint32_t> assignedAt;
    uint32_t position(unsigned a) const {
        const uint32_t q = assignedAt[a];
        return q == NO_POSITION ? q : q / uint32_t(sizeof(GINTERPRET::TRAIL_ENTRY));
    }
    std::vector<uint32_t> levelStart;  // per level: its first trail position
    // Lists of trail positions for WHY_LIST and CONFLICT_CLASH: at an offset,
    // the count, the level up to which everything takes part (0: none), then
    // the positions. poolMark: the pool's size when each level opened.
    std::vector<uint32_t> reasonPool, poolMark;
    size_t poolBudget = 0;
    std::vector<uint32_t> traceMark;  // per atom: the stamp of the trace that holds it
    uint32_t traceStamp = 0;
    Conflict conflict;
    // The failure of the level just left, for its parent to read; that of
    // the last look-ahead that failed; room for a failure traced further.
    FailureTrace failure, lookaheadFailure, scratchTrace;
    // Traces a look-ahead that failed into lookaheadFailure: its level was
    // opened at trailStart, with no bookkeeping of its own.
    void traceLookaheadFailure(size_t trailStart);
    // Per queued look-ahead failure: the reason of its complement.
    std::vector<Reason> lookaheadReasons;
    size_t lookaheadReasonsHead = 0;
    uint64_t skippedLevels = 0;  // levels left at once, without their remaining branches

    // ---- Learning (generate/learning.cpp): nogoods from traced failures. ----

    NOGOOD_STORE nogoods;
    bool learning = false;  // this run learns
    // Per level, the number of its current instance: a nogood that rests on
    // every value up to a level holds only while that instance lives.
    std::vector<uint64_t> levelStamps;
    uint64_t nextLevelStamp = 0;
    // The cost when the search started: weak constraints violated by values
    // fixed before it.
    COST fixedCost;
    uint64_t nogoodFailures = 0;  // levels left because a nogood held
    // Learning pays where nogoods leave levels: it goes on while, of every
    // LEARN_WINDOW nogoods learnt, at least one in LEARN_HIT_SHARE leaves a
    // level; otherwise what was learnt goes and the next learnPause traced
    // failures learn nothing (LEARN_PAUSE, doubling up to MAX_LEARN_PAUSE
    // while it keeps not paying).
    static constexpr uint64_t LEARN_WINDOW = 256, LEARN_HIT_SHARE = 16;
    static constexpr uint32_t LEARN_PAUSE = 4096, MAX_LEARN_PAUSE = 1 << 20;
    uint64_t learnWindowLearnt = 0, learnWindowHits = 0;
    uint32_t learnPause = 0, learnBackoff = LEARN_PAUSE;
    bool learningPays();
    void startLearning(GINTERPRET &I);
    // The nogoods against the values that arrived since the last check: false
    // (with the conflict recorded) when all literals of one hold.
    bool nogoodsHold(GINTERPRET &I) {
        if (!learning) return true;
        return nogoodsHoldSlow(I);
    }
    bool nogoodsHoldSlow(GINTERPRET &I);
    // Learns the nogood of the trace just completed, when it has one.
    void learnFromTrace(int tracedLevel);
    bool learnFromLookaheads = false;
    // For the tests: each nogood learnt, with every value up to its scope
    // spelled out, whether it rests on the best cost, that cost, and
    // whether an answer of that cost is still accepted.
    std::function<void(const std::vector<uint32_t> &, bool, const COST &, bool)> onLearnt;
    std::vector<uint32_t> nogoodAtoms, learntLiterals, learntPositions, collected;
    std::vector<uint32_t> learnMark;  // per atom: the stamp of the nogood being learnt that holds it
    uint32_t learnStamp = 0;
    int levelOfValue(unsigned a) const;
    // Whether the value at q follows from values all in the nogood being learnt.
    bool redundantInNogood(uint32_t q);
    static bool reasonCollectable(ReasonKind kind);
    std::vector<uint32_t> minimiseWork, minimiseMarked;
    // Values looked at in deciding whether one value of a nogood is redundant.
    static constexpr unsigned MINIMISE_BUDGET = 4;
    struct ViolatedWeak {
        uint32_t w, latest;
    };
    std::vector<std::vector<ViolatedWeak>> violatedByLevel;
    COST costScratch, baseScratch;
    void traceViolated(uint32_t w);
    // An answer of the best cost so far is accepted from now on: what rests
    // on that cost being a strict bound no longer holds.
    void invalidateCostReasons();
    // The violated weak constraints before position p whose weights reach
    // the best cost (with weak constraint `extra` violated too, when given).
    bool traceCostBound(uint32_t p, uint32_t extra);
    bool traceWeak(unsigned w, unsigned x, uint32_t p);
    bool traceAggregate(uint32_t data, unsigned x, uint32_t p);
    // The values before p that keep every rule of the unfounded set u from
    // supporting an atom of it: a false body literal or a true head atom
    // outside it, unless a positive body atom lies inside it.
    bool traceUnfounded(const std::vector<unsigned> &u, uint32_t p);
    bool traceUnfoundedReason(uint32_t first);
    std::vector<unsigned> unfoundedConflict, unfoundedScratch;
    std::vector<uint32_t> unfoundedMark;  // per atom: the stamp of the unfounded set holding it
    uint32_t unfoundedStamp = 0;
    // The unfounded sets (by first position) already traced by this trace.
    std::vector<uint32_t> unfoundedTraced;
    uint32_t unfoundedTracedStamp = 0;
    // Likewise the aggregates (reason data, position) this trace has traced.
    std::vector<std::pair<uint32_t, uint32_t>> aggregateTraced;
    uint32_t aggregateTracedStamp = 0;
    static Reason aggregateReason(unsigned g, uint32_t elements) { return Reason{uint32_t(g) | elements, WHY_AGGREGATE}; }
    static constexpr uint32_t INVALID_LIST = UINT32_MAX >> 1;  // a reason list that no longer holds
    static constexpr uint32_t COST_LIST = uint32_t(1) << 31;   // a reason list that rests on the best cost
    // Tracing costs about what the propagation it traces cost. Where it
    // skips nothing it pauses: after TRACE_CREDIT traces with no level
    // skipped (each skip earns SKIP_REWARD more), the next TRACE_PAUSE
    // failures depend on everything below them, then TRACE_RESUME are
    // traced again, and so on.
    static constexpr int64_t TRACE_CREDIT = 4096, SKIP_REWARD = 64, TRACE_RESUME = 1024, MAX_CREDIT = 1 << 20;
    static constexpr uint32_t TRACE_PAUSE = 8192;
    int64_t traceCredit = TRACE_CREDIT;
    uint32_t untracedFailures = 0;
    bool traceAllowed() {
        if (traceCredit > 0) {
            --traceCredit;
            return true;
        }
        if (++untracedFailures < TRACE_PAUSE) return false;
        untracedFailures = 0;
        traceCredit = TRACE_RESUME;
        return true;
    }

    // Records what made propagation fail; returns false. Out of line: the
    // propagation loops keep their registers for the common case.
    [[gnu::cold, gnu::noinline]] bool raise(ConflictKind kind, uint32_t a = 0, uint32_t b = 0);
    // Atom a already has the value opposite to the one `why` forces: a
    // conflict found outside propagation, at the current level.
    void raiseClash(unsigned a, Reason why);
    // A conflict found outside propagation, at the current level.
    void raiseHere(ConflictKind kind, uint32_t a = 0, uint32_t b = 0);
    // The level of a trail position.
    int levelOf(uint32_t position) const;
    // The failure of the current level: the conflict just found traced back,
    // or every value up to the level when that conflict cannot be named.
    void traceFailure(FailureTrace &out);
    // The failure of the current level when it follows from `from` (values
    // at this level and below), traced back through this level.
    void traceFailureFrom(const FailureTrace &from, FailureTrace &out);
    void conservativeFailure(FailureTrace &out) const;
    // Stores a failure's values below the current level as a reason at it.
    Reason storeReason(const FailureTrace &f, int ownLevel);
    bool failureReachesDecision(const FailureTrace &f, int failedLevel) const {
        return f.decision || f.upTo >= failedLevel;
    }

    // Look-ahead results kept across choice points. A look-ahead reads only
    // the rules and constraints of the atoms it sets, the atoms in them and
    // the rules of those atoms' heads: while no atom within two steps
    // ("occurs in a rule or constraint with") of the atoms it set changes,
    // it gives the same counters. Kept only where nothing global (costs,
    // unfounded sets, aggregates) enters a look-ahead.
    // For the tests: the memo off, or every result it gives back computed
    // again and compared (counting the comparisons and the mismatches).
    bool useLookaheadMemo = true, verifyLookaheadMemo = false;
    unsigned memoChecks = 0, memoMismatches = 0;
    struct LookaheadMemo {
        bool enabled = false;
        std::vector<std::array<uint32_t, HeuristicCounters::INTS>> counters;  // 3 per atom
        std::vector<uint32_t> generation;  // per entry, raised at every store
        std::vector<uint8_t> valid;
        // Per atom: the entries whose look-ahead set it; a change within two
        // steps of it invalidates them.
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> watch;
        std::vector<uint8_t> isWatched;
        std::vector<unsigned> watched;
        size_t emptied = 0;  // watch lists emptied since the watched list was last compacted
        // The watch lists have room for about `pairBudget` pairs in all
        // (resultBudget). Results past it are in `broad`, watched by no
        // atom, and stale at the next change of any atom.
        std::vector<std::pair<uint32_t, uint32_t>> broad;
        uint64_t room = 0, pairBudget = 0;  // room: the capacity of all watch lists
        // Atoms whose value changed outside look-aheads since the last flush
        // (at most about CHANGED_KEPT per atom: then a backtrack flushes).
        std::vector<unsigned> changed;
        // Per atom: the sizes of the rules and constraints of the atoms in
        // its own added up (capped).
        std::vector<uint32_t> reach2;
        std::vector<uint32_t> seen;  // flush stamp per atom
        uint32_t stamp = 0;
        // The atoms each kept result set. A memo whose upkeep (the atoms of
        // the results kept and the walks of the changes) exceeds twice the
        // atoms of the results it gave back costs more than it saves: it is
        // given up.
        std::vector<uint32_t> entryReach;
        // The first filling, before any change, is not counted.
        uint64_t upkeep = 0, saved = 0, stores = 0;
        bool filled = false;
    } memo;
    void resetLookaheadMemo();
    void flushLookaheadMemo();
    void storeLookahead(unsigned entry, size_t trailStart, const GINTERPRET &I);
    void forgetWatchers(unsigned p);
    void forgetBroad();
    void dropEntry(std::pair<uint32_t, uint32_t> watcher);
    // f(b) for a and every atom in a rule or constraint with a.
    template <class F>
    void forEachNeighbour(unsigned a, F &&f) const;
    // f(b) for every atom within two such steps of a (some more than once).
    template <class F>
    void forEachWithinTwoSteps(unsigned a, F &&f) const {
        forEachNeighbour(a, [this, &f](unsigned p) { forEachNeighbour(p, f); });
    }
    // Nothing global (costs, aggregates, the well-founded mode) enters a
    // look-ahead: its result follows from the atoms near those it sets.
    bool lookaheadsLocal() const {
        return !wellFoundedMode && !aggregatesPresent && levels == 0 && weakConstraints.empty();
    }
    // A change whose two-step neighbourhood is larger than this makes every
    // kept result stale rather than walking it.
    static constexpr uint32_t CHANGE_REACH = 2048;
    // The memo's list of changes holds about this many per atom at most.
    static constexpr size_t CHANGED_KEPT = 2;
    // A cache record's words before its costs: the atom and flags, then the
    // counters of the literal and of its complement.
    static constexpr size_t CACHE_RECORD_HEAD = 1 + HeuristicCounters::INTS;
    // Per atom: the sizes of its rules and constraints added up over the
    // atoms in them (capped above CHANGE_REACH).
    std::vector<uint32_t> twoStepReach() const;
    // Room, in words, for what the memo's watch lists keep of the atoms
    // look-aheads set: a few per occurrence of an atom in the program, so
    // that the look-aheads of a wide rule, each setting most of its atoms,
    // cost no more than it.
    uint64_t resultBudget() const;
    uint64_t resultBudgetOverride = 0;  // for the tests: this budget instead (0: the program's)
    // Results the memo kept past its budget, and the most room its watch
    // lists had.
    uint64_t broadResults = 0, peakWatchRoom = 0;
    // What a look-ahead entry (3 a + this) assumes of atom a.
    enum LookaheadAssumption : unsigned { ASSUME_FALSE = 0, ASSUME_TRUE = 1, ASSUME_MUST_BE_TRUE = 2 };
    static unsigned lookaheadEntry(unsigned a, bool negative, bool fromUndefined) {
        return 3 * a + (negative ? ASSUME_FALSE : (fromUndefined ? ASSUME_TRUE : ASSUME_MUST_BE_TRUE));
    }

    // One look-ahead on I: its counters in `current`; beforeUndo(consistent,
    // trail position of its level) sees its interpretation before it is
    // undone.
    template <class F>
    bool probe(unsigned entry, GINTERPRET &I, F &&beforeUndo);

    // The ranking of the first candidate pass kept across choice points.
    // Under a comparator that ranks by one key per literal (hasRankKeys), a
    // cache filled by insertIntoCache holds the cacheSize best literals by
    // (key, scan position), the later one first on equal keys. Each atom's
    // step of the scan (its "unit": its look-aheads, the literals it offers,
    // the atoms it marks considered) depends only on the atoms within two
    // steps of it, on the look-ahead results it used and on the marks of
    // earlier units; while those stay, its record stands, and only the
    // units around what changed are scanned again. The literals sit in a
    // tournament tree over scan positions. Kept only with the memo, and
    // while no look-ahead of the pass fails (a failure changes the
    // interpretation under the scan: the exact scan runs instead).
    // For the tests: the kept ranking off, or every kept pass checked
    // against the exact scan (counting checks and mismatches).
    bool useKeptRanking = true;
    bool verifyKeptRanking = CHECKED_BUILD;
    unsigned rankingChecks = 0, rankingMismatches = 0;
    enum class RankPass : uint8_t { EXACT, RECORD, KEPT, VERIFY };
    struct KeptRanking {
        static constexpr uint32_t NONE = UINT32_MAX;
        enum : uint8_t { HANDLED_POSITIVE = 1, HANDLED_NEGATIVE = 2 };
        struct Unit {
            // The atoms its look-aheads set: what the memo saves each time
            // the unit stands (the memo weighs that against its upkeep).
            uint64_t saved = 0;
            uint32_t marked = NONE;  // the other head atom it marked considered
            uint8_t lookaheads = 0, ok = 0, handled = 0;
        };
        bool enabled = false, valid = false;
        RankPass pass = RankPass::EXACT;
        bool failed = false;  // a look-ahead of a KEPT or VERIFY pass was inconsistent
        unsigned keyLength = 0;
        unsigned long threshold = 0;
        // Per atom: its candidate figures, its unit, the unit that marked it
        // considered positive first.
        std::vector<uint32_t> twoPositive, twoNegative, sumShare;
        std::vector<uint8_t> candidateShare;
        std::vector<Unit> units;
        std::vector<uint32_t> marker;
        uint64_t n = 0, s = 0;
        uint64_t lookaheads = 0, ok = 0, handledUnits = 0, saved = 0;
        // Per scan position (3 per atom: positive, other head atom, negative):
        // the record in `records` or NONE. A record: the key, then the two
        // memo entries of the literal's counters and its complement's.
        std::vector<uint32_t> leaf;
        std::vector<int64_t> records;
        std::vector<uint32_t> freeRecords;
        std::vector<uint32_t> tree;  // best leaf per node, NONE when empty
        size_t treeLeaves = 0;
        unsigned current = 0;  // the unit being scanned
        // Scratch of a kept pass.
        std::vector<uint32_t> stamp;
        uint32_t stampNow = 0;
        std::vector<unsigned> heap, changed;
        mutable std::vector<uint32_t> open;  // of bestLeaves
        std::vector<uint32_t> best;
        std::vector<uint32_t> dropped;  // memo entries invalidated by the flush
        bool tracking = false;
        uint64_t reach = 0;  // the memo reach of every look-ahead made or given back
        // Passes in a row whose records did not hold, and inits to skip
        // before the next rebuild.
        unsigned failures = 0, skip = 0;
    } rank;
    void resetKeptRanking();
    void clearKeptRecords();
    void allocateKeptRecords(unsigned atoms);
    bool keptFailed();
    // The candidate figures of a (pass 1: nothing considered yet).
    [[gnu::always_inline]] void twoOpenCounts(unsigned a, const GINTERPRET &I, bool skipPositive, bool skipNegative,
                                              uint32_t &positive, uint32_t &negative, bool &isPositive,
                                              bool &isNegative) const;
    void updateKeptCandidate(unsigned p, const GINTERPRET &I);
    void recordCandidate(unsigned a, uint32_t positive, uint32_t negative, bool isPositive, bool isNegative);
    void beginUnit(unsigned u);
    void endUnit(unsigned u, uint64_t lookaheads, unsigned ok, uint64_t saved);
    // Takes u's record out of the totals, the marks and the tree.
    void removeUnit(unsigned u);
    void setLeaf(unsigned leaf, const int64_t *key, uint32_t entry, uint32_t complementEntry, bool updateTree);
    void clearLeaf(unsigned leaf);
    bool betterLeaf(uint32_t x, uint32_t y) const;
    void updateTree(unsigned leaf);
    void buildTree();
    // The best `count` leaves, best first.
    void bestLeaves(unsigned count, std::vector<uint32_t> &out) const;
    unsigned leafAtom(unsigned leaf) const { return leaf % 3 == 1 ? rank.units[leaf / 3].marked : leaf / 3; }
    static unsigned long candidateThreshold(int level, uint64_t n, uint64_t s) {
        return level != 1 && n != 0 && s > 0 ? std::max<unsigned long>(1ul, s / n) : 0;
    }

    // ---- Building blocks (public for the tests). ----

    // Aggregate propagation.
    struct AggregateOccurrence {
        uint32_t function;
        TERM weight;
    };
    void resetAggregateStructures();
    void updateAggregatesLinearStructures(unsigned g);
    void finishAggregateStructures();
    const AggregateOccurrence *aggregateOccurrencesBegin(unsigned e) const {
        return aggregateOccurrenceItems.data() + aggregateOccurrenceOffsets[e];
    }
    const AggregateOccurrence *aggregateOccurrencesEnd(unsigned e) const {
        return aggregateOccurrenceItems.data() + aggregateOccurrenceOffsets[e + 1];
    }
    bool PropagateInAggregate(unsigned e, GINTERPRET &I, bool becameTrue);
    bool inSomeAggregate(unsigned e) const {
        return size_t(e) + 1 < aggregateOccurrenceOffsets.size() &&
               aggregateOccurrenceOffsets[e] != aggregateOccurrenceOffsets[e + 1];
    }
    // An aggregate atom's guards as inclusive bounds (lo, hi), with the raw
    // values and inclusiveness the test of whether the bounds hold compares.
    struct AggregateGuards {
        int64_t lo, hi;
        int64_t L, U;
        bool lowerIncl, upperIncl;
    };
    // An interned aggregate atom over a function, with what its propagation
    // reads made once: its guards and the function its atom names.
    struct AggregateWatch {
        unsigned atom;
        const AGGREGATEFUNCTION *function;
        AggregateGuards guards;
        int64_t largestWeight;  // of a sum's elements
    };
    bool PropagateMustBeTrueAggregate(unsigned g, GINTERPRET &I);
    bool PropagateFalseAggregate(unsigned g, GINTERPRET &I);
    bool propagateMustBeTrueAggregate(const AggregateWatch &w, GINTERPRET &I);
    bool propagateFalseAggregate(const AggregateWatch &w, GINTERPRET &I);
    bool PropagateFalseMax(const AggregateWatch &w, GINTERPRET &I);
    // g's watch, with the largest weight of its function's sum.
    AggregateWatch watchOf(unsigned g, int64_t largest) const;
    // Made once, when g is registered; the atom's own events read it.
    const AggregateWatch *registeredWatch(unsigned g) const {
        const uint32_t slot = g < aggregateSlot.size() ? aggregateSlot[g] : 0;
        return slot ? &aggregateWatches[slot - 1] : nullptr;
    }
    void Propagate_DeriveMustBeTrueFromAggregate(unsigned g, GINTERPRET &I, uint32_t elements);
    void Propagate_DeriveFalseFromAggregate(unsigned g, GINTERPRET &I, uint32_t elements);
    void updateAggregate(const AggregateOccurrence &o, GINTERPRET &I);
    void findMaxUndefTrueInAggregateSet(unsigned f, GINTERPRET &I);
    void findMinUndefTrueInAggregateSet(unsigned f, GINTERPRET &I);
    bool onlyOneUndefAndNoTrueAtomsLessThanLowerGuard(const AggregateWatch &w, const GINTERPRET &I) const;
    // Interned aggregate atoms per function, the same function's atoms first.
    std::vector<std::vector<AggregateWatch>> functionAggregates;
    // Per function: the trail segment that holds its values as they were
    // when the segment began (a function changed again there needs no more).
    std::vector<uint64_t> functionTrailed;

    bool initialiseLinearDataStructures(GINTERPRET &I);
    void done();
    bool Propagate(GINTERPRET &I);
    bool ComputeWellFounded(GINTERPRET &I);
    bool computeGUS(unsigned component, GINTERPRET &I);
    bool propagateGUS(unsigned component, GINTERPRET &I);
    // The derivations: each sets the value (trailed), counts it and queues it.
    [[gnu::always_inline]] void Propagate_Derive_False(unsigned a, GINTERPRET &I, Reason why = Reason()) {
        setValue(I, a, FALSE, why);
        ++current.derived;
        derivations.push(FALSE, a);
    }
    [[gnu::always_inline]] void Propagate_Derive_MustBeTrue(unsigned a, GINTERPRET &I, Reason why = Reason()) {
        setValue(I, a, MUST_BE_TRUE, why);
        ++I.mustBeTrueCount;
        ++current.derived;
        ++current.newMBT;
        uint32_t ps = potentialSupport[a];
        current.newMBT2 += ps == 2;
        current.newMBT3 += ps == 3;
        derivations.push(MUST_BE_TRUE, a);
    }
    [[gnu::always_inline]] void Propagate_Derive_TrueFromUndefined(unsigned a, GINTERPRET &I, Reason why = Reason()) {
        setValue(I, a, TRUE_FROM_UNDEFINED, why);
        ++current.derived;
        current.nonHCFTrue += hasFlag(a, ATOM_NONHCF);
        derivations.push(TRUE_FROM_UNDEFINED, a);
    }
    [[gnu::always_inline]] void Propagate_Derive_TrueFromMustBeTrue(unsigned a, GINTERPRET &I) {
        setValue(I, a, TRUE_FROM_MUST_BE_TRUE, Reason{0, WHY_SAME});
        assert(I.mustBeTrueCount > 0);
        --I.mustBeTrueCount;
        ++current.mbtTrue;
        uint32_t ps = potentialSupport[a];
        current.mbtTrue2 += ps == 2;
        current.mbtTrue3 += ps == 3;
        current.nonHCFTrue += hasFlag(a, ATOM_NONHCF);
        derivations.push(TRUE_FROM_MUST_BE_TRUE, a);
    }
    [[gnu::always_inline]] void Propagate_Derive_True(unsigned a, GINTERPRET &I, Reason why = Reason()) {
        if (I.values[a] == UNDEFINED)
            Propagate_Derive_TrueFromUndefined(a, I, why);
        else if (I.values[a] == MUST_BE_TRUE)
            Propagate_Derive_TrueFromMustBeTrue(a, I);
    }
    // A non-aggregate atom of a cyclic component that is not head-cycle-free.
    bool inCyclicNonHCF(unsigned a) const {
        int k = componentOf(a);
        return !isAggregateAtom(a) && k >= 0 && cyclicNonHCF[unsigned(k)];
    }
    bool Propagate_DeriveFromConstraint(unsigned w, bool weak, GINTERPRET &I);
    bool settleShortConstraint(const GCONSTRAINT &c, bool hard, GINTERPRET &I);
    // Inlined: propagation asks it at every literal a weak constraint loses.
    bool possibleInferenceFromWeakConstraint(unsigned w, const COST &cost) const {
        if (wellFoundedMode || wOpen[2 * size_t(w)] + wOpen[2 * size_t(w) + 1] != 1) return false;
        unsigned lw = wLevel[w];
        for (unsigned i = levels; i-- > 0;) {
            WEIGHT s = cost[i];
            if (lw == i + 1) s = COST::saturatedSum(s, weight[w]);
            WEIGHT b = bestCost[i];
            if (s != b) return s > b;
        }
        return !optimumFound;  // equal
    }
    bool inferenceFromWeakConstraints(GINTERPRET &I);
    // Opens a level on I and the stacks; backtrackTo closes the levels above
    // `target`, restoring everything they changed, and lowers level to it.
    void openLevel(GINTERPRET &I);
    void backtrackTo(GINTERPRET &I, int target, size_t choiceLength);
    bool checkModel(GINTERPRET &I, GATOMSET *unfoundedOut, bool *foundOut);
    bool Lookahead(unsigned a, bool negative, bool fromUndefined, GINTERPRET &I);
    bool CalculateHeuristicValue(unsigned a, bool negative, GINTERPRET &I, HeuristicCounters *P,
                                 HeuristicCounters *Q);
    bool LookaheadPropagate(GINTERPRET &I);
    void clearLookaheadQueue();
    // Debug check: the counters of every open rule and constraint, and the
    // potential support of every atom, agree with the values of I (small
    // programs only, to keep checked builds usable).
    bool countersAgree(const GINTERPRET &I) const;
    unsigned openLiterals(uint32_t r) const { return rule(r).openLiterals(); }
    int componentOf(unsigned a) const { return a < atomComponent.size() ? atomComponent[a] : -1; }
    bool isAggregateAtom(unsigned a) const { return a < aggregateAtom.size() && aggregateAtom[a]; }

    // The undefined atoms of the search interpretation in index order.
    unsigned firstUndefined() const { return undefNext[sentinel()]; }
    unsigned nextUndefined(unsigned a) const { return undefNext[a]; }
    unsigned endUndefined() const { return sentinel(); }

    // The possibly-true literal cache of one search level.
    class HeuristicPT {
    public:
        HeuristicPT() = default;
        void reset(MODEL_GENERATOR *g, GINTERPRET *I);
        bool init();
        bool HandlePT(unsigned a, bool negative, unsigned &okCount, unsigned &failedCount);
        void insertIntoCache(unsigned a, bool negative, const HeuristicCounters &counters,
                             const HeuristicCounters *complement);
        void getFirstRealPT();
        bool empty() const { return count == 0; }
        // Valid until the cache is read again.
        const HeuristicItem &front() const {
            load(orders[0], gen->cacheView);
            return gen->cacheView;
        }
        void popFront();
        size_t entries() const { return count; }
        HeuristicItem entry(size_t i) const {
            HeuristicItem it;
            load(orders[i], it);
            return it;
        }

        bool noPT = false;
        unsigned cacheSize = 5;

    private:
        bool candidatePass(unsigned &n, unsigned long &s);
        // One pass of the exact scan (recording the units with RECORD);
        // false when the level is dead.
        bool scanPass(RankPass pass, bool &first, unsigned &okCount, unsigned &failedCount);
        // One atom's step of the scan; false when the level is dead or a
        // look-ahead of a KEPT or VERIFY pass failed.
        bool scanUnit(unsigned a, unsigned long threshold, bool &first, unsigned &okCount, unsigned &failedCount);
        bool considered(unsigned a, bool negative) const;
        void markConsidered(unsigned a, bool negative);
        // A measured literal for the cache, at `position` (0 to 2) of the unit.
        void offer(unsigned position, unsigned a, bool negative, const HeuristicCounters &counters,
                   const HeuristicCounters *complement, uint32_t entry, uint32_t complementEntry);
        bool lookaheadFailed();
        static void setItem(HeuristicItem &it, unsigned a, bool negative, const HeuristicCounters &counters,
                            const HeuristicCounters *complement);
        // The kept pass: only the units around what changed are scanned;
        // false (with nothing counted) when the exact scan must run.
        bool keptPass(unsigned &okCount);
        void fillFromTree();
        // Debug check: the kept pass's cache and counts against the exact scan's
        // (fromKept), or a recording scan's against its records.
        void verifyPass(bool fromKept, unsigned okCount, uint64_t lookaheads, bool handled);
        MODEL_GENERATOR *gen = nullptr;
        GINTERPRET *I = nullptr;
        // The cache lives in blocks of the generator, the same for the
        // level's frame all through the search: a deep search makes no
        // allocation per level.
        uint64_t *record(unsigned s) const { return items + size_t(s) * gen->cacheRecordWords(); }
        unsigned recordAtom(unsigned s) const;
        bool recordNegative(unsigned s) const;
        void store(unsigned s, unsigned a, bool negative, const HeuristicCounters &counters,
                   const HeuristicCounters *complement, const uint64_t *key = nullptr);
        // The record's ranking key, made from the record the first time.
        const uint64_t *recordKey(unsigned s) const;
        bool recordComplement(unsigned s) const;
        void load(unsigned s, HeuristicItem &out) const;
        unsigned &ord(unsigned i) { return orders[i]; }
        uint64_t *items = nullptr;
        unsigned *orders = nullptr;
        unsigned regionSize = 0;
        unsigned count = 0;  // entries, best first: slot numbers in ord(0..count)
    };

    // The first rule that can still support a: open, or supporting a now; NO_RULE when none.
    static constexpr uint32_t NO_RULE = UINT32_MAX;
    bool canSupport(uint32_t r, unsigned a) const {
        const RuleRecord &x = rule(r);
        return x.satisfied == SAT_NONE || (x.supportedHead && flatRule(r).headAtom(x.supportedHead - 1) == a);
    }
    uint32_t firstSupportingRule(unsigned a) const {
        for (uint32_t r : headOccurrences.of(a))
            if (canSupport(r, a)) return r;
        return NO_RULE;
    }
    // firstSupportingRule where potentialSupport[a] is 1: no other rule can
    // support a then, so the one found last time is the one if it still
    // can. The hints are no state: nothing restores them.
    mutable std::vector<uint32_t> supportHint;
    uint32_t onlySupportingRule(unsigned a) const {
        assert(potentialSupport[a] == 1);
        uint32_t &h = supportHint[a];
        if (h != NO_RULE && canSupport(h, a)) {
            assert(h == firstSupportingRule(a));
            return h;
        }
        return h = firstSupportingRule(a);
    }
    bool isPositivePT(unsigned a, const GINTERPRET &I) const;
    bool isNegativePT(unsigned a, const GINTERPRET &I) const;
    bool isAlreadyConsideredAsPT(unsigned a, bool negative) const {
        return (negative ? consideredNegativePT : consideredPositivePT)[a] != 0;
    }
    void setAlreadyConsideredAsPT(unsigned a, bool negative);

private:
    // One level of the search, held on the heap: deep searches need no
    // call stack.
    struct Frame {
        int phase = 0;
        bool firstSuccess = false;
        // The literal of this level's current choice.
        unsigned atom = 0;
        bool negative = false;
        bool value = true;
        // Position of the rule scan without heuristics.
        unsigned rule = 0, pos = 0;
        bool wrapped = false;
        size_t choiceLength = 0;
        bool haveCostBefore = false;
        COST costBefore;
        HeuristicPT pt;
    };

    // Construction and set-up.
    void initialiseRules(GINTERPRET &I, bool &ok);
    bool initialiseConstraints(GINTERPRET &I);
    void initialiseWeakConstraints(GINTERPRET &I);
    void buildRuleRecords();
    void buildOccurrences(const GINTERPRET &I);
    void setAtomFlags();
    void buildUndefinedList(const GINTERPRET &I);

    // Trailed writes.
    [[gnu::always_inline]] void setRuleWord(uint32_t &w, uint32_t v) {
        ruleTrail.push(level, ruleWords.data(), uint32_t(&w - ruleWords.data()));
        w = v;
    }
    [[gnu::always_inline]] void setSat(uint32_t r, uint8_t v) {
        RuleRecord &x = rule(r);
        if (trackReady && x.satisfied == 0 && v != 0) clearReady(x.number);
        setRuleWord(x.satisfied, v);
    }
    [[gnu::always_inline]] void decRuleWord(uint32_t &w) {
        assert(w > 0);
        setRuleWord(w, w - 1);
    }
    [[gnu::always_inline]] void incRuleWord(uint32_t &w) { setRuleWord(w, w + 1); }
    [[gnu::always_inline]] void decOpenPosBody(uint32_t r) {
        RuleRecord &x = rule(r);
        decRuleWord(x.openPosBody);
        if (trackReady && x.openPosBody == 0 && x.satisfied == 0) setReady(x.number);
    }
    [[gnu::always_inline]] void decConstraintOpen(std::vector<uint32_t> &open, WORD_TRAIL &trail, uint32_t i) {
        assert(open[i] > 0);
        trail.push(level, open.data(), i);
        --open[i];
    }
    [[gnu::always_inline]] void setFlag(std::vector<uint8_t> &flags, FLAG_TRAIL &trail, uint32_t i) {
        trail.set(level, flags.data(), i);
    }
    [[gnu::always_inline]] void decPS(unsigned a) {
        assert(potentialSupport[a] > 0);
        supportTrail.push(level, potentialSupport.data(), a);
        --potentialSupport[a];
    }
    [[gnu::always_inline]] void setReady(unsigned r) {
        uint64_t &w = ready[r >> 6];
        uint64_t bit = uint64_t(1) << (r & 63);
        if (w & bit) return;
        if (level > 0) readyTrail.push(level, &w);
        w |= bit;
    }
    [[gnu::always_inline]] void clearReady(unsigned r) {
        uint64_t &w = ready[r >> 6];
        uint64_t bit = uint64_t(1) << (r & 63);
        if (!(w & bit)) return;
        if (level > 0) readyTrail.push(level, &w);
        w &= ~bit;
    }
    bool isReady(unsigned r) const { return (ready[r >> 6] >> (r & 63)) & 1; }
    // The first ready rule at or after r; rules.size() when none.
    unsigned nextReady(unsigned r) const;
    [[gnu::always_inline]] void setValue(GINTERPRET &I, unsigned a, TruthValue v, Reason why) {
        if (&I == searchI) {
            if (I.values[a] == UNDEFINED) unlinkUndefined(a);
            if (memo.enabled) memo.changed.push_back(a);
        }
        // Kept whether or not failures are traced: a test costs as much.
        // Positions left behind by undone values are never read (only the
        // position of an atom with a value is).
        if (I.values[a] == UNDEFINED) assignedAt[a] = I.trailBytes();
        I.assign(a, v, why.kind, why.data);
    }
    [[gnu::always_inline]] void pushComponent(unsigned a) {
        // Without such components the atom's record is not read at all.
        if (gusActive && hasFlag(a, ATOM_GUS)) componentQueue.push(unsigned(atomComponent[a]));
    }
    unsigned sentinel() const { return unsigned(undefNext.size() - 1); }
    [[gnu::always_inline]] void unlinkUndefined(unsigned a) {
        undefNext[undefPrev[a]] = undefNext[a];
        undefPrev[undefNext[a]] = undefPrev[a];
    }
    void relinkUndefined(unsigned a) {
        undefNext[undefPrev[a]] = a;
        undefPrev[undefNext[a]] = a;
    }

    // Propagation (one event each). Only Propagate calls them; the false and
    // the true-from-undefined events are inline in its loop (propagate.cpp).
    bool PropagateNegative(unsigned a, GINTERPRET &I);
    bool PropagateMustBeTrue(unsigned a, GINTERPRET &I);
    bool PropagatePositiveFromMustBeTrue(unsigned a, GINTERPRET &I);
    bool PropagatePositiveFromUndefined(unsigned a, GINTERPRET &I);
    bool bodyBecameFalse(uint32_t r, GINTERPRET &I);
    // The rules a head atom's truth satisfied in one event, each now
    // supported by it alone, and the last of them.
    struct NewSupports {
        unsigned rules = 0;
        uint32_t last = 0;
    };
    bool headBecameTrue(uint32_t r, unsigned a, GINTERPRET &I, NewSupports &made);
    bool nothingToSupport(uint32_t r, unsigned a, const GINTERPRET &I) const;
    bool dropSupport(uint32_t r, GINTERPRET &I);
    void countSatisfied(const RuleRecord &x);
    // The constraints and weak constraints of a's literals of this sign
    // have a literal that became false: they are satisfied.
    void constraintsSatisfied(unsigned a, unsigned negative);
    // The event that makes a's literal of this sign false has been handled.
    [[gnu::always_inline]] void settle(unsigned a, unsigned negative) {
        if (!hasFlag(a, ATOM_TRACKED)) return;
        const uint32_t code = a << 1 | negative;
        if (settledTrail.set(level, settled.data(), code) && level == 0) settledAtRoot.push_back(code);
    }
    // Weak constraint w has no open literal left: its weight is paid; false
    // when that costs more than the best so far.
    bool weakViolatedNow(unsigned w, GINTERPRET &I);
    // The constraints and weak constraints of a's literals of this sign
    // lost an open literal: a's literal became true.
    bool constraintsLostLiteral(unsigned a, unsigned negative, GINTERPRET &I);
    bool Propagate_DeriveFromRule(uint32_t r, GINTERPRET &I);
    void deriveLastHead(uint32_t r, GINTERPRET &I);
    bool deriveFromRule(uint32_t r, GINTERPRET &I);
    bool Propagate_DeriveMBTFromHead(uint32_t r, GINTERPRET &I);
    bool Propagate_OnePotentiallySupportingRule(unsigned a, GINTERPRET &I);
    // t: the atom whose truth satisfied the head, or NO_ATOM when the body became false.
    static constexpr unsigned NO_ATOM = UINT32_MAX;
    bool Propagate_RuleSatisfaction_AdjustPotentialSupport(uint32_t r, unsigned t, GINTERPRET &I);
    // Head atom p (true or must be true, value v) lost a potentially
    // supporting rule and has three or fewer left: what follows from that.
    [[gnu::noinline]] bool supportDropped(unsigned p, uint8_t v, GINTERPRET &I);


    // Tracing a failure back (generate/backjump.cpp): the trace in progress.
    struct TraceState {
        int level = 0;
        uint32_t start = 0;     // the level's first trail position
        uint32_t pending = 0;   // marked values at the level not yet expanded
        FailureTrace *out = nullptr;
        // Whether a nogood is learnt from this trace, and its first unique
        // implication point once passed: the position, and how much of the
        // trace below the level (values, level, cost) it rests on.
        bool learn = false;
        uint32_t uip = NO_POSITION;
        int uipUpTo = 0;
        bool uipCost = false;
        // While set, the values behind an inference go here instead of
        // into the trace; collectFailed when they cannot be named.
        std::vector<uint32_t> *collect = nullptr;
        bool collectFailed = false;
    } tracing;
    void startTracing(GINTERPRET &I);
    bool conflictTraceable();
    void traceConflict(FailureTrace &out, bool learn);
    void beginTrace(FailureTrace &out);
    void expandTrace();
    // Marks a value as part of the failure: at the traced level it waits
    // to be expanded, below it joins the result.
    void traceAtom(unsigned a);
    void tracePosition(uint32_t position);
    void traceList(uint32_t offset);
    void traceEverything() {
        if (tracing.collect)
            tracing.collectFailed = true;
        else
            tracing.out->upTo = std::max(tracing.out->upTo, tracing.level);
    }
    void seedConflict();
    void expandReason(unsigned a, uint32_t position, Reason why);
    // Assigned before trail position p (values fixed before the search count as such).
    bool assignedBefore(unsigned a, uint32_t p) const {
        uint32_t q = position(a);
        return q == NO_POSITION ? tracedI->values[a] != UNDEFINED : q < p;
    }
    bool falseBefore(unsigned a, uint32_t p) const { return tracedI->values[a] == FALSE && assignedBefore(a, p); }
    bool takenBefore(unsigned a, uint32_t p) const { return isTakenValue(tracedI->values[a]) && assignedBefore(a, p); }
    // The values before position p behind an inference about x (NO_POSITION
    // for a conflict); false when they cannot be named, and the trace then
    // depends on everything up to its level.
    bool traceRule(unsigned r, unsigned x, uint32_t p);
    bool traceConstraint(unsigned c, unsigned x, uint32_t p);
    // The earliest value before p that keeps rule r from supporting a: a
    // false body literal or another true head atom; NO_BLOCKER when none,
    // FIXED_BLOCKER when one was fixed before the search.
    static constexpr uint32_t NO_BLOCKER = UINT32_MAX, FIXED_BLOCKER = UINT32_MAX - 1;
    uint32_t blocker(unsigned r, unsigned a, uint32_t p) const;
    // The same over any rule, with the head atoms skipHead names left out.
    template <class SkipHead>
    uint32_t earliestBlocker(const FlatRule &g, uint32_t p, SkipHead skipHead) const;
    bool traceUnsupported(unsigned a, uint32_t p);
    bool traceSupport(unsigned a, unsigned x, uint32_t p);

    // The answers watched at the current level: false when the level is
    // dead, with the conflict raised; an atom that alone keeps it alive is
    // given its value and propagated.
    bool pruneByAnswers(GINTERPRET &I);
    // The positions of the open atoms but `except` as a reason list;
    // NO_POSITION when none is kept.
    uint32_t answersReason(unsigned except);

    // Search.
    void search(GINTERPRET &I);
    bool enterLevel(Frame &f, GINTERPRET &I);
    bool firstPT(Frame &f, GINTERPRET &I, bool &dead);
    bool nextPT(Frame &f, GINTERPRET &I, bool &dead);
    bool scanRules(Frame &f, const GINTERPRET &I, unsigned from, unsigned to);
    bool rulePT(unsigned r, const GINTERPRET &I, unsigned fromPos, bool negative, unsigned &atom) const;
    void assume(unsigned a, bool negative, bool value, GINTERPRET &I);
    void foundModelCandidate(GINTERPRET &I);
    void foundStableModel(const GINTERPRET &I);
    bool hasHeadInComponent(unsigned r, int k) const;

    void printFilteredAtoms(const ATOMSET &atoms, bool &printedSomething, PRINTED_FORMS &forms) const;

    std::vector<uint64_t> ready;  // rules not satisfied with openPosBody 0
    std::vector<WEIGHT> weight;  // per weak constraint
    std::vector<uint32_t> wLevel;
    std::vector<int> atomComponent;
    std::vector<uint8_t> aggregateAtom, aggregateElement;
    // Per element atom, (function, weight) pairs in one flat array.
    std::vector<uint32_t> aggregateOccurrenceOffsets;
    std::vector<AggregateOccurrence> aggregateOccurrenceItems;
    // Per atom: 1 + the place of its watch in aggregateWatches, 0 while it
    // is not registered.
    std::vector<uint32_t> aggregateSlot;
    std::vector<AggregateWatch> aggregateWatches;
    std::vector<uint8_t> aggregateFalseSeen;  // elements whose falsity the bounds took in
    std::vector<std::pair<uint32_t, AggregateOccurrence>> aggregatePending;
    // Saves function f's values for undo, once a trail segment: undo
    // writes back what it had when the segment began.
    [[gnu::always_inline]] void trailFunction(unsigned f) {
        const uint64_t segment = aggregateTrail.segment(level);
        assert(f < functionTrailed.size());
        if (functionTrailed[f] == segment) return;
        functionTrailed[f] = segment;
        saveFunction(f);
    }
    void saveFunction(unsigned f);
    std::vector<uint8_t> cyclicHCF, cyclicNonHCF;
    std::vector<uint8_t> consideredPositivePT, consideredNegativePT;
    std::vector<uint32_t> twoOpenPositive, twoOpenNegative;
    std::vector<unsigned> touchedPT;  // atoms whose heuristic marks are set
    std::vector<unsigned> undefNext, undefPrev;
    // Scratch of computeGUS.
    std::vector<uint32_t> gusCount, gusMark;  // per rule
    uint32_t gusStamp = 0;
    // Per atom, within a computation: its source holds, is lost, or is lost
    // and found anew.
    enum GusState : uint8_t { GUS_HELD, GUS_LOST, GUS_FOUND };
    std::vector<GusState> gusLost;
    std::vector<unsigned> gusLostList, gusQueue, gusUnfounded;
    // A lost atom that takes another rule at once, when the sources under
    // the rule's body reach down to rules without atoms of the component in
    // their bodies and pass no lost atom: per atom, the walk that last saw
    // it (every walk a new stamp). An atom is grounded for the rest of the
    // computation when its walk got through: gusWalkDone[mark - gusWalkBase]
    // for the walks since the computation began at gusWalkBase.
    std::vector<uint32_t> gusWalkMark;
    std::vector<uint8_t> gusWalkDone;
    std::vector<unsigned> gusWalkStack;
    uint32_t gusWalkStamp = 0, gusWalkBase = 0;
    uint32_t nextWalkStamp();
    bool repairSource(unsigned x, int K, const GINTERPRET &I);
    bool groundedBelow(uint32_t r, int K, unsigned &budget);
    // f(b) for each positive body atom b of rule r in K, r's head atoms of
    // cyclic head-cycle-free components being in K, in body order.
    template <class F>
    [[gnu::always_inline]] void forComponentBody(uint32_t r, int K, F &&f) const {
        const RuleRecord &x = rule(r);
        const uint32_t *p = ruleWords.data() + r + RULE_HEADER + x.headSize;
        if (x.componentBody == COMPONENT_BODY_NONE) return;
        if (x.componentBody != COMPONENT_BODY_SCAN) {
            assert(gusNode[p[x.componentBody]] == K);
            f(p[x.componentBody]);
            return;
        }
        for (const uint32_t *b = p, *e = p + x.posSize; b != e; ++b)
            if (gusNode[*b] == K) f(*b);
    }
    // The checked build's comparison of a computation with the computation
    // over the whole component.
    void verifyComputation(unsigned component, const GINTERPRET &I);
    void initialiseUnfoundedSets();
    void setSource(unsigned x, uint32_t r) {
        if (source[x] == r) return;
        sourceTrail.push(level, source.data(), x);
        source[x] = r;
    }
    bool sourcesHold(unsigned K, const GINTERPRET &I) const;
    // Scratch of the checks, per atom and per rule, zero between them.
    mutable std::vector<uint32_t> checkAtoms, checkRules;
    mutable std::vector<unsigned> checkStack;
    // r cannot support x: its body is false, or a head atom outside x's
    // component K is true or must be true.
    [[gnu::always_inline]] bool sourceBlocked(uint32_t r, unsigned x, int K, const GINTERPRET &I) const {
        if (rule(r).satisfied & SAT_BODY_FALSE) return true;
        const FlatRule g = flatRule(r);
        for (const uint32_t *h = g.h; h != g.p; ++h)
            if (*h != x && gusNode[*h] != K && I.isTaken(*h)) return true;
        return false;
    }
    unsigned headInComponent(uint32_t r, int K) const;
    // The unfounded set of K computed over the whole component (the check
    // of verifyUnfoundedSets), in component order.
    void fullUnfoundedSet(unsigned K, const GINTERPRET &I, std::vector<unsigned> &out) const;
    std::vector<Frame> frames;
    // The caches of the levels, in blocks that never move, and the item
    // being inserted.
    // An entry is a packed record (cacheRecordWords() words): a deep search
    // keeps one cache per level.
    std::vector<std::unique_ptr<uint64_t[]>> cacheBlocks;
    std::vector<std::unique_ptr<unsigned[]>> cacheOrderBlocks;
    size_t cacheBlockUsed = 0, cacheBlockSize = 0;
    HeuristicItem cacheScratch, cacheView;
    // After the costs, a record may keep its ranking key (cacheKeyWords
    // words, none where the ranking has no such key): an insertion then
    // compares keys instead of unpacking and ranking every entry.
    size_t cacheKeyWords = 0;
    std::vector<uint64_t> cacheScratchKey;
    std::vector<GreaterEqualHeuristic::KeyStep> cacheKeySteps;  // per index of the sequence, with a key
    size_t cacheKeyOffset() const { return CACHE_RECORD_HEAD + 4 * size_t(levels); }
    size_t cacheRecordWords() const { return cacheKeyOffset() + cacheKeyWords; }

};

template <class F>
void MODEL_GENERATOR::forEachNeighbour(unsigned a, F &&f) const {
    auto ruleAtoms = [&](uint32_t r) {
        const FlatRule x = flatRule(r);
        for (const uint32_t *p = x.h; p != x.e; ++p) f(*p);
    };
    // A two- or three-literal constraint's step names its other literals.
    auto constraintAtoms = [&](uint32_t step) {
        switch (stepKind(step)) {
        case STEP_BINARY:
            f(a);
            f(step >> 2);
            break;
        case STEP_TRIPLE: {
            const uint32_t *t = tripleSteps.data() + 3 * size_t(step >> 2);
            f(a);
            f(t[0] >> 1);
            f(t[1] >> 1);
            break;
        }
        default:
            for (const GLITERAL &l : constraints[step >> 2]) f(l.atom.getIndex());
        }
    };
    f(a);
    for (uint32_t r : headOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t r : posBodyOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t r : negBodyOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t step : occurrences(a, OCC_STEPS)) constraintAtoms(step);
    for (uint32_t step : occurrences(a, OCC_STEPS + 1)) constraintAtoms(step);
}

template <class F>
bool MODEL_GENERATOR::probe(unsigned entry, GINTERPRET &I, F &&beforeUndo) {
    const unsigned a = entry / 3;
    const size_t choiceLength = choiceTrueAtoms.size();
    const size_t trailStart = I.trail.size();
    // Everything a look-ahead sets is undone before the candidates are
    // scanned again, so the list of undefined atoms need not follow it.
    GINTERPRET *linked = searchI;
    searchI = nullptr;
    // Nor is a reason kept for a look-ahead's values: most look-aheads
    // succeed, and one that fails is traced from its trail alone.
    GINTERPRET *traced = tracedI;
    tracedI = nullptr;
    openLevel(I);
    current.zero();
    const Reason assumption{0, WHY_DECISION};
    switch (entry % 3) {
    case ASSUME_FALSE: Propagate_Derive_False(a, I, assumption); break;
    case ASSUME_TRUE: Propagate_Derive_TrueFromUndefined(a, I, assumption); break;
    default: Propagate_Derive_MustBeTrue(a, I, assumption); break;
    }
    const bool consistent = Propagate(I);
    if (!consistent && traced) {
        tracedI = traced;
        traceLookaheadFailure(trailStart);
        tracedI = nullptr;
    }
    beforeUndo(consistent, trailStart);
    backtrackTo(I, level - 1, choiceLength);
    tracedI = traced;
    searchI = linked;
    return consistent;
}

// The candidate pass asks these of every undefined atom at every level:
// inline.
inline bool MODEL_GENERATOR::isPositivePT(unsigned a, const GINTERPRET &I) const {
    if (!I.isUndefined(a)) return false;
    for (uint32_t r : occurrences(a, OCC_HEAD)) {
        const RuleRecord &x = rule(r);
        if (x.satisfied == SAT_NONE && x.openPosBody == 0 && (!OptionUseOldPTs || x.openNegBody == 0)) return true;
    }
    if (OptionUseOldPTs && aggregatesPresent && isAggregateAtom(a)) {
        int k = componentOf(a);
        for (uint32_t r : occurrences(a, OCC_POS))
            if (hasHeadInComponent(rule(r).number, k)) return true;
    }
    return false;
}

inline bool MODEL_GENERATOR::isNegativePT(unsigned a, const GINTERPRET &I) const {
    if (!OptionUseOldPTs || !I.isUndefined(a)) return false;
    for (uint32_t r : occurrences(a, OCC_NEG))
        if (rule(r).satisfied == SAT_NONE && rule(r).openPosBody == 0) return true;
    return false;
}

inline void MODEL_GENERATOR::twoOpenCounts(unsigned a, const GINTERPRET &I, bool skipPositive, bool skipNegative,
                                           uint32_t &positive, uint32_t &negative, bool &isPositive,
                                           bool &isNegative) const {
    auto twoOpenRule = [this](uint32_t r) { return rule(r).satisfied == SAT_NONE && rule(r).openLiterals() == 2; };
    positive = negative = 0;
    isPositive = !skipPositive && isPositivePT(a, I);
    isNegative = !skipNegative && isNegativePT(a, I);
    if (isPositive) {
        for (uint32_t r : occurrences(a, OCC_POS)) positive += twoOpenRule(r);
        positive += twoOpenConstraints(a, 0);
    }
    if (isNegative) {
        for (uint32_t r : occurrences(a, OCC_HEAD)) negative += twoOpenRule(r);
        for (uint32_t r : occurrences(a, OCC_NEG)) negative += twoOpenRule(r);
        negative += twoOpenConstraints(a, 1);
    }
}
