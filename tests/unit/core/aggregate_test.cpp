// Bounds of the aggregate functions as elements become true, undefined or
// false; guards; sharing of interned functions; printing; ordering.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/aggregate.h"
#include "core/aggregate_hooks.h"

namespace {

// One call on a function together with the bounds expected right after it. Steps build on each
// other within a case, so the numbers in a row depend on the rows before it; for 'F' the value is
// ignored.
struct Step {
    char op;      // 'u' undefined, 't' true, 'f' became false, 'F' finish
    int value;
    // Kept in 64 bits because sums and products in the table go past the int range, for example 2
    // * MAX.
    int64_t lower, upper;  // expected bounds after the step
};

struct BoundsCase {
    const char *name;
    unsigned kind;
    std::vector<Step> steps;
};

// Builds an aggregate function over one variable and an empty conjunction, with its starting
// bounds already set. The caller owns the result; tests that put it into an AGGREGATEATOM give up
// that ownership with release().
std::unique_ptr<AGGREGATEFUNCTION> function(unsigned kind) {
    CONJUNCTION none;
    std::unique_ptr<AGGREGATEFUNCTION> f(AGGREGATEFUNCTION::create(kind, {TERM::variable(0)}, none));
    f->initBounds();
    return f;
}

// Widened to int64_t so that 2 * MAX and MAX * MAX in the tables are computed in 64 bits. The same
// expressions in int would overflow, which is undefined.
const int64_t MIN = INT_MIN, MAX = INT_MAX, SAT = TIMESFUNCTION::SATURATED;

}  // namespace

// An undefined element widens the bounds, and a true or false report narrows them again. An
// element that is certain from the start is reported as 't' and then 'u': for sum, 't' 2 raises
// only the lower bound, giving 2 and 0, and 'u' 2 then raises the upper one to 2. The lower bound
// is thus above the upper one between the two calls.
TEST(AggregateBounds, EveryKindFollowsItsElements) {
    // The products need the 'F' step: until then the lower bound stays 0, and finishing lifts it
    // to the product of the true elements unless an undefined 0 remains. With 3 true and 2
    // undefined the bounds are 0 to 6, then 3 to 6, and 3 to 3 once 2 is false. An undefined 0
    // leaves the upper bound alone. A saturated upper bound stays saturated when a factor becomes
    // false.
    const BoundsCase cases[] = {
        {"count: a true, b and e undefined, then b false", AGGR_COUNT,
         {{'t', 1, 1, 0}, {'u', 1, 1, 1}, {'u', 2, 1, 2}, {'u', 3, 1, 3}, {'F', 0, 1, 3}, {'f', 2, 1, 2},
          {'t', 3, 2, 2}}},
        {"sum: 2 true, 5 undefined, then 5 false", AGGR_SUM,
         {{'t', 2, 2, 0}, {'u', 2, 2, 2}, {'u', 5, 2, 7}, {'F', 0, 2, 7}, {'f', 5, 2, 2}}},
        {"sum beyond 32 bits", AGGR_SUM,
         {{'u', INT_MAX, 0, MAX}, {'u', INT_MAX, 0, 2 * MAX}, {'t', INT_MAX, MAX, 2 * MAX},
          {'t', INT_MAX, 2 * MAX, 2 * MAX}}},
        {"max: undefined 3 and 7, none true", AGGR_MAX,
         {{'u', 3, MIN, 3}, {'u', 7, MIN, 7}, {'F', 0, MIN, 7}, {'t', 3, 3, 7}, {'t', 7, 7, 7}}},
        {"max: a false element leaves the bounds (the generator rescans)", AGGR_MAX,
         {{'u', 3, MIN, 3}, {'f', 3, MIN, 3}}},
        {"min: undefined 4 and 2, then 4 true", AGGR_MIN,
         {{'u', 4, 4, MAX}, {'u', 2, 2, MAX}, {'t', 4, 2, 4}, {'t', 2, 2, 2}}},
        {"times: undefined 2 and 3", AGGR_TIMES, {{'u', 2, 0, 2}, {'u', 3, 0, 6}, {'F', 0, 1, 6}}},
        {"times: undefined 0 and 3, the 0 false", AGGR_TIMES,
         {{'u', 0, 0, 1}, {'u', 3, 0, 3}, {'F', 0, 0, 3}, {'f', 0, 1, 3}, {'t', 3, 3, 3}}},
        {"times: undefined 0 and 3, the 0 true", AGGR_TIMES,
         {{'u', 0, 0, 1}, {'u', 3, 0, 3}, {'F', 0, 0, 3}, {'t', 0, 0, 0}, {'t', 3, 0, 0}, {'f', 3, 0, 0}}},
        {"times: two undefined zeros, one false: the other can still make 0", AGGR_TIMES,
         {{'u', 0, 0, 1}, {'u', 0, 0, 1}, {'u', 2, 0, 2}, {'F', 0, 0, 2}, {'t', 2, 0, 2}, {'f', 0, 0, 2},
          {'f', 0, 2, 2}}},
        {"times: two undefined zeros, one true", AGGR_TIMES,
         {{'u', 0, 0, 1}, {'u', 0, 0, 1}, {'u', 2, 0, 2}, {'F', 0, 0, 2}, {'t', 0, 0, 0}, {'f', 0, 0, 0}}},
        {"times: a true element before the set is finished", AGGR_TIMES,
         {{'t', 3, 0, 1}, {'u', 3, 0, 3}, {'u', 2, 0, 6}, {'F', 0, 3, 6}, {'f', 2, 3, 3}}},
        {"times near the 32-bit limit: exact, then saturated", AGGR_TIMES,
         {{'u', INT_MAX, 0, MAX}, {'u', INT_MAX, 0, MAX * MAX}, {'u', 2, 0, SAT}, {'F', 0, 1, SAT},
          {'f', 2, 1, SAT}, {'t', INT_MAX, MAX, SAT}, {'t', INT_MAX, MAX * MAX, SAT}, {'t', 2, SAT, SAT}}},
    };
    for (const BoundsCase &c : cases) {
        // A fresh function per case, so no bounds carry over from the case before.
        auto f = function(c.kind);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            TERM v(s.value, 0);
            // The call with one argument enters an element as undefined; the one with a flag
            // reports its truth. The default branch takes 'F', but also any mistyped letter.
            switch (s.op) {
            case 'u': f->updateBounds(v); break;
            case 't': f->updateBounds(v, true); break;
            case 'f': f->updateBounds(v, false); break;
            default: f->finishBounds(); break;
            }
            EXPECT_EQ(f->lowerBound, s.lower) << c.name << ", step " << i;
            EXPECT_EQ(f->upperBound, s.upper) << c.name << ", step " << i;
        }
    }
}

TEST(AggregateBounds, OnlyMaxAndMinAreUndefinedOnTheEmptySet) {
    for (unsigned kind : {AGGR_COUNT, AGGR_SUM, AGGR_TIMES, AGGR_MAX, AGGR_MIN}) {
        auto f = function(kind);
        // Makes the set empty whatever create and initBounds left in it, since the first
        // expectation is about the empty set.
        f->set->clear();
        EXPECT_EQ(f->isUndefinedOnEmptySet(), kind == AGGR_MAX || kind == AGGR_MIN) << aggregateKindName(kind);
        // The same order as 't' then 'u' in the table above. Nothing is inserted into f->set here,
        // so the answer has to change through the bounds update.
        f->updateBounds(TERM(1, 0), true);
        f->updateBounds(TERM(1, 0));
        EXPECT_FALSE(f->isUndefinedOnEmptySet()) << "a certain element, " << aggregateKindName(kind);
    }
}

// A guard is satisfied when the whole range from L to U lies inside it, violated when no value can
// meet it, and open otherwise. With 1 <= x <= 2, the range 1 to 2 satisfies, 3 to 5 violates and 0
// to 2 is open.
TEST(AggregateGuards, SatisfiedViolatedOrOpen) {
    struct Case {
        int lg;
        bool li;
        int ug;
        bool ui;
        int64_t L, U;
        bool satisfied, violated;
    };
    // Some rows have guards that contradict themselves and are violated for whatever bounds: 2 <=
    // x <= 1, and 2 < x < 3, which holds no integer. Strictness decides others: 1 < x <= 2 is open
    // for 1 to 2 but satisfied for 2 to 2.
    const Case cases[] = {
        {1, true, 2, true, 1, 2, true, false},    {1, true, 2, true, 0, 2, false, false},
        {1, true, 2, true, 3, 5, false, true},    {1, false, 2, true, 1, 2, false, false},
        {1, false, 2, true, 2, 2, true, false},   {1, true, 3, false, 1, 3, false, false},
        {1, true, 3, false, 1, 2, true, false},   {2, true, 1, true, 0, 5, false, true},
        {2, false, 3, false, 0, 5, false, true},  {0, true, INT_MAX, true, 0, INT_MAX, true, false},
        {3, true, 4, true, 0, 2, false, true},    {0, true, INT_MAX, true, MIN, MIN, false, true},
    };
    for (const Case &c : cases) {
        AGGREGATEATOM a(function(AGGR_COUNT).release(), TERM(c.lg, 0), c.li, TERM(c.ug, 0), c.ui, false);
        // The bounds are written directly, so the table tests the guard logic without depending on
        // updateBounds.
        a.function->lowerBound = c.L;
        a.function->upperBound = c.U;
        // The pointer difference gives the row number; it works because c is a reference into the
        // array and not a copy.
        size_t i = size_t(&c - cases);
        EXPECT_EQ(a.isSatisfied(), c.satisfied) << "case " << i;
        EXPECT_EQ(a.isViolated(nullptr), c.violated) << "case " << i;
    }
}

// Over integers 3 < x is 4 <= x and x < 7 is x <= 6, so a ground instance with strict guards comes
// out with 4, 6 and both flags set. Guards that were inclusive keep their values, as 2 and 7 show.
TEST(AggregateGuards, GroundInstanceMakesStrictGuardsInclusive) {
    // Indexed by variable number: _0 becomes 3 and _1 becomes 7.
    TERM s[2] = {TERM(3, 0), TERM(7, 0)};
    AGGREGATEATOM a(function(AGGR_SUM).release(), TERM::variable(0), false, TERM::variable(1), false, false);
    AGGREGATEATOM g(a, s);
    EXPECT_TRUE(g.lowerInclusive && g.upperInclusive);
    EXPECT_EQ(g.lowerGuard.getInt(), 4);
    EXPECT_EQ(g.upperGuard.getInt(), 6);
    AGGREGATEATOM b(function(AGGR_SUM).release(), TERM(2, 0), true, TERM::variable(1), true, false);
    AGGREGATEATOM h(b, s);
    EXPECT_EQ(h.lowerGuard.getInt(), 2);
    EXPECT_EQ(h.upperGuard.getInt(), 7);
}

namespace {

// A ground aggregate atom over elements p(<name>) with the given values.
ATOM groundAggregate(unsigned kind, const std::vector<std::pair<int, const char *>> &elements, int lg, int ug) {
    // Every element is entered as undefined, and finishBounds comes only after the last one
    // because it settles the bounds over the whole set.
    auto f = function(kind);
    for (const auto &[v, name] : elements) {
        std::vector<TERM> args{TERM(name)};
        // The atom is interned, so the same name in another call gives the same GATOM. That lets
        // two separately built sets compare equal.
        f->set->insert(TERM(v, 0), GATOM(ATOM("p", &args, PREDICATE_NAMES::PT_IDB)));
        f->updateBounds(TERM(v, 0));
    }
    f->finishBounds();
    unsigned pred = ATOM::Predicates.add(aggregateKindName(kind), 0, PREDICATE_NAMES::PT_AGGREGATE).first;
    return ATOM(pred, new AGGREGATEATOM(f.release(), TERM(lg, 0), true, TERM(ug, 0), true, false));
}

}  // namespace

TEST(AggregateInterning, OneFunctionPerKindAndSet) {
    // b has the elements of a in another order and with other guards; c differs from a in kind and
    // d in its set.
    ATOM a = groundAggregate(AGGR_COUNT, {{1, "ia"}, {2, "ib"}}, 1, 2);
    ATOM b = groundAggregate(AGGR_COUNT, {{2, "ib"}, {1, "ia"}}, 0, 1);
    ATOM c = groundAggregate(AGGR_SUM, {{1, "ia"}, {2, "ib"}}, 1, 2);
    ATOM d = groundAggregate(AGGR_COUNT, {{1, "ia"}}, 1, 2);
    // Taken before anything is moved, so the difference counts only new functions: one for a and b
    // together, one for c and one for d.
    unsigned before = AGGREGATEATOM::aggregateFunctionsCount;
    for (ATOM *x : {&a, &b, &c, &d}) x->getAggregate().moveToHashes();
    EXPECT_TRUE(a.getAggregate().isInterned());
    EXPECT_EQ(a.getAggregate().functionIndex, b.getAggregate().functionIndex);
    EXPECT_NE(a.getAggregate().functionIndex, c.getAggregate().functionIndex);
    EXPECT_NE(a.getAggregate().functionIndex, d.getAggregate().functionIndex);
    // Sets are interned apart from functions, so count and sum over the same elements share the
    // set but not the function.
    EXPECT_EQ(a.getAggregate().getFunction().setIndex, c.getAggregate().getFunction().setIndex);
    EXPECT_EQ(AGGREGATEATOM::aggregateFunctionsCount, before + 3);
    // Shared bounds: what one atom's function learns, the other sees.
    a.getAggregate().getFunction().updateBounds(TERM(1, 0), true);
    // One true element raises the count from 0 to 1, and b sees it because both atoms refer to the
    // one interned function.
    EXPECT_EQ(b.getAggregate().getFunction().lowerBound, 1);
    // The atoms stay apart by their guards.
    EXPECT_NE(GATOM(a).getIndex(), GATOM(b).getIndex());
    EXPECT_EQ(GATOM(a).getIndex(), GATOM(ATOM(a)).getIndex());
}

TEST(AggregatePrinting, SetAndConjunctionForms) {
    // Inserted as 2, then 1, yet printed from 1 upwards: the set orders its elements. The text
    // must not change once the function is read from the shared tables.
    ATOM a = groundAggregate(AGGR_SUM, {{2, "b"}, {1, "a"}}, 0, 5);
    std::ostringstream own;
    own << a;
    EXPECT_EQ(own.str(), "0 <= #sum{<1:p(a)>,<2:p(b)>} <= 5");
    a.getAggregate().moveToHashes();
    std::ostringstream interned;
    interned << a;
    EXPECT_EQ(interned.str(), "0 <= #sum{<1:p(a)>,<2:p(b)>} <= 5");

    std::vector<TERM> args{TERM::variable(0)};
    CONJUNCTION conj;
    conj.add(LITERAL(ATOM("p", &args, PREDICATE_NAMES::PT_IDB), false));
    AGGREGATEATOM g(AGGREGATEFUNCTION::create(AGGR_COUNT, {TERM::variable(0)}, conj), TERM::variable(1), false,
                    TERM(3, 0), true, false);
    std::ostringstream open;
    // A function with a conjunction prints variables and conjunction instead of a set, and a
    // strict guard prints as "<". The atom gets a heap copy because g lives on the stack.
    open << ATOM(ATOM::Predicates.add("#count", 0, PREDICATE_NAMES::PT_AGGREGATE).first, new AGGREGATEATOM(g));
    EXPECT_EQ(open.str(), "_1 < #count{_0 : p(_0)} <= 3");
}

TEST(AggregateOrder, AntisymmetricAndTransitive) {
    // Pairs that differ only in the conjunction's presence, the aggregated
    // variables or the functions' lower bounds.
    std::vector<TERM> x{TERM::variable(0)};
    CONJUNCTION conj;
    conj.add(LITERAL(ATOM("p", &x, PREDICATE_NAMES::PT_IDB), false));
    // Guards are the same for all atoms made here, so a difference can come only from the kind,
    // variables, conjunction or lower bound.
    auto make = [&](unsigned kind, std::vector<TERM> vars, bool withConj, int64_t lowerBound) {
        AGGREGATEFUNCTION *f = AGGREGATEFUNCTION::create(kind, vars, withConj ? conj : CONJUNCTION());
        f->lowerBound = lowerBound;
        return std::make_unique<AGGREGATEATOM>(f, TERM(1, 0), true, TERM(2, 0), true, false);
    };
    std::vector<std::unique_ptr<AGGREGATEATOM>> atoms;
    atoms.push_back(make(AGGR_COUNT, {TERM::variable(0)}, false, 0));
    atoms.push_back(make(AGGR_COUNT, {TERM::variable(0)}, true, 0));
    atoms.push_back(make(AGGR_COUNT, {TERM::variable(0), TERM::variable(1)}, true, 0));
    atoms.push_back(make(AGGR_COUNT, {TERM::variable(1)}, true, 0));
    atoms.push_back(make(AGGR_COUNT, {TERM::variable(0)}, false, 3));
    atoms.push_back(make(AGGR_SUM, {TERM::variable(0)}, false, 0));
    // Only the sign of a comparison is relied on, so results are reduced to -1, 0 or 1 before two
    // of them are compared.
    auto sign = [](int c) { return (c > 0) - (c < 0); };
    size_t n = atoms.size();
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(aggregateAtomCompare(*atoms[i], *atoms[i]), 0) << i;
        for (size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            int ij = sign(aggregateAtomCompare(*atoms[i], *atoms[j]));
            EXPECT_NE(ij, 0) << i << " vs " << j;
            EXPECT_EQ(ij, -sign(aggregateAtomCompare(*atoms[j], *atoms[i]))) << i << " vs " << j;
            for (size_t k = 0; k < n; ++k) {
                // Checks only chains where i comes before j and j before k; other triples say
                // nothing about transitivity.
                if (ij < 0 && aggregateAtomCompare(*atoms[j], *atoms[k]) < 0) {
                    EXPECT_LT(aggregateAtomCompare(*atoms[i], *atoms[k]), 0) << i << " < " << j << " < " << k;
                }
            }
        }
    }
}
