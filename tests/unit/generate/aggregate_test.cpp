// Aggregate propagation: element events move the shared bounds and decide the
// aggregate atoms over them; a must-be-true or false aggregate atom derives
// its elements by the rules of its kind.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "core/aggregate.h"
#include "gen_fixture.h"

using namespace gentest;

namespace {

// The counter is shared by all prefixes and never reset, so no two tests get the same atom and
// none inherits elements from an earlier one.
unsigned fresh(const std::string &prefix) {
    static unsigned counter = 0;
    return atomId(prefix + std::to_string(counter++));
}

// A ground aggregate atom over the given (value, atom) elements, all
// undefined, with `certain` values already true (kept out of the set).
unsigned aggregateAtom(unsigned kind, const std::vector<std::pair<int, unsigned>> &elements, int lg, int ug,
                       const std::vector<int> &certain = {}) {
    CONJUNCTION none;
    AGGREGATEFUNCTION *f = AGGREGATEFUNCTION::create(kind, {TERM::variable(0)}, none);
    f->initBounds();
    // A certain value has no atom, so no event can ever take it back. It is passed once flagged as
    // true and once in the plain way that the undefined elements below are passed.
    for (int v : certain) {
        f->updateBounds(TERM(v, 0), true);
        f->updateBounds(TERM(v, 0));
    }
    for (const auto &[v, a] : elements) {
        f->set->insert(TERM(v, 0), GATOM(a));
        f->updateBounds(TERM(v, 0));
    }
    f->finishBounds();
    unsigned pred = ATOM::Predicates.add(aggregateKindName(kind), 0, PREDICATE_NAMES::PT_AGGREGATE).first;
    // Both guards are inclusive: 2 and 2 mean exactly two, and 0 and 1 allow at most one.
    ATOM atom(pred, new AGGREGATEATOM(f, TERM(lg, 0), true, TERM(ug, 0), true, false));
    // Done before the atom gets its index. Atoms over equal elements end up with one shared
    // function, which a later test asserts through functionIndex.
    atom.getAggregate().moveToHashes();
    return GATOM(atom).getIndex();
}

// A generator over constraints that mention the aggregate atoms, set up but
// not run: the tests drive the events themselves.
struct Harness {
    // Declared before the generator, so these vectors are destroyed after it.
    std::vector<GRULE> rules;
    std::vector<GCONSTRAINT> constraints;
    std::vector<GWEAKCONSTRAINT> weak;
    std::unique_ptr<MODEL_GENERATOR> g;
    std::unique_ptr<GINTERPRET> I;

    explicit Harness(const std::vector<unsigned> &aggregates) {
        for (unsigned a : aggregates) {
            GCONJUNCTION b;
            b.add(GLITERAL(GATOM(a), true));
            // The second literal uses an atom that the tests leave undefined, so the aggregate
            // alone can never make the whole body true.
            b.add(GLITERAL(GATOM(fresh("guard")), false));
            constraints.emplace_back(std::move(b));
        }
        // Comes after the last atom is made and before the generator and the interpretation are
        // built. A test must therefore create all its atoms before its Harness.
        sizeTables();
        COST bound(0, COST::NO_BOUND), base(0, 0);
        unsigned maxModels = 0;
        std::vector<unsigned> seq = defaultSequence(), comb(seq.size(), 0);
        g = std::make_unique<MODEL_GENERATOR>(rules, constraints, weak, nullptr, nullptr, nullptr, maxModels, &bound,
                                              0, nullptr, nullptr, true, &base, false, false, false, false, 0,
                                              AGGREGATEATOM::aggregateFunctionsCount, seq, comb);
        I = std::make_unique<GINTERPRET>(GINTERPRET::SIZE, 0);
        g->level = 0;
        g->initialiseLinearDataStructures(*I);
    }
    // An element event as propagation sees it.
    bool set(unsigned e, TruthValue v) {
        // The value is stored before propagation runs. MUST_BE_TRUE is passed on as true like any
        // value but FALSE, and a false result means an inconsistency.
        I->values[e] = v;
        return g->PropagateInAggregate(e, *I, v != FALSE);
    }
    // Returns the live function, so a reference taken once shows the bounds after each later
    // event. Atoms that share a function show the same bounds.
    const AGGREGATEFUNCTION &function(unsigned a) const { return GATOM(a).getAtom().getAggregate().getFunction(); }
};

// The strings before and after hold one letter per weight, in the same order.
struct RuleCase {
    const char *name;
    unsigned kind;
    int lg, ug;
    std::vector<int> weights;
    std::string before;  // per element: u undefined, t true, f false
    char aggregate;      // m must-be-true, f false
    std::string after;   // per element: u, t (true or must-be-true), f
    std::vector<int> certain = {};
};

// Applies the element values first, then gives the aggregate atom its value directly and calls the
// matching rule. Only the elements' final values are compared, not what the rule returns.
void runRuleCases(const std::vector<RuleCase> &cases) {
    for (const RuleCase &c : cases) {
        std::vector<std::pair<int, unsigned>> elements;
        for (int w : c.weights) elements.emplace_back(w, fresh("e"));
        unsigned a = aggregateAtom(c.kind, elements, c.lg, c.ug, c.certain);
        Harness h({a});
        for (size_t i = 0; i < elements.size(); ++i) {
            if (c.before[i] == 't') {
                EXPECT_TRUE(h.set(elements[i].second, TRUE_FROM_UNDEFINED)) << c.name;
            }
            if (c.before[i] == 'f') {
                EXPECT_TRUE(h.set(elements[i].second, FALSE)) << c.name;
            }
        }
        // If the element events had already decided the atom, the rule under test would start from
        // a state it is not meant for.
        ASSERT_EQ(h.I->values[a], UNDEFINED) << c.name << ": the elements alone decide the aggregate";
        if (c.aggregate == 'm') {
            h.I->values[a] = MUST_BE_TRUE;
            h.g->PropagateMustBeTrueAggregate(a, *h.I);
        } else {
            h.I->values[a] = FALSE;
            h.g->PropagateFalseAggregate(a, *h.I);
        }
        std::string got;
        for (const auto &e : elements) {
            uint8_t v = h.I->values[e.second];
            // TRUE and MUST_BE_TRUE both show as 't', since the rules may derive either.
            got += v == UNDEFINED ? 'u' : v == FALSE ? 'f' : 't';
        }
        EXPECT_EQ(got, c.after) << c.name;
    }
}

}  // namespace

// The aggregate must hold, so an element is forced when its other value would leave the guards.
// Sum in [0, 4] with 3 true: adding 2 gives 5, so 2 becomes false, while adding 1 gives 4 and
// stays open. Sum in [5, 9] over 1, 2, 3: the total is 6, so doing without 1 still leaves 5, but
// without 2 or 3 only 4 or 3 remain, and both must be true.
TEST(AggregatePropagation, MustBeTrueRulesOfEachKind) {
    // Times in [0, 2] with 2 true: the factor 3 would give 6 and becomes false, while 1 changes
    // nothing. Max in [2, 3] over 1, 2, 5: 5 must be false, and 2 is then the only value that can
    // bring the maximum into range. With a certain 3 the maximum is in range already, so 2 stays
    // open.
    runRuleCases({
        {"count: lower guard 2, two undefined", AGGR_COUNT, 2, INT_MAX, {1, 2}, "uu", 'm', "tt"},
        {"count: the upper guard reached", AGGR_COUNT, 0, 1, {1, 2, 3}, "tuu", 'm', "tff"},
        {"count: neither", AGGR_COUNT, 1, 2, {1, 2, 3}, "uuu", 'm', "uuu"},
        {"sum: too heavy elements false, the scan ends", AGGR_SUM, 0, 4, {1, 2, 3}, "uut", 'm', "uft"},
        {"sum: needed elements must be true", AGGR_SUM, 5, 9, {1, 2, 3}, "uuu", 'm', "utt"},
        {"times: both factors needed", AGGR_TIMES, 6, 6, {2, 3}, "uu", 'm', "tt"},
        {"times: a factor too large", AGGR_TIMES, 0, 2, {1, 2, 3}, "utu", 'm', "utf"},
        {"times: the factor needed, a zero ends the scan", AGGR_TIMES, 2, 9, {0, 3}, "uu", 'm', "ut"},
        {"max: above the guard false, the only one in range true", AGGR_MAX, 2, 3, {1, 2, 5}, "uuu", 'm', "utf"},
        {"max: a certain element in range already", AGGR_MAX, 2, 3, {2, 5}, "uu", 'm', "uf", {3}},
        {"min: nothing", AGGR_MIN, 2, 3, {1, 2}, "uu", 'm', "uu"},
    });
}

// Here the value must end outside the guards, so a rule acts only when one way out is left. Sum in
// [3, 10] with 1 true out of 1, 2, 4: the total 7 cannot pass 10, so the sum must stay below 3,
// and both 2 and 4 become false. Sum in [0, 3] with 2 true: it must exceed 3, which works without
// 1 (5) but not without 3 (3), so 3 becomes true.
TEST(AggregatePropagation, FalseRulesOfEachKind) {
    // Max in [1, 2] with 1 true: only 5 can lift it out, so 5 becomes true; with neither true,
    // nothing is derived. Min in [2, 5] with 3 true: only 1 can pull it below 2, and 4 does not
    // matter. Min in [2, 3] with 5 true: no element lies below 2, so 2 and 3 must both be false to
    // leave 5 as the minimum.
    runRuleCases({
        {"count: only more can break it", AGGR_COUNT, 1, 1, {1, 2}, "tu", 'f', "tt"},
        {"count: only fewer can break it", AGGR_COUNT, 2, 3, {1, 2, 3}, "tuu", 'f', "tff"},
        {"sum: upper bound within, lift to the lower guard false", AGGR_SUM, 3, 10, {1, 2, 4}, "tuu", 'f', "tff"},
        {"sum: lower guard reached, must exceed the upper", AGGR_SUM, 0, 3, {1, 2, 3}, "utu", 'f', "utt"},
        {"sum: open both ways", AGGR_SUM, 2, 3, {1, 2, 3}, "uuu", 'f', "uuu"},
        {"times: products that reach the lower guard false", AGGR_TIMES, 4, 100, {2, 2, 3}, "tuu", 'f', "tff"},
        {"max: the single element above the guard true", AGGR_MAX, 1, 2, {1, 5}, "tu", 'f', "tt"},
        {"max: no true element, nothing", AGGR_MAX, 1, 2, {1, 5}, "uu", 'f', "uu"},
        {"max: within the upper guard, range false", AGGR_MAX, 2, 3, {1, 2, 3}, "tuu", 'f', "tff"},
        {"min: the only element below the lower guard true", AGGR_MIN, 2, 5, {1, 3, 4}, "utu", 'f', "ttu"},
        {"min: the range false", AGGR_MIN, 2, 3, {2, 3, 5}, "uut", 'f', "fft"},
    });
}

TEST(AggregatePropagation, ElementEventsDecideEveryAtomOverTheSharedFunction) {
    unsigned e1 = fresh("s"), e2 = fresh("s"), e3 = fresh("s");
    std::vector<std::pair<int, unsigned>> elements{{1, e1}, {2, e2}, {3, e3}};
    unsigned atLeastOne = aggregateAtom(AGGR_COUNT, elements, 1, INT_MAX);
    unsigned exactlyTwo = aggregateAtom(AGGR_COUNT, elements, 2, 2);
    const AGGREGATEATOM &x = GATOM(atLeastOne).getAtom().getAggregate();
    const AGGREGATEATOM &y = GATOM(exactlyTwo).getAtom().getAggregate();
    // The bounds checked below are meaningful for both atoms only if they share one function.
    ASSERT_EQ(x.functionIndex, y.functionIndex);
    Harness h({atLeastOne, exactlyTwo});
    const AGGREGATEFUNCTION &f = h.function(atLeastOne);

    h.g->openLevel(*h.I);
    h.g->level = 1;
    EXPECT_TRUE(h.set(e1, TRUE_FROM_UNDEFINED));
    EXPECT_EQ(f.lowerBound, 1);  // counted once for both atoms
    // A true element raises only the lower bound, and a false one lowers only the upper bound.
    EXPECT_EQ(f.upperBound, 3);
    EXPECT_EQ(h.I->values[atLeastOne], TRUE_FROM_UNDEFINED);
    EXPECT_EQ(h.I->values[exactlyTwo], UNDEFINED);
    EXPECT_TRUE(h.set(e2, MUST_BE_TRUE));
    EXPECT_EQ(h.I->values[exactlyTwo], UNDEFINED);  // e3 may still come
    EXPECT_TRUE(h.set(e3, FALSE));
    // Two elements count as true and the third is gone, so both bounds are 2 and the atom is
    // decided.
    EXPECT_EQ(h.I->values[exactlyTwo], TRUE_FROM_UNDEFINED);
    // Undoing the level restores the bounds that grounding left.
    h.g->backtrackTo(*h.I, 0, 0);
    EXPECT_EQ(f.lowerBound, 0);
    EXPECT_EQ(f.upperBound, 3);

    // A must-be-true atom that becomes unsatisfiable is an inconsistency.
    h.I->values[atLeastOne] = UNDEFINED;
    h.I->values[exactlyTwo] = MUST_BE_TRUE;
    h.g->openLevel(*h.I);
    h.g->level = 1;
    EXPECT_TRUE(h.set(e1, FALSE));
    // The first false element leaves an upper bound of 2, which still allows exactly two. The
    // second lowers it to 1, so the must-be-true atom can no longer hold.
    EXPECT_FALSE(h.set(e2, FALSE));
    h.g->backtrackTo(*h.I, 0, 0);
    EXPECT_EQ(f.upperBound, 3);
}

// A function is saved once a level: what undo writes back must still be its
// value when the level began, also after a deeper level came and went and
// when a level is opened again at the same depth.
TEST(AggregatePropagation, BoundsComeBackAcrossReopenedLevels) {
    unsigned e1 = fresh("s"), e2 = fresh("s"), e3 = fresh("s");
    // With weights 1, 2 and 4 every subset has its own sum, so the bounds show exactly which
    // events are in force. The wide guards do not matter here.
    unsigned sum = aggregateAtom(AGGR_SUM, {{1, e1}, {2, e2}, {4, e3}}, 0, 100);
    Harness h({sum});
    const AGGREGATEFUNCTION &f = h.function(sum);
    auto bounds = [&] { return std::make_pair(f.lowerBound, f.upperBound); };
    using B = std::pair<int64_t, int64_t>;
    ASSERT_EQ(bounds(), B(0, 7));
    auto open = [&] { h.g->openLevel(*h.I); };
    open();
    EXPECT_TRUE(h.set(e1, TRUE_FROM_UNDEFINED));
    open();
    EXPECT_TRUE(h.set(e2, TRUE_FROM_UNDEFINED));
    EXPECT_TRUE(h.set(e3, FALSE));
    // The true 1 and 2 raise the lower bound to 3, and losing 4 brings the upper bound from 7 to
    // 3.
    EXPECT_EQ(bounds(), B(3, 3));
    h.g->backtrackTo(*h.I, 1, 0);
    // Only level 2 is undone, so the true 1 set at level 1 still counts.
    EXPECT_EQ(bounds(), B(1, 7));
    open();  // level 2 anew: saves afresh
    EXPECT_TRUE(h.set(e3, FALSE));
    EXPECT_EQ(bounds(), B(1, 3));
    h.g->backtrackTo(*h.I, 1, 0);
    EXPECT_EQ(bounds(), B(1, 7));
    EXPECT_TRUE(h.set(e2, FALSE));  // level 1 again, after level 2 changed the function
    EXPECT_EQ(bounds(), B(1, 5));
    h.g->backtrackTo(*h.I, 0, 0);
    // Level 1 changed the function both before and after level 2. The bounds from before its first
    // change must come back, so the later change must not replace what was saved.
    EXPECT_EQ(bounds(), B(0, 7));
}

TEST(AggregatePropagation, MaxAndMinFollowTheirExtremes) {
    unsigned a = fresh("m"), b = fresh("m"), c = fresh("m");
    std::vector<std::pair<int, unsigned>> elements{{1, a}, {4, b}, {7, c}};
    unsigned mx = aggregateAtom(AGGR_MAX, elements, 5, 6);
    unsigned mn = aggregateAtom(AGGR_MIN, elements, 3, 5);
    Harness h({mx, mn});
    EXPECT_TRUE(h.set(c, FALSE));  // the largest undefined one goes: rescan
    // With 7 gone, the largest value that can still be true is 4.
    EXPECT_EQ(h.function(mx).upperBound, 4);
    EXPECT_EQ(h.I->values[mx], FALSE);  // 5 can no longer be reached
    EXPECT_TRUE(h.set(a, FALSE));       // the smallest undefined one goes
    EXPECT_EQ(h.function(mn).lowerBound, 4);
    // INT_MAX stands for the minimum of no elements: none is true yet, so nothing limits it from
    // above.
    EXPECT_EQ(h.function(mn).upperBound, INT_MAX);
    EXPECT_TRUE(h.set(b, TRUE_FROM_UNDEFINED));
    EXPECT_EQ(h.function(mn).lowerBound, 4);
    EXPECT_EQ(h.function(mn).upperBound, 4);
    // Both bounds have met at 4, which lies within [3, 5].
    EXPECT_EQ(h.I->values[mn], TRUE_FROM_UNDEFINED);
}

TEST(AggregatePropagation, SaturatedProductIsRecomputedWhenAFactorGoes) {
    unsigned a = fresh("t"), b = fresh("t"), c = fresh("t");
    std::vector<std::pair<int, unsigned>> elements{{4, a}, {INT_MAX, b}, {INT_MAX - 1, c}};
    unsigned t = aggregateAtom(AGGR_TIMES, elements, 0, 100);
    Harness h({t});
    // The full product is close to 2 to the power 64 and does not fit in a signed 64-bit number.
    // Without the factor 4 it is just under 2 to the power 62 and fits.
    EXPECT_EQ(h.function(t).upperBound, TIMESFUNCTION::SATURATED);
    EXPECT_TRUE(h.set(a, FALSE));
    // A saturated bound has lost the real product, so dividing by 4 could not give this value; it
    // has to come from the remaining factors.
    EXPECT_EQ(h.function(t).upperBound, int64_t(INT_MAX) * (INT_MAX - 1));
    EXPECT_TRUE(h.set(c, FALSE));
    EXPECT_EQ(h.function(t).upperBound, INT_MAX);
    EXPECT_TRUE(h.set(b, FALSE));
    EXPECT_EQ(h.function(t).upperBound, 1);
    EXPECT_EQ(h.I->values[t], TRUE_FROM_UNDEFINED);  // the empty product 1 lies in [0, 100]
}

TEST(AggregatePropagation, WellFoundedModeLeavesAggregatesAlone) {
    unsigned e = fresh("w");
    unsigned a = aggregateAtom(AGGR_COUNT, {{1, e}}, 1, 1);
    Harness h({a});
    h.g->wellFoundedMode = true;
    EXPECT_TRUE(h.set(e, TRUE_FROM_UNDEFINED));
    // In ordinary mode this event would raise the lower bound to 1 and make the atom true, as the
    // only element then meets both guards.
    EXPECT_EQ(h.function(a).lowerBound, 0);
    EXPECT_EQ(h.I->values[a], UNDEFINED);
    h.g->wellFoundedMode = false;
}
