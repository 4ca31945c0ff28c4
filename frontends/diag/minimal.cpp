// The world encoding of subset-minimal diagnosis: world w is the chosen set
// without hypothesis w; a chosen set is minimal when each of its worlds
// breaks.
#include <algorithm>
#include <cassert>
#include <string>
#include <unordered_map>

#include "core/options.h"
#include "frontends/diag/diag.h"

using namespace diag;

namespace {

// Variables of the encoding's own rules.
const unsigned X = 26, W = 27, I = 28, V = 28, Y = 29;

TERM var(unsigned n) { return TERM::variable(n); }

class WORLDS {
public:
    // The world copy of an atom, with the world `w` as its last argument.
    ATOM copy(const ATOM &a, TERM w) {
        // The world becomes one more argument at the end, so p(a,b) in world w turns into the copy
        // of p applied to (a,b,w).
        assert(!a.isAggregate());
        std::vector<TERM> args(a.begin(), a.end());
        args.push_back(w);
        return ATOM(worldPredicate(a), args);
    }
    LITERAL copy(const LITERAL &l, TERM w) {
        // EDB and builtin literals do not depend on the choice of hypotheses, so all worlds share
        // them unchanged. The sign is kept for the others: a negated literal becomes a negated
        // copy.
        PREDICATE_NAMES::TYPE kind = l.atom.getType();
        if (kind == PREDICATE_NAMES::PT_EDB || kind == PREDICATE_NAMES::PT_BUILTIN) return l;
        return LITERAL(copy(l.atom, w), l.negative);
    }

private:
    unsigned worldPredicate(const ATOM &a) {
        // The copy of p is a predicate named "=p" with one argument more. It is looked up by the
        // index of the original, so its name is built and registered at the first use only.
        auto it = predicates.find(a.getIndex());
        if (it != predicates.end()) return it->second;
        std::vector<TERM> args(a.getArity() + 1);
        unsigned p = ATOM((std::string("=") + a.getName()).c_str(), &args, PREDICATE_NAMES::PT_IDB).getIndex();
        predicates.emplace(a.getIndex(), p);
        return p;
    }
    std::unordered_map<unsigned, unsigned> predicates;
};

// Returns one past the highest variable number seen, not the number itself: variables 0 and 4 give
// 5, and an atom without variables hands `largest` back unchanged.
unsigned largestVariable(const ATOM &a, unsigned largest) {
    for (const TERM &t : a)
        if (t.isVar()) largest = std::max(largest, t.getVar() + 1);
    return largest;
}

// The world variable of a copied rule: above every variable of the rule.
TERM worldVariable(const DISJUNCTION *head, const CONJUNCTION *body) {
    unsigned n = 0;
    if (head)
        for (const ATOM &a : *head) n = largestVariable(a, n);
    if (body)
        for (const LITERAL &l : *body) n = largestVariable(l.atom, n);
    // A rule with variables 0 to 2 gets n = 3 and so uses W (27); one that uses variable 30 gets
    // 31. Without the maximum, the world could coincide with a variable of the rule and join with
    // it.
    return var(std::max(W, n));
}

void RewriteTheory(std::vector<RULE> &idb, size_t n, WORLDS &worlds) {
    // The loop stops at the old count n, so the copies appended here are not copied again. The
    // original rules stay in idb beside them.
    for (size_t r = 0; r < n; ++r) {
        const RULE &theory = idb[r];
        TERM w = worldVariable(theory.head, theory.body);
        std::vector<ATOM> head;
        if (theory.head)
            for (const ATOM &a : *theory.head) head.push_back(worlds.copy(a, w));
        std::vector<LITERAL> body;
        if (theory.body)
            for (const LITERAL &l : *theory.body) body.push_back(worlds.copy(l, w));
        // HYP binds the world variable. A rule whose body has only EDB literals, or no literal,
        // would otherwise leave w unbound in its head.
        body.push_back(lit(auxAtom(HYP, {w})));
        // The copy is complete before idb grows and may move `theory`.
        idb.push_back(rule(std::move(head), std::move(body)));
    }
}

void FixedRules(std::vector<RULE> &idb, std::vector<CONSTRAINT> &constraints, size_t hypotheses) {
    idb.push_back(rule({auxAtom(SOL1, {var(I), var(W)})},
                       {lit(auxAtom(SOL, {var(I)})), lit(auxAtom(HYP, {var(W)})), lit(auxAtom(EQ, {var(I), var(W)}), true)}));
    idb.push_back(rule({auxAtom(EQ, {var(Y), var(Y)})}, {lit(auxAtom(HYP, {var(Y)}))}));
    // ISNTSOL(k) is derived by walking up the SUCC chain from 0, and holds when each of hypotheses
    // 1 to k is either not chosen or has a broken world. With 1 and 3 chosen out of three, steps 1
    // and 3 need NOTOBS, while step 2 follows from the missing SOL(2).
    idb.push_back(rule({auxAtom(FACT, {number(0)})}, {}, false));
    idb.push_back(rule({auxAtom(ISNTSOL, {var(X)})}, {lit(auxAtom(FACT, {var(X)}))}));
    idb.push_back(rule({auxAtom(ISNTSOL, {var(W)})}, {lit(auxAtom(ISNTSOL, {var(V)})),
                                                        lit(auxAtom(SUCC, {var(V), var(W)})),
                                                        lit(auxAtom(NOTOBS, {var(W)}))}));
    idb.push_back(rule({auxAtom(ISNTSOL, {var(W)})}, {lit(auxAtom(ISNTSOL, {var(V)})),
                                                        lit(auxAtom(SUCC, {var(V), var(W)})),
                                                        lit(auxAtom(SOL, {var(W)}), true)}));
    // The walk must reach the last hypothesis, or the candidate is rejected. With no hypotheses
    // the number is 0, which the FACT rule derives, so the empty choice passes.
    addConstraint(constraints, {lit(auxAtom(ISNTSOL, {number(hypotheses)}), true)});
}

// Abductive: a world that does not derive an observation is broken.
void CreateNewRule3(std::vector<RULE> &idb, const std::vector<LITERAL> &observations, WORLDS &worlds) {
    // Each observation gets its own rule for NOTOBS, so missing a single one is enough to break
    // the world.
    for (const LITERAL &o : observations) {
        assert(!o.negative);
        idb.push_back(rule({auxAtom(NOTOBS, {var(W)})},
                           {lit(auxAtom(HYP, {var(W)})), lit(worlds.copy(o.atom, var(W)), true)}));
    }
}

// Reiter: observations hold in every world; one that derives a negative
// observation is broken.
void CreateNewRule3a(std::vector<RULE> &idb, const std::vector<LITERAL> &observations, WORLDS &worlds) {
    for (const LITERAL &o : observations) {
        if (o.negative)
            idb.push_back(
                rule({auxAtom(NOTOBS, {var(W)})}, {lit(auxAtom(HYP, {var(W)})), lit(worlds.copy(o.atom, var(W)))}));
        else
            idb.push_back(rule({worlds.copy(o.atom, var(W))}, {lit(auxAtom(HYP, {var(W)}))}));
    }
}

// Reiter: a world that violates a theory constraint is broken.
void RewriteConstraints(std::vector<RULE> &idb, const std::vector<CONSTRAINT> &constraints, size_t k,
                        WORLDS &worlds) {
    // Only the first k constraints are read, because FixedRules has already appended its own
    // constraint to the same vector and that one must not be copied into the worlds.
    for (size_t c = 0; c < k; ++c) {
        TERM w = worldVariable(nullptr, &constraints[c]);
        std::vector<LITERAL> body;
        for (const LITERAL &l : constraints[c]) body.push_back(worlds.copy(l, w));
        body.push_back(lit(auxAtom(HYP, {w})));
        // The constraint body becomes the body of a NOTOBS rule. Kept as a constraint, it would
        // discard the whole candidate instead of marking one world.
        idb.push_back(rule({auxAtom(NOTOBS, {w})}, std::move(body)));
    }
}

// Reiter: an abnormality that holds in a world without being kept there breaks it.
void MinimalityReiterConstraints(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses,
                                 WORLDS &worlds) {
    // Hypotheses are numbered from 1 in the encoding but from 0 in the vector, hence i + 1 here
    // and in RewriteRules. Both must match the numbers that AddHyp_AddSucc gives out.
    for (size_t i = 0; i < hypotheses.size(); ++i)
        idb.push_back(rule({auxAtom(NOTOBS, {var(W)})},
                           {lit(worlds.copy(hypotheses[i].atom, var(W))), lit(auxAtom(HYP, {var(W)})),
                            lit(auxAtom(SOL1, {number(i + 1), var(W)}), true)}));
}

void AddHyp_AddSucc(std::vector<RULE> &idb, size_t hypotheses) {
    // For three hypotheses this yields HYP 1, 2, 3 and SUCC (0,1), (1,2), (2,3). The 0 is only the
    // start of the chain and never a hypothesis.
    for (size_t i = 1; i <= hypotheses; ++i) {
        idb.push_back(rule({auxAtom(HYP, {number(i)})}, {}, false));
        idb.push_back(rule({auxAtom(SUCC, {number(i - 1), number(i)})}, {}, false));
    }
}

// In world W the kept hypotheses hold.
void RewriteRules(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses, WORLDS &worlds) {
    for (size_t i = 0; i < hypotheses.size(); ++i)
        idb.push_back(
            rule({worlds.copy(hypotheses[i].atom, var(W))}, {lit(auxAtom(SOL1, {number(i + 1), var(W)}))}));
}

}  // namespace

// Appends the encoding to idb and constraints; the theory must fill the first theoryRules and
// theoryConstraints places, since the steps find it by index. One WORLDS serves all steps, so that
// theory, observations and hypotheses agree on the copied predicates. The reserve is a size hint,
// not a bound: no step may hold a reference into idb across a push_back.
void RewritePos(std::vector<RULE> &idb, size_t theoryRules, const std::vector<WEIGHTEDATOM> &hypotheses,
                const std::vector<LITERAL> &observations, std::vector<CONSTRAINT> &constraints,
                size_t theoryConstraints) {
    WORLDS worlds;
    idb.reserve(idb.size() + theoryRules + 3 * hypotheses.size() + observations.size() + theoryConstraints + 8);
    RewriteTheory(idb, theoryRules, worlds);
    FixedRules(idb, constraints, hypotheses.size());
    if (OptionFrontend == FRONTEND_DIAG_REITER) {
        CreateNewRule3a(idb, observations, worlds);
        RewriteConstraints(idb, constraints, theoryConstraints, worlds);
        MinimalityReiterConstraints(idb, hypotheses, worlds);
    } else {
        CreateNewRule3(idb, observations, worlds);
    }
    AddHyp_AddSucc(idb, hypotheses.size());
    RewriteRules(idb, hypotheses, worlds);
}
