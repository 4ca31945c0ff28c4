// The model generator: computes the answer sets of the ground program by
// propagation, look-ahead and choice, with branch-and-bound over the weak
// constraints.
#pragma once

#include <algorithm>
#include <cassert>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "core/atomset.h"
#include "core/cost.h"
#include "core/depgraph.h"
#include "core/ginterpret.h"
#include "core/rules.h"
#include "core/timer.h"
#include "generate/answers.h"
#include "generate/heuristic.h"
#include "generate/trail.h"

class MODEL_GENERATOR;
class PRINTED_FORMS;

// The satisfied state of a ground rule: bits for a false body and a true head.
enum RuleSat : uint8_t { SAT_NONE = 0, SAT_BODY_FALSE = 1, SAT_HEAD_TRUE = 2, SAT_BOTH = 3 };

typedef bool (*ModelCallback)(MODEL_GENERATOR *, const INTERPRET *, const GINTERPRET *);

// Whether a level that fails without its own decision taking part makes the
// search return at once to the deepest level the failure depends on. Off
// only for the tests that compare the search with and without it.
extern bool SearchBackjumping;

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
    WHY_LIST          // data: a list of trail positions in the reason pool
};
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
    CONFLICT_CLASH        // a: an atom whose opposite value the list at pool position b forces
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
};

// Prints the model checker's own statistics lines under -stats++; set by
// the model checker.
extern void (*ModelCheckerStatsHook)();

// Occurrence lists in one flat array with an offset per atom. `front` holds,
// per atom, the end of the part that the unfounded-set computation scans.
struct OCCURRENCES {
    std::vector<uint32_t> offsets;  // atoms + 1 entries
    std::vector<uint32_t> items;
    std::vector<uint32_t> front;    // empty unless partitioned

    struct Range {
        const uint32_t *b, *e;
        const uint32_t *begin() const { return b; }
        const uint32_t *end() const { return e; }
        size_t size() const { return size_t(e - b); }
        bool empty() const { return b == e; }
    };
    Range of(unsigned a) const { return {items.data() + offsets[a], items.data() + offsets[a + 1]}; }
    Range frontOf(unsigned a) const { return {items.data() + offsets[a], items.data() + front[a]}; }
    bool empty(unsigned a) const { return offsets[a] == offsets[a + 1]; }
    void release() {
        std::vector<uint32_t>().swap(offsets);
        std::vector<uint32_t>().swap(items);
        std::vector<uint32_t>().swap(front);
    }
};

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

    // Per rule, indexed by rule number. The counters of one rule are kept
    // together: propagation reads most of them whenever it visits the rule.
    struct RuleState {
        uint32_t openHead = 0, openPosBody = 0, openNegBody = 0, mbtHead = 0, mbtPosBody = 0;
        uint32_t supportedHead = 0;  // position + 1 of the head atom the rule alone supports
        uint8_t satisfied = SAT_NONE;  // RuleSat
        uint8_t outsideNonHCF = 1;
        uint32_t atoms = 0;  // where the rule starts in ruleAtoms
    };
    std::vector<RuleState> ruleState;
    // The atoms of every rule in one array, rule after rule: the sizes of
    // the head, the positive and the negative body (as atom values), then
    // the head atoms, the positive and the negative body atoms.
    std::vector<GATOM> ruleAtoms;
    struct FlatRule {
        const GATOM *h, *p, *n, *e;
        unsigned headSize() const { return unsigned(p - h); }
        const GATOM &getHeadAtom(unsigned i) const { return h[i]; }
        GRULE::Range head() const { return {h, p}; }
        GRULE::Range posAtoms() const { return {p, n}; }
        GRULE::Range negAtoms() const { return {n, e}; }
    };
    FlatRule flatRule(unsigned r) const {
        const GATOM *x = ruleAtoms.data() + ruleState[r].atoms;
        const GATOM *h = x + 3, *p = h + x[0].getIndex(), *n = p + x[1].getIndex();
        return {h, p, n, n + x[2].getIndex()};
    }
    std::vector<uint32_t> gusCount;
    std::vector<uint8_t> gusCandidate;
    // Per constraint and weak constraint.
    std::vector<uint8_t> cSatisfied, wSatisfied;
    std::vector<uint32_t> cOpenPos, cOpenNeg, wOpenPos, wOpenNeg;
    // Per atom.
    OCCURRENCES headOccurrences, posBodyOccurrences, negBodyOccurrences, posConstraintOccurrences,
        negConstraintOccurrences, posWeakOccurrences, negWeakOccurrences;
    std::vector<uint32_t> potentialSupport;

    // Constraints of two literals over two atoms, undefined at the start,
    // keep no state of their own: whether one is satisfied and how many of
    // its literals are open follow from which events of its two atoms
    // propagation has handled. A literal's code is atom << 1 | negative;
    // settled[code] is 1 once the event that makes the literal false has
    // been handled (FALSE for a positive one, must-be-true or true for a
    // negative one), settled[code ^ 1] once the one that makes it true has.
    // Kept only for the atoms of such constraints (`tracked`).
    std::vector<uint8_t> binaryConstraint;  // per constraint
    std::vector<uint8_t> settled;          // per literal code
    std::vector<uint8_t> tracked;          // per atom
    static uint32_t literalCode(const GLITERAL &l) { return uint32_t(l.atom.getIndex()) << 1 | uint32_t(l.negative); }
    // Per sign of an atom's literal (0 positive, 1 negative): the
    // constraints it occurs in, in order, a two-literal one as the code of
    // its other literal (code << 1 | 1) and any other as c << 1; the codes
    // of the other literals of the two-literal ones alone; the other
    // constraints alone.
    struct ConstraintLists {
        OCCURRENCES steps, partners, longOnes;
    };
    ConstraintLists constraintLists[2];
    // How many constraints with a's literal of this sign (a undefined) are
    // not satisfied and have two open literals.
    unsigned twoOpenConstraints(unsigned a, unsigned negative) const {
        assert(tracked.empty() || !tracked[a] || (!settled[2 * a] && !settled[2 * a + 1]));
        const ConstraintLists &lists = constraintLists[negative];
        unsigned n = 0;
        for (uint32_t p : lists.partners.of(a)) n += (settled[p] | settled[p ^ 1]) == 0;
        for (uint32_t c : lists.longOnes.of(a)) n += !cSatisfied[c] && cOpenPos[c] + cOpenNeg[c] == 2;
        return n;
    }
    // What the counters say of constraint c, for every kind of constraint.
    bool constraintSatisfied(unsigned c) const {
        if (!binaryConstraint[c]) return cSatisfied[c] != 0;
        for (const GLITERAL &l : constraints[c])
            if (settled[literalCode(l)]) return true;
        return false;
    }
    uint32_t constraintOpen(unsigned c) const {
        if (!binaryConstraint[c]) return cOpenPos[c] + cOpenNeg[c];
        uint32_t n = 0;
        for (const GLITERAL &l : constraints[c]) n += settled[literalCode(l) ^ 1] == 0;
        return n;
    }

    STACK<uint8_t> byteTrail;       // satisfied flags
    FLAG_TRAIL constraintTrail;     // satisfied flags of constraints
    STACK<uint32_t> shortTrail;     // rule and constraint counters (32 bits wide)
    STACK<uint32_t> unsignedTrail;  // potentialSupport
    STACK<uint64_t> readyTrail;     // words of the ready-rule bit set
    bool trackReady = true;         // only the rule scan without heuristics reads it
    STACK<int64_t> aggregateTrail;  // aggregate bounds

    QUEUE derivations, lookaheadQueue;
    NoDupComponentQueue componentQueue;

    HeuristicCounters current, lookaheadResult, complementResult;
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
#ifdef NDEBUG
    bool verifyKeptRanking = false;
#else
    bool verifyKeptRanking = true;
#endif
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
    void twoOpenCounts(unsigned a, const GINTERPRET &I, bool skipPositive, bool skipNegative, uint32_t &positive,
                       uint32_t &negative, bool &isPositive, bool &isNegative) const;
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
    bool PropagateMustBeTrueAggregate(unsigned g, GINTERPRET &I);
    bool PropagateFalseAggregate(unsigned g, GINTERPRET &I);
    bool PropagateFalseMax(unsigned g, GINTERPRET &I);
    void Propagate_DeriveMustBeTrueFromAggregate(unsigned g, GINTERPRET &I);
    void Propagate_DeriveFalseFromAggregate(unsigned g, GINTERPRET &I);
    void updateAggregate(const AggregateOccurrence &o, GINTERPRET &I);
    void findMaxUndefTrueInAggregateSet(unsigned f, GINTERPRET &I);
    void findMinUndefTrueInAggregateSet(unsigned f, GINTERPRET &I);
    bool onlyOneUndefAndNoTrueAtomsLessThanLowerGuard(unsigned g, const GINTERPRET &I) const;
    // Interned aggregate atoms per function, the same function's atoms first.
    std::vector<std::vector<unsigned>> functionAggregates;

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
        current.nonHCFTrue += inCyclicNonHCF(a);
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
        current.nonHCFTrue += inCyclicNonHCF(a);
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
    bool possibleInferenceFromWeakConstraint(unsigned w, const COST &cost) const;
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
    unsigned openLiterals(unsigned r) const { return ruleState[r].openHead + ruleState[r].openPosBody + ruleState[r].openNegBody - ruleState[r].mbtPosBody; }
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
                   const HeuristicCounters *complement);
        void load(unsigned s, HeuristicItem &out) const;
        unsigned &ord(unsigned i) { return orders[i]; }
        uint64_t *items = nullptr;
        unsigned *orders = nullptr;
        unsigned regionSize = 0;
        unsigned count = 0;  // entries, best first: slot numbers in ord(0..count)
    };

    // The first rule that can still support a: open, or supporting a now; -1 when none.
    int firstSupportingRule(unsigned a) const {
        for (uint32_t r : headOccurrences.of(a))
            if (ruleState[r].satisfied == SAT_NONE ||
                (ruleState[r].supportedHead && flatRule(r).getHeadAtom(ruleState[r].supportedHead - 1).getIndex() == a))
                return int(r);
        return -1;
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
    void buildOccurrences(const GINTERPRET &I);
    void buildUndefinedList(const GINTERPRET &I);

    // Trailed writes.
    [[gnu::always_inline]] void setSat(unsigned r, uint8_t v) {
        if (level > 0) byteTrail.push(level, &ruleState[r].satisfied);
        if (trackReady && ruleState[r].satisfied == 0 && v != 0) clearReady(r);
        ruleState[r].satisfied = v;
    }
    [[gnu::always_inline]] void setCounter(uint32_t &c, uint32_t v) {
        if (level > 0) shortTrail.push(level, &c);
        c = v;
    }
    [[gnu::always_inline]] void decCounter(uint32_t &c) {
        assert(c > 0);
        setCounter(c, c - 1);
    }
    [[gnu::always_inline]] void setByte(uint8_t &c, uint8_t v) {
        if (level > 0) byteTrail.push(level, &c);
        c = v;
    }
    [[gnu::always_inline]] void decOpenPosBody(unsigned r) {
        decCounter(ruleState[r].openPosBody);
        if (trackReady && ruleState[r].openPosBody == 0 && ruleState[r].satisfied == 0) setReady(r);
    }
    [[gnu::always_inline]] void setPS(unsigned a, uint32_t v) {
        if (level > 0) unsignedTrail.push(level, &potentialSupport[a]);
        potentialSupport[a] = v;
    }
    [[gnu::always_inline]] void decPS(unsigned a) {
        assert(potentialSupport[a] > 0);
        setPS(a, potentialSupport[a] - 1);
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
        int k = componentOf(a);
        if (gusActive && k >= 0 && cyclicHCF[unsigned(k)]) componentQueue.push(unsigned(k));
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

    // Propagation (one event each).
    bool PropagateNegative(unsigned a, GINTERPRET &I);
    bool PropagateMustBeTrue(unsigned a, GINTERPRET &I);
    bool PropagatePositiveFromMustBeTrue(unsigned a, GINTERPRET &I);
    bool PropagatePositiveFromUndefined(unsigned a, GINTERPRET &I);
    bool bodyBecameFalse(unsigned r, GINTERPRET &I);
    bool headBecameTrue(unsigned r, unsigned a, GINTERPRET &I);
    bool dropSupport(unsigned r, GINTERPRET &I);
    void countSatisfied(unsigned r);
    void satisfyConstraints(unsigned a, unsigned negative);
    void constraintsSatisfied(unsigned a, unsigned negative, OCCURRENCES::Range ws);
    // The event that makes a's literal of this sign false has been handled.
    [[gnu::always_inline]] void settle(unsigned a, unsigned negative) {
        if (tracked[a]) setByte(settled[a << 1 | negative], 1);
    }
    bool weakStep(unsigned w, GINTERPRET &I);
    bool constraintsLostLiteral(unsigned a, unsigned negative, OCCURRENCES::Range ws, std::vector<uint32_t> &wOpen,
                                GINTERPRET &I);
    bool Propagate_DeriveFromRule(unsigned r, GINTERPRET &I);
    bool Propagate_DeriveMBTFromHead(unsigned r, GINTERPRET &I);
    bool mustBeTrueHeadStep(unsigned r, GINTERPRET &I);
    bool Propagate_OnePotentiallySupportingRule(unsigned a, GINTERPRET &I);
    bool Propagate_RuleSatisfaction_AdjustPotentialSupport(unsigned r, int t, GINTERPRET &I);


    // Tracing a failure back (generate/backjump.cpp): the trace in progress.
    struct TraceState {
        int level = 0;
        uint32_t start = 0;     // the level's first trail position
        uint32_t pending = 0;   // marked values at the level not yet expanded
        FailureTrace *out = nullptr;
    } tracing;
    void startTracing(GINTERPRET &I);
    bool conflictTraceable();
    void traceConflict(FailureTrace &out);
    void beginTrace(FailureTrace &out);
    void expandTrace();
    // Marks a value as part of the failure: at the traced level it waits
    // to be expanded, below it joins the result.
    void traceAtom(unsigned a);
    void tracePosition(uint32_t position);
    void traceList(uint32_t offset);
    void traceEverything() { tracing.out->upTo = std::max(tracing.out->upTo, tracing.level); }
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
    std::vector<uint8_t> aggregateRegistered;
    std::vector<uint8_t> aggregateFalseSeen;  // elements whose falsity the bounds took in
    std::vector<std::pair<uint32_t, AggregateOccurrence>> aggregatePending;
    void trailFunction(unsigned f);
    std::vector<uint8_t> cyclicHCF, cyclicNonHCF;
    std::vector<uint8_t> consideredPositivePT, consideredNegativePT;
    std::vector<uint32_t> twoOpenPositive, twoOpenNegative;
    std::vector<unsigned> touchedPT;  // atoms whose heuristic marks are set
    std::vector<unsigned> undefNext, undefPrev;
    std::vector<unsigned> gusStack;
    GINTERPRET gusInterpretation;
    std::vector<Frame> frames;
    // The caches of the levels, in blocks that never move, and the item
    // being inserted.
    // An entry is a packed record (cacheRecordWords() words): a deep search
    // keeps one cache per level.
    std::vector<std::unique_ptr<uint64_t[]>> cacheBlocks;
    std::vector<std::unique_ptr<unsigned[]>> cacheOrderBlocks;
    size_t cacheBlockUsed = 0, cacheBlockSize = 0;
    HeuristicItem cacheScratch, cacheView;
    size_t cacheRecordWords() const { return CACHE_RECORD_HEAD + 4 * size_t(levels); }

};

template <class F>
void MODEL_GENERATOR::forEachNeighbour(unsigned a, F &&f) const {
    auto ruleAtoms = [&](uint32_t r) {
        const FlatRule x = flatRule(r);
        for (const GATOM *p = x.h; p != x.e; ++p) f(p->getIndex());
    };
    auto constraintAtoms = [&](uint32_t c) {
        for (const GLITERAL &l : constraints[c]) f(l.atom.getIndex());
    };
    f(a);
    for (uint32_t r : headOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t r : posBodyOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t r : negBodyOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t c : posConstraintOccurrences.of(a)) constraintAtoms(c);
    for (uint32_t c : negConstraintOccurrences.of(a)) constraintAtoms(c);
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
