/*
 * Builds a logic program whose answer sets stand for diagnoses, and prints each diagnosis once.
 * While the input is parsed, diagStatement fills diagH and diagO. CreateDiagnosis then ties
 * hypothesis i to the atom _sol("i"), adds a guess over these atoms and the observations, and
 * calls RewritePos for subset-minimal diagnoses. For each answer set, DiagCallback turns the true
 * _sol atoms back into places in diagH, so that list must keep its order once the program has been
 * built.
 */
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>

#include "core/cost.h"
#include "core/exit.h"
#include "core/hash.h"
#include "core/options.h"
#include "core/program.h"
#include "frontends/diag/diag.h"
#include "generate/generate.h"
#include "parser/construct.h"
#include "parser/parser_state.h"

// The lists are allocated and never freed, so they stay valid even for code that runs while the
// program exits. The other containers here that are made with new do the same.
std::vector<WEIGHTEDATOM> &diagH = *new std::vector<WEIGHTEDATOM>;
std::vector<LITERAL> &diagO = *new std::vector<LITERAL>;
bool diagParseLiterals = false;

namespace diag {

const char *const AB = "ab", *const SOL = "_sol", *const NOT_SOL = "_notsol", *const SOL1 = "_sol1",
                  *const HYP = "_hyp", *const EQ = "_eq", *const FACT = "_fact", *const ISNTSOL = "_isntsol",
                  *const SUCC = "_succ", *const NOTOBS = "_notobs";

// Makes a string and not an integer: number(3) is the constant "3". addChosen depends on this,
// since it accepts only string arguments and parses them back.
TERM number(size_t i) { return TERM(std::to_string(i)); }

ATOM auxAtom(const char *name, std::vector<TERM> args) { return ATOM(name, &args, PREDICATE_NAMES::PT_IDB); }

LITERAL lit(ATOM atom, bool negative) { return LITERAL(std::move(atom), negative); }

// With hasBody false the body pointer stays null, which is how the guesses and observed facts are
// stored; an empty body list with hasBody true would still allocate a conjunction.
RULE rule(std::vector<ATOM> head, std::vector<LITERAL> body, bool hasBody) {
    RULE r;
    r.head = new DISJUNCTION;
    for (ATOM &a : head) r.head->add(std::move(a));
    if (hasBody) {
        r.body = new CONJUNCTION;
        r.body->reserve(body.size());
        for (LITERAL &l : body) r.body->add(std::move(l));
    }
    return r;
}

void addConstraint(std::vector<CONSTRAINT> &constraints, std::vector<LITERAL> body) {
    CONJUNCTION c;
    for (LITERAL &l : body) c.add(std::move(l));
    constraints.emplace_back(std::move(c), true);
}

// Standard output is flushed first, so that the message does not overtake output already written.
void refuse(const char *message) {
    std::cout.flush();
    std::cerr << message << std::endl;
    PlainExit(1);
}

}  // namespace diag

using namespace diag;

// ---------------------------------------------------------------- reading

void diagyyerror(const char *message) { yyerror(message); }

void setAtomIDB(const ATOM &atom) { makePredicateIDB(atom.getIndex()); }

// Takes over both arguments: the name must come from new[] and the list from new. The predicate
// becomes IDB at once, because hypotheses, and observations in the Reiter variant, can become rule
// heads.
ATOM *diagAtom(char *name, std::vector<TERM> *args) {
    ATOM *a = new ATOM(name, args, PREDICATE_NAMES::PT_UNDEF);
    delete[] name;
    delete args;
    setAtomIDB(*a);
    return a;
}

TERM *diagStringTerm(char *text) {
    TERM *t = new TERM(text);
    delete[] text;
    return t;
}

// Also keeps MaxIntegerSeen no smaller than the integer that the term receives.
TERM *diagIntegerTerm(unsigned value) {
    if (int(value) > MaxIntegerSeen) MaxIntegerSeen = int(value);
    return new TERM(TERM::integer(int(value)));
}

// Reports a statement's message at the statement's own line, not at the
// line of the token the parser looked ahead to.
static void statementError(const char *message) {
    // The scanner's line is put back after the message, so later line counting is not disturbed.
    int line = parser_line;
    parser_line = diagStatementLine;
    yyerror(message);
    parser_line = line;
}

// A mismatch between the option and the file cannot be read around.
[[noreturn]] static void weightMismatch(const char *message) {
    statementError(message);
    PlainExit(1);
}

namespace {
// The hypotheses read so far, as their places in diagH, found by atom.
struct HypothesisHash {
    // The set stores places and not atoms, so hashing looks into diagH. An atom must be in the
    // list before its place is inserted, and listed atoms must not be moved or changed while the
    // set is in use.
    size_t operator()(uint32_t i) const { return ATOM_hasher()(diagH[i].atom); }
};
struct SameHypothesis {
    bool operator()(uint32_t i, uint32_t j) const { return ATOM_equal()(diagH[i].atom, diagH[j].atom); }
};
std::unordered_set<uint32_t, HypothesisHash, SameHypothesis> &hypothesesRead =
    *new std::unordered_set<uint32_t, HypothesisHash, SameHypothesis>;
}  // namespace

// A diagnosis is a set of hypotheses: an atom given again is the hypothesis
// given first, whatever its sign. Only its weight may not differ.
static void addHypothesis() {
    // A size of 1 means the list was empty before this entry, so places kept from an earlier list
    // no longer refer to its atoms.
    if (diagH.size() == 1) hypothesesRead.clear();  // the list was started again
    // The new entry's own place serves as the search key. For a, b, a the third entry has place 2,
    // which finds place 0; it is then removed, and diagH stays a, b, so the hypothesis numbers
    // have no gaps.
    auto [first, added] = hypothesesRead.insert(uint32_t(diagH.size() - 1));
    if (added) return;
    // Moved out before the removal, because the weight comparison and the message still need it.
    const WEIGHTEDATOM again = std::move(diagH.back());
    diagH.pop_back();
    if (diagH[*first].weight == again.weight) return;
    std::ostringstream message;
    message << "Hypothesis '" << again.atom << "' is given twice with different weights";
    statementError(message.str().c_str());
    ++parser_errors;
}

void diagStatement(LITERAL *literal, bool weighted, unsigned weight) {
    // Takes ownership, so the literal is freed on each path that returns.
    std::unique_ptr<LITERAL> l(literal);
    if (diagParseLiterals) {
        if (weighted) {
            statementError("Weights are not allowed in observations");
            ++parser_errors;
            return;
        }
        diagO.push_back(std::move(*l));
        return;
    }
    // Weights and the option have to agree in both directions: weighted hypotheses need
    // DIAG_MINIMAL_COST, and that variant needs a weight on each hypothesis.
    if (weighted && FDiag != DIAG_MINIMAL_COST) weightMismatch("-FD selected but weighted hypothesis encountered. ");
    if (!weighted && FDiag == DIAG_MINIMAL_COST)
        weightMismatch("-FDmincost selected but unweighted hypothesis encountered.");
    // Only the atom is kept, so the sign of a hypothesis is dropped.
    diagH.push_back({std::move(l->atom), weighted ? uint64_t(weight) : 0});
    addHypothesis();
}

// ---------------------------------------------------------------- building blocks

void CreateGeneralRule(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses) {
    // Choosing a hypothesis makes it true: if the second one is broken(b), the rule is broken(b)
    // :- _sol("2").
    for (size_t i = 0; i < hypotheses.size(); ++i)
        idb.push_back(rule({hypotheses[i].atom}, {lit(auxAtom(SOL, {number(i + 1)}))}));
}

// Adds the bodiless rule _sol("i") v _notsol("i") for each hypothesis, so each is chosen or not
// independently: 3 hypotheses allow 8 combinations before constraints apply.
void CreateGeneralGuess(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses) {
    for (size_t i = 0; i < hypotheses.size(); ++i)
        idb.push_back(rule({auxAtom(SOL, {number(i + 1)}), auxAtom(NOT_SOL, {number(i + 1)})}, {}, false));
}

// One disjunctive rule over all _sol atoms replaces the independent guesses. Some atom of the head
// must hold, so the empty diagnosis is not possible here, and an empty head would make the program
// inconsistent.
void CreateSingleErrorGuess(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses) {
    if (hypotheses.empty()) refuse("Cannot perform single error diagnostic reasoning without hypotheses.");
    std::vector<ATOM> head;
    head.reserve(hypotheses.size());
    for (size_t i = 0; i < hypotheses.size(); ++i) head.push_back(auxAtom(SOL, {number(i + 1)}));
    idb.push_back(rule(std::move(head), {}, false));
}

// The weak constraints of a hypothesis: its weight in thousandths, in 64
// bits, spread over pieces that a weight term holds; the level's cost sums
// them again.
static void addHypothesisWeight(std::vector<WEAKCONSTRAINT> &wconstraints, const ATOM &hypothesis, uint64_t weight) {
    const uint64_t piece = MAX_STORED_WEIGHT;
    // Saturates at the 64-bit maximum instead of letting the multiplication wrap to a small cost.
    uint64_t thousandths = weight > UINT64_MAX / WEIGHT_UNIT ? UINT64_MAX : weight * WEIGHT_UNIT;
    // The body runs at least once, so a weight of 0 still gets its weak constraint. If a piece
    // holds P, a value of 2P + 5 becomes the weights P, P and 5. P itself has to fit an int
    // because of the conversion below.
    do {
        uint64_t w = std::min(thousandths, piece);
        CONJUNCTION body;
        body.add(lit(hypothesis));
        wconstraints.emplace_back(std::move(body), TERM::integer(int(w)), TERM::integer(1));
        thousandths -= w;
    } while (thousandths > 0);
}

// ---------------------------------------------------------------- checks

static bool isAB(const ATOM &a) { return !a.isAggregate() && std::strcmp(a.getName(), AB) == 0; }

// Accepts a null body, which counts as having no aggregate.
static bool hasAggregate(const CONJUNCTION *body) {
    if (body)
        for (const LITERAL &l : *body)
            if (l.atom.isAggregate()) return true;
    return false;
}

static void refuseAggregates(bool found) {
    if (found) refuse("Cannot perform minimal diagnostic reasoning for theories with aggregates.");
}

static const char *const NEGATION_NOT_YET =
    "Minimal diagnostic reasoning not yet implemented for theories with negation or negative observations.";

// The minimal abductive encoding needs a positive theory and positive observations.
static void checkMinimalAbductive(const std::vector<RULE> &idb, size_t n, const std::vector<CONSTRAINT> &constraints,
                                  size_t k, const std::vector<LITERAL> &observations) {
    bool negativeObservation = false;
    for (const LITERAL &o : observations) negativeObservation |= o.negative;
    // Only the first n rules are the theory. The guesses added behind them are disjunctive and
    // would be refused here.
    for (size_t r = 0; r < n; ++r) {
        if (idb[r].isDisjunctive())
            refuse("Cannot perform minimal diagnostic reasoning for disjunctive theories -- that task is "
                   "$Sigma^P_3$ hard!");
        if ((idb[r].body && idb[r].body->hasNegative()) || negativeObservation) refuse(NEGATION_NOT_YET);
    }
    // Needed for a theory without rules, where the loop above does not run and a negative
    // observation would pass.
    if (negativeObservation) refuse(NEGATION_NOT_YET);
    for (size_t r = 0; r < n; ++r) refuseAggregates(hasAggregate(idb[r].body));
    for (size_t c = 0; c < k; ++c) refuseAggregates(hasAggregate(&constraints[c]));
    // A world that loses a hypothesis could violate a constraint with
    // negation and still count as reaching the observations.
    for (size_t c = 0; c < k; ++c)
        if (constraints[c].hasNegative()) refuse(NEGATION_NOT_YET);
}

// Negated ab atoms are allowed; negation of another predicate makes this true.
static bool negativeNonAB(const CONJUNCTION &body) {
    for (auto it = body.neg_begin(); it != body.neg_end(); ++it)
        if (!isAB(it->atom)) return true;
    return false;
}

static void checkReiter(const std::vector<RULE> &idb, size_t n, const std::vector<CONSTRAINT> &constraints, size_t k,
                        const std::vector<WEIGHTEDATOM> &hypotheses) {
    for (const WEIGHTEDATOM &h : hypotheses)
        if (!isAB(h.atom))
            refuse("Cannot perform Reiter diagnostic reasoning for hypotheses with predicate different from \"ab\".");
    // The subset-minimal variant is stricter: ab may then occur in rules only under negation, and
    // disjunction and aggregates are refused. The limit on negated predicates other than ab holds
    // for all variants.
    const bool minimal = FDiag == DIAG_MINIMAL;
    for (size_t r = 0; r < n; ++r) {
        const RULE &rl = idb[r];
        if (minimal) {
            if (rl.isDisjunctive())
                refuse("Cannot perform Reiter subset minimal diagnostic reasoning on disjunctive theories.");
            if (rl.head)
                for (const ATOM &a : *rl.head)
                    if (isAB(a))
                        refuse("\"ab\" may not be used as a head literal for Reiter subset minimal diagnostic "
                               "reasoning.");
            if (rl.body)
                for (auto it = rl.body->pos_begin(); it != rl.body->pos_end(); ++it)
                    if (isAB(it->atom))
                        refuse("\"ab\" may not be used in the positive body for Reiter subset minimal diagnostic "
                               "reasoning.");
        }
        if (rl.body && negativeNonAB(*rl.body))
            refuse("Cannot perform Reiter diagnostic reasoning for theories with negative body literals different "
                   "from \"ab\".");
        if (minimal) refuseAggregates(hasAggregate(rl.body));
    }
    // Constraints may contain ab positively even in the minimal variant; only foreign negation
    // and, for that variant, aggregates are refused.
    for (size_t c = 0; c < k; ++c) {
        if (negativeNonAB(constraints[c]))
            refuse("Cannot perform Reiter diagnostic reasoning for theories with constraints with negative body "
                   "literals different from \"ab\".");
        if (minimal) refuseAggregates(hasAggregate(&constraints[c]));
    }
}

// ---------------------------------------------------------------- the program

void CreateDiagnosis(std::vector<RULE> &idb, std::vector<CONSTRAINT> &constraints,
                     std::vector<WEAKCONSTRAINT> &wconstraints, const std::vector<WEIGHTEDATOM> &hypotheses,
                     const std::vector<LITERAL> &observations) {
    // Taken before anything is added, so that the checks and RewritePos can tell the theory from
    // the rules and constraints created below.
    const size_t n = idb.size(), k = constraints.size();
    if (Query) refuse("Cannot perform diagnostic reasoning in the presence of a query.");
    // Abductive diagnosis requires the observations to follow: an observation p becomes the
    // constraint :- not p, and not p becomes :- p.
    if (OptionFrontend == FRONTEND_DIAG_ABDUCTIVE) {
        CreateGeneralRule(idb, hypotheses);
        // Every answer set agrees with the observations.
        for (const LITERAL &o : observations) addConstraint(constraints, {lit(o.atom, !o.negative)});
        // Returns before the general guess, which would allow several hypotheses at once.
        if (FDiag == DIAG_SINGLE_ERROR) {
            CreateSingleErrorGuess(idb, hypotheses);
            return;
        }
        CreateGeneralGuess(idb, hypotheses);
        if (FDiag == DIAG_MINIMAL_COST)
            for (const WEIGHTEDATOM &h : hypotheses) addHypothesisWeight(wconstraints, h.atom, h.weight);
        if (FDiag == DIAG_MINIMAL) {
            // The check comes after the first additions, but a refusal ends the run, so the
            // incomplete program is not used.
            checkMinimalAbductive(idb, n, constraints, k, observations);
            RewritePos(idb, n, hypotheses, observations, constraints, k);
        }
        return;
    }
    checkReiter(idb, n, constraints, k, hypotheses);
    // Reiter diagnosis asks for consistency instead: a positive observation is added as a fact and
    // a negative one as a constraint against its atom. An observation p thus needs no derivation
    // from the theory.
    for (const LITERAL &o : observations) {
        if (o.negative)
            addConstraint(constraints, {lit(o.atom)});
        else
            idb.push_back(rule({o.atom}, {}, false));
    }
    CreateGeneralRule(idb, hypotheses);
    // A hypothesis that holds must be chosen.
    for (size_t i = 0; i < hypotheses.size(); ++i)
        addConstraint(constraints, {lit(hypotheses[i].atom), lit(auxAtom(SOL, {number(i + 1)}), true)});
    if (FDiag == DIAG_SINGLE_ERROR) {
        CreateSingleErrorGuess(idb, hypotheses);
        return;
    }
    CreateGeneralGuess(idb, hypotheses);
    // No further check is needed here, as checkReiter has already applied the limits of the
    // minimal variant.
    if (FDiag == DIAG_MINIMAL) RewritePos(idb, n, hypotheses, observations, constraints, k);
}

// ---------------------------------------------------------------- output

namespace {
// The length goes in first and each index is mixed in by position, so the order matters; equal
// sets get equal hashes only because the keys are sorted.
uint64_t hashOf(const uint32_t *first, const uint32_t *last) {
    uint64_t h = mix64(uint64_t(last - first));
    for (; first != last; ++first) h = mix64(h ^ *first);
    return h;
}
}  // namespace

// A place points at the set's size, with the indices right behind it. Inserting {0,2} and then {1}
// makes the pool 2 0 2 1 1, with the places 0 and 3.
uint64_t DIAGNOSIS_SET::hashAt(uint64_t place) const {
    const uint32_t *first = pool.data() + place + 1;
    return hashOf(first, first + pool[place]);
}

// Sizes are compared first, which keeps the element comparison inside the stored set.
bool DIAGNOSIS_SET::sameAt(uint64_t place, const std::vector<uint32_t> &sorted) const {
    return pool[place] == sorted.size() && std::equal(sorted.begin(), sorted.end(), pool.begin() + place + 1);
}

// Open addressing with linear probing: the search ends at an equal set or at the first free slot,
// where the new set is entered. Sets are never removed, so a free slot proves that the set is
// absent. The empty set is a valid key and takes one pool entry.
bool DIAGNOSIS_SET::insert(const std::vector<uint32_t> &sorted) {
    assert(std::is_sorted(sorted.begin(), sorted.end()) &&
           std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    // Keeps at least half of the slots free, so the probing always ends. With 16 slots, 8 sets fit
    // and the ninth doubles the table. It also makes the first slots before the mask is computed.
    if ((count + 1) * 2 > slots.size()) grow();
    const size_t mask = slots.size() - 1;
    for (size_t i = size_t(hashOf(sorted.data(), sorted.data() + sorted.size())) & mask;; i = (i + 1) & mask) {
        if (slots[i] == FREE) {
            // The place must be read before the size is appended, since it is where the new set
            // will start.
            slots[i] = pool.size();
            pool.push_back(uint32_t(sorted.size()));
            pool.insert(pool.end(), sorted.begin(), sorted.end());
            ++count;
            return true;
        }
        if (sameAt(slots[i], sorted)) return false;
    }
}

// Rebuilds only the slots; the pool and the places in it stay as they are. The size starts at 16
// and doubles, so it remains a power of two, which the mask needs. The kept sets are distinct, so
// no comparison is necessary.
void DIAGNOSIS_SET::grow() {
    std::vector<uint64_t> old(slots.empty() ? 16 : slots.size() * 2, FREE);
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (uint64_t place : old)
        if (place != FREE) {
            size_t i = size_t(hashAt(place)) & mask;
            while (slots[i] != FREE) i = (i + 1) & mask;
            slots[i] = place;
        }
}

namespace {
// The diagnoses printed so far, and the hypotheses of the answer set at hand
// as printed and as the set's key.
DIAGNOSIS_SET &printedDiagnoses = *new DIAGNOSIS_SET;
// Holds the hypotheses in the order found, for printing, while chosenKey is the sorted form for
// comparing. Both are reused from one answer set to the next.
std::vector<uint32_t> &chosen = *new std::vector<uint32_t>;
std::vector<uint32_t> &chosenKey = *new std::vector<uint32_t>;

void addChosen(const ATOM &a) {
    if (a.getArity() != 1 || !a.getParam(0).isString()) return;
    // Text that is not a number yields 0 and is rejected by the range check. The name "3" gives
    // place 2 in diagH.
    unsigned long i = std::strtoul(a.getParam(0).getName(), nullptr, 10);
    if (i >= 1 && i <= diagH.size()) chosen.push_back(uint32_t(i - 1));
}
}  // namespace

// The chosen atoms may come from the interpretation, the ground model or both, and either pointer
// may be null. The result is true even for a repeated diagnosis.
bool DiagCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model) {
    assert(diagH.size() <= UINT32_MAX);
    chosen.clear();
    // If the predicate does not exist, nothing is chosen and the empty diagnosis is reported.
    auto [sol, found] = ATOM::Predicates.find(SOL);
    if (found) {
        if (interpretation)
            for (const ATOM &a : interpretation->positive.getSet(sol)) addChosen(a);
        if (model)
            for (unsigned i = 0; i < model->size(); ++i)
                if (model->isTrue(i) && GATOM(i).getPredicate() == sol) addChosen(GATOM(i).getAtom());
    }
    // The theory may hold the same hypotheses in several answer sets: the
    // diagnosis is printed at the first.
    chosenKey.assign(chosen.begin(), chosen.end());
    // DIAGNOSIS_SET requires sorted indices without repeats, so that {2,0} and {0,2} count as the
    // same diagnosis.
    std::sort(chosenKey.begin(), chosenKey.end());
    chosenKey.erase(std::unique(chosenKey.begin(), chosenKey.end()), chosenKey.end());
    // A repeat returns before countPrinted, so it does not count as a printed answer.
    if (!printedDiagnoses.insert(chosenKey)) return true;
    std::cout << "Diagnosis:";
    for (uint32_t i : chosen) std::cout << ' ' << diagH[i].atom;
    std::cout << '\n';
    if (!OptionSilent) std::cout << '\n';
    // There is no generator when the answer was found without a search.
    if (g) g->countPrinted();
    return true;
}
