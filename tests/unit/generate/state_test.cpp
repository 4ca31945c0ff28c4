// Cost, undo stacks, counters and exact undo of propagation.
#include <gtest/gtest.h>

#include "gen_fixture.h"

using namespace gentest;

TEST(Cost, ComparisonIsHighestLevelFirstAndUnsigned) {
    struct Case {
        std::vector<WEIGHT> a, b;
        bool greater;
    };
    const Case cases[] = {
        {{}, {}, false},                        // zero levels is never greater
        {{5}, {5}, false},                      // equal is not greater
        {{6}, {5}, true},
        {{5}, {6}, false},
        {{9, 1}, {0, 2}, false},                // level 2 decides
        {{0, 2}, {9, 1}, true},
        {{0x80000000u}, {1}, true},             // unsigned: a "negative" pattern is large
        {{1}, {0xffffffffu}, false},
        {{0x100000000u}, {0xffffffffu}, true},  // above 32 bits stays exact
        {{6000000000u, 0}, {4500000000u, 0}, true},
        {{3, 7, 0}, {4, 7, 0}, false},
        {{4, 7, 0}, {3, 7, 0}, true},
    };
    for (const Case &c : cases) {
        COST a(unsigned(c.a.size())), b(unsigned(c.b.size()));
        a.weights = c.a;
        b.weights = c.b;
        EXPECT_EQ(a > b, c.greater) << "case " << (&c - cases);
    }
}

TEST(Cost, SumsAreExactAndSaturateOnlyBelowNoBound) {
    COST exact(1);
    for (int i = 0; i < 3; ++i) exact.add(1, 2000000000u);
    EXPECT_EQ(exact[0], 6000000000u);  // past 2^32, no wrap and no cap
    COST c(2);
    c.add(1, COST::MAX_WEIGHT - 0x10u);
    c.add(1, 0x100u);
    EXPECT_EQ(c[0], COST::MAX_WEIGHT);
    c.add(1, COST::MAX_WEIGHT);
    EXPECT_EQ(c[0], COST::MAX_WEIGHT);
    COST bound(2, COST::NO_BOUND);
    EXPECT_TRUE(bound > c);  // a huge sum never passes for "no bound"
    COST small(2);
    small.add(1, 5);
    EXPECT_TRUE(c > small);  // and never looks cheap
}

TEST(Stack, UndoesLevelByLevel) {
    uint32_t x = 1, y = 2, z = 3;
    STACK<uint32_t> s;
    s.push(1, &x);
    x = 10;
    s.push(3, &y);  // levels 2 has no entries
    y = 20;
    s.push(3, &x);
    x = 11;
    s.push(5, &z);
    z = 30;
    s.undo(4);
    EXPECT_EQ(z, 3u);
    EXPECT_EQ(x, 11u);
    s.push(4, &z);  // a new level 4 after the undo is undone on its own
    z = 31;
    s.undo(3);
    EXPECT_EQ(z, 3u);
    EXPECT_EQ(x, 11u);
    s.undo(2);
    EXPECT_EQ(x, 10u);
    EXPECT_EQ(y, 2u);
    s.undo(5);  // not below the stack's level: nothing
    EXPECT_EQ(x, 10u);
    s.undo(0);
    EXPECT_EQ(x, 1u);
    EXPECT_TRUE(s.empty());
    s.push(2, &x);
    x = 7;
    s.push(2, &y);
    y = 8;
    s.unwind();
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(y, 2u);
}

TEST(Stack, SegmentsAreNeverReused) {
    STACK<uint32_t> s;
    const uint64_t one = s.segment(1);
    EXPECT_EQ(s.segment(1), one);  // the same while it lasts
    const uint64_t two = s.segment(2);
    EXPECT_NE(two, one);
    s.undo(1);
    EXPECT_EQ(s.segment(1), one);  // level 1's own segment again
    const uint64_t again = s.segment(2);
    EXPECT_NE(again, two);  // a level opened anew is a new segment
    EXPECT_NE(again, one);
    s.unwind();
    EXPECT_NE(s.segment(1), one);
}

TEST(Stack, DeepLevelsNeedNoWideValues) {
    uint8_t b = 0;
    STACK<uint8_t> s;
    for (int l = 1; l <= 1000; ++l) {
        s.push(l, &b);
        b = uint8_t(l);
    }
    s.undo(300);
    EXPECT_EQ(b, uint8_t(300));
    s.undo(0);
    EXPECT_EQ(b, 0);
}

TEST(FlagTrail, SetsListsAndClearsOnlyWhatEachLevelSet) {
    uint8_t f[6] = {0, 1, 0, 0, 0, 0};  // flag 1 was set below every level
    FLAG_TRAIL t;
    const uint32_t a[] = {0, 1, 2, 2};  // a repeated index counts once
    EXPECT_EQ(t.setAll(1, f, a, a + 4), 2u);
    const uint32_t b[] = {2, 3};
    EXPECT_EQ(t.setAll(3, f, b, b + 2), 1u);  // 2 is already set at level 1
    const uint32_t c[] = {4};
    EXPECT_EQ(t.setAll(5, f, c, c + 1), 1u);
    t.undo(4, f);
    EXPECT_EQ(f[4], 0);
    EXPECT_EQ(f[3], 1);
    t.undo(1, f);
    EXPECT_EQ(f[3], 0);
    EXPECT_EQ(f[2], 1);
    const uint32_t d[] = {5, 3};
    EXPECT_EQ(t.setAll(2, f, d, d + 2), 2u);  // a new level 2 after the undo
    t.undo(0, f);
    for (int i : {0, 2, 3, 4, 5}) EXPECT_EQ(f[i], 0) << i;
    EXPECT_EQ(f[1], 1);
    // Growth past the first allocation keeps every index.
    std::vector<uint8_t> many(5000, 0);
    std::vector<uint32_t> all(5000);
    for (uint32_t i = 0; i < 5000; ++i) all[i] = i;
    for (int l = 1; l <= 5; ++l) t.setAll(l, many.data(), all.data() + (l - 1) * 1000, all.data() + l * 1000);
    t.undo(2, many.data());
    EXPECT_EQ(many[1999], 1);
    EXPECT_EQ(many[2000], 0);
    t.unwind(many.data());
    for (uint8_t x : many) ASSERT_EQ(x, 0);
}

namespace {

struct Gen {
    Program &p;
    unsigned maxModels = 0;
    COST bound, base;
    std::vector<unsigned> seq = defaultSequence(), comb = std::vector<unsigned>(seq.size(), 0);
    MODEL_GENERATOR *g;
    GINTERPRET I;
    Gen(Program &prog, int flags = MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK)
        : p(prog), bound(prog.levels, COST::NO_BOUND), base(prog.levels, 0), g(nullptr), I((sizeTables(), 0u), 0u) {
        g = new MODEL_GENERATOR(p.rules, p.constraints, p.weak, nullptr, nullptr, nullptr, maxModels, &bound, flags,
                                nullptr, nullptr, false, &base, !p.weak.empty(), false, false, false, p.levels, 0, seq,
                                comb);
        I = GINTERPRET(GINTERPRET::SIZE, p.levels);
        g->searchI = &I;
        g->assumedTrue = new GATOMSET();
        g->initialiseLinearDataStructures(I);
    }
    ~Gen() { delete g; }
    unsigned v(const std::string &name) { return I.values[atomId(name)]; }
    bool deriveAndPropagate(const std::string &name, TruthValue t) {
        unsigned a = atomId(name);
        if (t == FALSE) g->Propagate_Derive_False(a, I);
        else if (t == MUST_BE_TRUE) g->Propagate_Derive_MustBeTrue(a, I);
        else g->Propagate_Derive_TrueFromUndefined(a, I);
        return g->Propagate(I);
    }
};

}  // namespace

TEST(Counters, RulesCountMustBeTrueAsOpenConstraintsAsTrue) {
    Program p("p v q :- r, not s. :- r, t. :- not r. u :- not r.");
    Gen t(p);
    MODEL_GENERATOR &g = *t.g;
    EXPECT_EQ(g.ruleAt(0).openHead, 2u);
    EXPECT_EQ(g.ruleAt(0).openPosBody, 1u);
    EXPECT_EQ(g.ruleAt(0).openNegBody, 1u);
    EXPECT_EQ(g.potentialSupport[atomId("p")], 1u);
    EXPECT_EQ(g.constraintOpen(0), 2u);
    ASSERT_TRUE(t.deriveAndPropagate("r", MUST_BE_TRUE));
    // In the rule a must-be-true body atom stays open and is counted apart.
    EXPECT_EQ(g.ruleAt(0).openPosBody, 1u);
    EXPECT_EQ(g.ruleAt(0).mbtPosBody, 1u);
    EXPECT_EQ(g.ruleAt(0).satisfied, 0);
    // In a constraint it counts as true: ":- r, t." has one open literal
    // left and forces t false.
    EXPECT_EQ(g.constraintOpen(0), 1u);
    EXPECT_EQ(t.v("t"), FALSE);
    EXPECT_TRUE(g.constraintSatisfied(0));
    EXPECT_TRUE(g.constraintSatisfied(1));  // ":- not r." is satisfied
    EXPECT_EQ(g.ruleAt(1).satisfied, 1);   // "u :- not r." has a false body
    EXPECT_EQ(t.v("u"), FALSE);     // and u lost its only rule
    EXPECT_EQ(t.I.mustBeTrueCount, 1u);
}

// Two-literal constraints keep no counters: what they derive, how often
// they count as satisfied and when they fail must match the counted kind
// (the four-literal constraint here, whose last atoms are never set).
TEST(Counters, TwoLiteralConstraintsActLikeCountedOnes) {
    Program p("a v na. b v nb. c v nc. d v nd. :- a, b. :- a, not c. :- b, d. :- b, c, z, y. z :- not z2. "
              "z2 :- not z. y :- not y2. y2 :- not y.");
    Gen t(p);
    MODEL_GENERATOR &g = *t.g;
    EXPECT_TRUE(g.shortConstraint[0] == 2 && g.shortConstraint[1] == 2 && g.shortConstraint[2] == 2);
    EXPECT_EQ(g.shortConstraint[3], 0);
    g.level = 1;
    t.I.recording = true;
    g.openLevel(t.I);
    g.current.zero();
    // b and d false at once: ":- b, d." is satisfied by both and counts
    // once, like ":- a, b." and ":- b, c, z, y."; the rules of b and d count
    // too (nb and nd become true).
    g.Propagate_Derive_False(atomId("b"), t.I);
    g.Propagate_Derive_False(atomId("d"), t.I);
    ASSERT_TRUE(g.Propagate(t.I));
    for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(g.constraintSatisfied(c), c != 1) << c;
    EXPECT_EQ(g.current.satisfiedRules, 5u);
    EXPECT_EQ(g.constraintOpen(1), 2u);
    // a true: ":- a, not c." makes c must be true, which satisfies it.
    ASSERT_TRUE(t.deriveAndPropagate("a", TRUE_FROM_UNDEFINED));
    EXPECT_EQ(t.v("c"), TRUE_FROM_MUST_BE_TRUE);  // "c v nc" has a true body
    EXPECT_TRUE(g.constraintSatisfied(1));
    EXPECT_EQ(g.constraintOpen(1), 1u);
    g.backtrackTo(t.I, 1, 0);
    for (unsigned c = 0; c < 4; ++c) EXPECT_FALSE(g.constraintSatisfied(c)) << c;
    EXPECT_EQ(g.constraintOpen(0), 2u);
    // Both literals of ":- b, d." taken at once: an inconsistency.
    g.openLevel(t.I);
    g.Propagate_Derive_MustBeTrue(atomId("b"), t.I);
    g.Propagate_Derive_MustBeTrue(atomId("d"), t.I);
    EXPECT_FALSE(g.Propagate(t.I));
    g.backtrackTo(t.I, 1, 0);
    EXPECT_EQ(t.v("b"), UNDEFINED);
    EXPECT_EQ(g.constraintOpen(2), 2u);
    g.level = 0;
    g.searchI = nullptr;
}

TEST(Counters, SecondTrueHeadAtomEndsSupport) {
    Program p("p v q :- not r. r :- not s. s :- not r.");
    Gen t(p);
    MODEL_GENERATOR &g = *t.g;
    ASSERT_TRUE(t.deriveAndPropagate("p", TRUE_FROM_UNDEFINED));
    EXPECT_EQ(g.ruleAt(0).supportedHead, 1u);
    EXPECT_EQ(g.ruleAt(0).satisfied, 2);
    EXPECT_EQ(g.potentialSupport[atomId("q")], 0u);
    EXPECT_EQ(t.v("q"), FALSE);  // q has no rule left
    Program p2("p v q :- not r. p :- not z. r :- not s. s :- not r. z :- not w. w :- not z.");
    Gen t2(p2);
    ASSERT_TRUE(t2.deriveAndPropagate("p", TRUE_FROM_UNDEFINED));
    EXPECT_EQ(t2.g->ruleAt(0).supportedHead, 1u);
    // With q true as well the disjunctive rule supports neither; p keeps
    // its other rule.
    t2.g->Propagate_Derive_TrueFromUndefined(atomId("q"), t2.I);
    EXPECT_TRUE(t2.g->Propagate(t2.I));
    EXPECT_EQ(t2.g->ruleAt(0).supportedHead, 0u);
    EXPECT_EQ(t2.g->potentialSupport[atomId("p")], 1u);
}

TEST(Propagation, EdgeCases) {
    {  // p v q :- r.  with r true and p false: q true
        Program p("r. p v q :- r. :- p.");
        Gen t(p);
        ASSERT_TRUE(t.g->ComputeWellFounded(t.I));
        EXPECT_EQ(t.v("p"), FALSE);
        EXPECT_TRUE(isTrueValue(uint8_t(t.v("q"))));
    }
    {  // both head atoms must be true, p has no other rule
        Program p("r. p v q :- r. :- not p. :- not q.");
        Gen t(p);
        EXPECT_FALSE(t.g->ComputeWellFounded(t.I));
    }
    {  // :- a, not b.  with a true: b must be true
        Program p(":- a, not b. a :- not c. c :- not a. b :- not d. d :- not b.");
        Gen t(p);
        ASSERT_TRUE(t.g->ComputeWellFounded(t.I));
        ASSERT_TRUE(t.deriveAndPropagate("a", TRUE_FROM_UNDEFINED));
        EXPECT_TRUE(t.v("b") == MUST_BE_TRUE || isTrueValue(uint8_t(t.v("b"))));
    }
    {  // ... and with b false it is an inconsistency
        Program p(":- a, not b. a :- not c. c :- not a. b :- not d. d :- not b.");
        Gen t(p);
        ASSERT_TRUE(t.g->ComputeWellFounded(t.I));
        ASSERT_TRUE(t.deriveAndPropagate("b", FALSE));
        EXPECT_FALSE(t.deriveAndPropagate("a", TRUE_FROM_UNDEFINED));
    }
    {  // a true atom whose last rule loses its body
        Program p("a :- b. b :- not c. c :- not b. a v x :- not y. y :- not x. x :- not y.");
        Gen t(p);
        ASSERT_TRUE(t.g->ComputeWellFounded(t.I));
        ASSERT_TRUE(t.deriveAndPropagate("y", TRUE_FROM_UNDEFINED));
        EXPECT_EQ(t.g->potentialSupport[atomId("a")], 1u);
        t.g->Propagate_Derive_TrueFromUndefined(atomId("a"), t.I);
        ASSERT_TRUE(t.g->Propagate(t.I));
        EXPECT_FALSE(t.deriveAndPropagate("c", TRUE_FROM_UNDEFINED));
    }
    {  // in well-founded mode constraints derive nothing
        Program p(":- a. a :- not b. b :- not a.");
        Gen t(p);
        t.g->wellFoundedMode = true;
        ASSERT_TRUE(t.g->ComputeWellFounded(t.I));
        EXPECT_EQ(t.v("a"), UNDEFINED);
        t.g->wellFoundedMode = false;
    }
    {  // positive loop: the unfounded-set computation makes both false
        Program p("p :- q. q :- p. r :- not p.");
        Gen t(p);
        ASSERT_TRUE(t.g->gusActive);
        ASSERT_TRUE(t.g->ComputeWellFounded(t.I));
        EXPECT_EQ(t.v("p"), FALSE);
        EXPECT_EQ(t.v("q"), FALSE);
        EXPECT_TRUE(isTrueValue(uint8_t(t.v("r"))));
    }
    {  // no cyclic head-cycle-free component: no GUS, lists in rule order
        Program p("p :- not q. q :- not p. r v s :- p, q. s :- r. r :- s, p. r v s :- not s.");
        Gen t(p);
        EXPECT_FALSE(t.g->gusActive);
        for (unsigned a : p.atoms)
            for (const auto *list : {&t.g->headOccurrences, &t.g->posBodyOccurrences}) {
                WORDS rules = list->of(a);
                EXPECT_TRUE(std::is_sorted(rules.begin(), rules.end())) << atomName(a);
            }
    }
}

// An atom made true with one rule left to support it: what that rule still
// needs follows, and nothing when it needs nothing more.
TEST(Propagation, LastSupportOfATrueAtom) {
    enum Want { IS_FALSE, IS_TAKEN, IS_OPEN };
    struct Case {
        const char *program;
        std::vector<std::pair<const char *, Want>> want;  // after a is made true
    };
    const Case cases[] = {
        // b keeps a rule of its own: a's support makes it false, and c with it
        {"a v b. b :- c. c :- not d. d :- not c.", {{"b", IS_FALSE}, {"c", IS_FALSE}, {"d", IS_TAKEN}}},
        // the supporting rule still needs its body
        {"a v b :- c. c :- not d. d :- not c.", {{"b", IS_FALSE}, {"c", IS_TAKEN}, {"d", IS_FALSE}}},
        {"a v b :- not c. c :- not d. d :- not c.", {{"b", IS_FALSE}, {"c", IS_FALSE}, {"d", IS_TAKEN}}},
        // the other head atoms lost their only rule: nothing more follows
        {"a v b v c. d :- not e. e :- not d.", {{"b", IS_FALSE}, {"c", IS_FALSE}}},
        // two rules satisfied by a: neither is its last support, c keeps a rule
        {"a v b. a v c :- d. d :- not e. e :- not d. c :- e.", {{"b", IS_FALSE}, {"c", IS_OPEN}, {"d", IS_OPEN}}},
    };
    for (const Case &c : cases) {
        Program p(c.program);
        Gen t(p);
        ASSERT_TRUE(t.g->ComputeWellFounded(t.I)) << c.program;
        ASSERT_TRUE(t.deriveAndPropagate("a", TRUE_FROM_UNDEFINED)) << c.program;
        for (const auto &[name, want] : c.want) {
            const uint8_t v = uint8_t(t.v(name));
            const bool ok = want == IS_FALSE ? v == FALSE : want == IS_TAKEN ? isTakenValue(v) : v == UNDEFINED;
            EXPECT_TRUE(ok) << c.program << ": " << name;
        }
    }
}

// Level 1 over the well-founded state of t's program, with every
// unfounded-set computation compared with the one over the whole component.
static bool startCheckedUnfounded(Gen &t) {
    MODEL_GENERATOR &g = *t.g;
    g.verifyUnfoundedSets = true;
    if (!g.gusActive || !g.ComputeWellFounded(t.I)) return false;
    g.level = 1;
    t.I.recording = true;
    return true;
}

// The unfounded sets of a component are kept from one computation to the
// next: a source that an event ends is taken up at the component's next
// computation, even when that comes at a deeper level and the level that
// ended it is left in between.
TEST(Unfounded, SourceEndedBelowIsTakenUpAgainAfterBacktracking) {
    // x and y support each other; x has "x v q :- s." from outside, y has
    // "y :- w.". q must be true ends the first (q also has "q :- z."),
    // w false the second.
    Program p("x :- y. y :- x. x v q :- s. y :- w. q :- z. s :- not t. t :- not s. w :- not u. u :- not w. "
              "z :- not z2. z2 :- not z.");
    Gen t(p);
    MODEL_GENERATOR &g = *t.g;
    ASSERT_TRUE(startCheckedUnfounded(t));
    // q must be true: the component is not computed (no potential support
    // lost), x's source has ended all the same.
    g.openLevel(t.I);
    ASSERT_TRUE(t.deriveAndPropagate("q", MUST_BE_TRUE));
    EXPECT_EQ(t.v("x"), UNDEFINED);
    for (int round = 0; round < 2; ++round) {
        // w false: y's source ends too, and nothing supports x or y.
        g.openLevel(t.I);
        ASSERT_TRUE(t.deriveAndPropagate("w", FALSE)) << round;
        EXPECT_EQ(t.v("x"), FALSE) << round;
        EXPECT_EQ(t.v("y"), FALSE) << round;
        g.backtrackTo(t.I, 2, 0);
        EXPECT_EQ(t.v("x"), UNDEFINED) << round;
    }
    // Without q the component supports both again.
    g.backtrackTo(t.I, 1, 0);
    g.openLevel(t.I);
    ASSERT_TRUE(t.deriveAndPropagate("w", FALSE));
    EXPECT_EQ(t.v("x"), UNDEFINED);
    EXPECT_EQ(t.v("y"), UNDEFINED);
    g.backtrackTo(t.I, 1, 0);
    EXPECT_GT(g.gusChecks, 0u);
    EXPECT_EQ(g.gusMismatches, 0u);
    g.level = 0;
    g.searchI = nullptr;
}

// An atom whose source ends takes another rule at once when nothing under
// that rule rests on it, and what rests on it keeps its source; when its
// last rule rests on what rests on it, the two are unfounded.
TEST(Unfounded, LostAtomTakesAnotherRuleUnlessItRestsOnIt) {
    Program p("a :- s1. a :- s2. a :- b. b :- a. s1 :- not t1. t1 :- not s1. s2 :- not t2. t2 :- not s2.");
    Gen t(p);
    MODEL_GENERATOR &g = *t.g;
    ASSERT_TRUE(startCheckedUnfounded(t));
    // a rests on "a :- s1", b on "b :- a".
    const uint32_t b = g.source[atomId("b")];
    ASSERT_NE(b, MODEL_GENERATOR::NO_SOURCE);
    const unsigned repairs = g.gusRepairs;
    g.openLevel(t.I);
    ASSERT_TRUE(t.deriveAndPropagate("s1", FALSE));
    EXPECT_EQ(t.v("a"), UNDEFINED);
    EXPECT_EQ(g.gusRepairs, repairs + 1);
    EXPECT_EQ(g.source[atomId("b")], b);
    g.openLevel(t.I);
    ASSERT_TRUE(t.deriveAndPropagate("s2", FALSE));
    EXPECT_EQ(t.v("a"), FALSE);
    EXPECT_EQ(t.v("b"), FALSE);
    EXPECT_EQ(g.gusRepairs, repairs + 1);
    g.backtrackTo(t.I, 1, 0);
    EXPECT_EQ(g.source[atomId("b")], b);
    EXPECT_GT(g.gusChecks, 0u);
    EXPECT_EQ(g.gusMismatches, 0u);
    g.level = 0;
    g.searchI = nullptr;
}

TEST(Propagation, WeakConstraintOneLiteralShortOfTheBest) {
    Program p("a :- not b. b :- not a. :~ a = 2@1.");
    Gen t(p);
    MODEL_GENERATOR &g = *t.g;
    ASSERT_TRUE(g.ComputeWellFounded(t.I));
    g.bestCost.weights = {2000};
    // Optimising: reaching the best cost is no better, so a is derived false.
    EXPECT_TRUE(g.possibleInferenceFromWeakConstraint(0, t.I.cost));
    g.optimumFound = true;
    // Once the optimum is known, equal cost is allowed: no inference.
    EXPECT_FALSE(g.possibleInferenceFromWeakConstraint(0, t.I.cost));
    g.bestCost.weights = {1000};
    EXPECT_TRUE(g.possibleInferenceFromWeakConstraint(0, t.I.cost));
    g.inferenceFromWeakConstraints(t.I);
    ASSERT_TRUE(g.Propagate(t.I));
    EXPECT_EQ(t.v("a"), FALSE);
}

namespace {

struct Snapshot {
    std::vector<TruthValue> values;
    std::vector<uint8_t> sat, cSat, wSat;
    std::vector<uint32_t> counters;
    unsigned mbt;
    COST cost;
    std::vector<unsigned> undefined;
    size_t choices;
    bool operator==(const Snapshot &o) const {
        return values == o.values && sat == o.sat && cSat == o.cSat && wSat == o.wSat && counters == o.counters &&
               mbt == o.mbt && cost == o.cost && undefined == o.undefined && choices == o.choices;
    }
};

Snapshot snap(MODEL_GENERATOR &g, GINTERPRET &I) {
    Snapshot s;
    s.values = I.values;
    for (unsigned n = 0; n < g.rules.size(); ++n) {
        const MODEL_GENERATOR::RuleRecord &r = g.ruleAt(n);
        s.sat.push_back(uint8_t(r.satisfied));
        for (uint32_t c : {r.openHead, r.openPosBody, r.openNegBody, r.mbtHead, r.mbtPosBody, r.supportedHead})
            s.counters.push_back(c);
    }
    s.cSat = g.cSatisfied;
    s.cSat.insert(s.cSat.end(), g.settled.begin(), g.settled.end());
    s.wSat = g.wSatisfied;
    for (auto *v : {&g.potentialSupport, &g.cOpen, &g.wOpen, &g.source})
        s.counters.insert(s.counters.end(), v->begin(), v->end());
    s.mbt = I.mustBeTrueCount;
    s.cost = I.cost;
    for (unsigned a = g.firstUndefined(); a != g.endUndefined(); a = g.nextUndefined(a)) s.undefined.push_back(a);
    s.choices = g.choiceTrueAtoms.size();
    return s;
}

Program randomProgram(std::mt19937 &rng, unsigned atoms, unsigned nRules, bool disjunctive, bool withWeak) {
    auto name = [](unsigned i) { return "x" + std::to_string(i); };
    std::string text;
    auto pick = [&](unsigned k, std::vector<unsigned> &taken) {
        std::vector<unsigned> out;
        for (unsigned i = 0; i < k; ++i) {
            unsigned a = rng() % atoms;
            if (std::find(taken.begin(), taken.end(), a) == taken.end()) {
                taken.push_back(a);
                out.push_back(a);
            }
        }
        return out;
    };
    auto bodyText = [&](std::vector<unsigned> &taken, unsigned maxPos, unsigned maxNeg) {
        std::string b;
        for (unsigned a : pick(rng() % (maxPos + 1), taken)) b += (b.empty() ? "" : ", ") + name(a);
        for (unsigned a : pick(rng() % (maxNeg + 1), taken)) b += (b.empty() ? "" : ", ") + ("not " + name(a));
        return b;
    };
    for (unsigned r = 0; r < nRules; ++r) {
        std::vector<unsigned> taken;
        unsigned hs = disjunctive && rng() % 3 == 0 ? 2 : 1;
        std::string h;
        for (unsigned a : pick(hs, taken)) h += (h.empty() ? "" : " v ") + name(a);
        std::string b = bodyText(taken, 2, 2);
        text += h + (b.empty() ? "" : " :- " + b) + ". ";
    }
    for (unsigned c = rng() % 3; c-- > 0;) {
        std::vector<unsigned> taken;
        std::string b = bodyText(taken, 2, 1);
        if (!b.empty()) text += ":- " + b + ". ";
    }
    if (withWeak)
        for (unsigned w = rng() % 4; w-- > 0;) {
            std::vector<unsigned> taken;
            std::string b = bodyText(taken, 2, 1);
            if (!b.empty()) text += ":~ " + b + " = " + std::to_string(1 + rng() % 3) + "@" +
                                    std::to_string(1 + rng() % 2) + ". ";
        }
    Program p(text);
    for (unsigned i = 0; i < atoms; ++i) p.use(name(i));
    if (withWeak && p.levels == 0) p.levels = 1;
    return p;
}

}  // namespace

// A random walk of levels: each step closes the newest level or opens one
// on a random value of an undefined atom (a choice of a true atom when
// `choices`); a level that propagation finds dead is closed at once. Every
// close must give back exactly the state its level was opened on.
// `afterStep` sees the state after each step that opened a level.
template <class AfterStep>
void walkRandomLevels(Gen &t, const Program &p, std::mt19937 &rng, int steps, bool choices,
                      const std::string &where, AfterStep afterStep) {
    MODEL_GENERATOR &g = *t.g;
    t.I.recording = true;
    g.level = 1;
    std::vector<Snapshot> opened;
    auto close = [&](const std::string &at) {
        g.backtrackTo(t.I, g.level - 1, opened.back().choices);
        EXPECT_TRUE(snap(g, t.I) == opened.back()) << where << at;
        opened.pop_back();
    };
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
        const std::string at = " step " + std::to_string(step);
        if (!opened.empty() && rng() % 3 == 0) {
            close(at);
            continue;
        }
        std::vector<unsigned> undef;
        for (unsigned a : p.atoms)
            if (t.I.isUndefined(a)) undef.push_back(a);
        if (undef.empty()) continue;
        opened.push_back(snap(g, t.I));
        g.openLevel(t.I);
        unsigned a = undef[rng() % undef.size()];
        switch (rng() % 3) {
        case 0: g.Propagate_Derive_False(a, t.I); break;
        case 1: g.Propagate_Derive_MustBeTrue(a, t.I); break;
        default:
            g.Propagate_Derive_TrueFromUndefined(a, t.I);
            if (choices) {
                g.choiceTrueAtoms.push_back(a);
                g.assumedTrue->add(a);
            }
        }
        if (!g.Propagate(t.I)) close(at);  // a dead branch is closed at once
        afterStep(step);
    }
    while (!opened.empty()) close(" at the end");
    g.searchI = nullptr;
}

// Random nests of assumptions and propagations; closing each level must
// give back exactly the state it was opened on.
TEST(Undo, RandomAssumptionsRestoreEverything) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        Program p = randomProgram(rng, 8, 9, round % 2 == 1, round % 3 == 0);
        Gen t(p);
        if (!t.g->ComputeWellFounded(t.I)) continue;
        walkRandomLevels(t, p, rng, 40, true, "round " + std::to_string(round), [](int) {});
    }
}

// Random nests of levels over positive loops: at every computation the
// unfounded set kept up to date is the one of the whole component, and
// closing a level gives back what it was opened on.
TEST(Unfounded, RandomLevelsKeepTheComponentsUnfoundedSets) {
    std::mt19937 rng(8128);
    unsigned checks = 0, repairs = 0;
    for (int round = 0; round < 400 && !HasFailure(); ++round) {
        Program p(positiveLoops(rng));
        Gen t(p);
        MODEL_GENERATOR &g = *t.g;
        g.verifyUnfoundedSets = true;
        if (!g.ComputeWellFounded(t.I)) continue;
        walkRandomLevels(t, p, rng, 60, false, "round " + std::to_string(round), [&](int step) {
            EXPECT_EQ(g.gusMismatches, 0u) << "round " << round << " step " << step;
        });
        checks += g.gusChecks;
        repairs += g.gusRepairs;
    }
    EXPECT_GT(checks, 1500u);
    EXPECT_GT(repairs, 50u);
}

// The three-literal constraints with two open literals, counted for every
// literal at once from the true literals, are what each literal's own list
// gives: at random levels, over atoms decided at the root and above it.
TEST(Heuristic, TalliedTriplesAreTheScannedOnes) {
    std::mt19937 rng(4242);
    unsigned tallies = 0, counted = 0;
    for (int round = 0; round < 200 && !HasFailure(); ++round) {
        std::vector<std::string> pool = {"d"};
        std::string text = "d :- not e.\n";
        for (int i = 0; i < 6; ++i) {
            const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
            text += a + " v " + b + ".\n";
            pool.push_back(a);
            pool.push_back(b);
        }
        for (int c = 0; c < 14; ++c) {
            std::shuffle(pool.begin(), pool.end(), rng);
            text += ":- ";
            for (int k = 0; k < 3; ++k) text += std::string(k ? ", " : "") + (rng() % 3 == 0 ? "not " : "") + pool[k];
            text += ".\n";
        }
        Program p(text);
        Gen t(p);
        MODEL_GENERATOR &g = *t.g;
        if (!g.ComputeWellFounded(t.I)) continue;
        walkRandomLevels(t, p, rng, 30, false, "round " + std::to_string(round), [&](int step) {
            ASSERT_TRUE(g.tallyTwoOpenTriples(false)) << "round " << round;
            ++tallies;
            for (unsigned a : p.atoms)
                for (unsigned sign = 0; sign < 2 && t.I.isUndefined(a); ++sign) {
                    EXPECT_EQ(g.talliedTriples(a, sign), g.twoOpenTriples(a, sign))
                        << "round " << round << " step " << step << " atom " << a << " sign " << sign;
                    counted += g.twoOpenTriples(a, sign) != 0;
                }
        });
    }
    EXPECT_GT(tallies, 2000u);
    EXPECT_GT(counted, 2000u);
}

// The short constraints meet atoms that the facts already decided.
TEST(WellFounded, ShortConstraintsNeverOverwrite) {
    {
        Program p("a. :- a.");
        Gen t(p);
        EXPECT_FALSE(t.g->ComputeWellFounded(t.I));
        EXPECT_TRUE(isTrueValue(uint8_t(t.v("a"))));
    }
    {
        Program p("a. :- not a. b :- not c. c :- not b. :- not b, c.");
        Gen t(p);
        EXPECT_TRUE(t.g->ComputeWellFounded(t.I));
        EXPECT_TRUE(isTrueValue(uint8_t(t.v("a"))));
    }
}

// Whether a weak constraint with one open literal can be inferred from, as
// a threshold on its weight per level, agrees with the cost comparison
// itself: at every level, with costs and best costs on both sides of the
// weights, at saturation, without a bound, before and after the optimum.
TEST(WeakInference, ThresholdsAgreeWithTheCostComparison) {
    Program p("a v b. c v d. :~ a = 3@1. :~ b = 0@2. :~ c = 5@3. :~ d = 1@1. :~ a = 2@3.");
    const WEIGHT weights[] = {3000, 0, 5000, 1000, 2000};
    const unsigned levelsOf[] = {1, 2, 3, 1, 3};
    Gen t(p);
    MODEL_GENERATOR &g = *t.g;
    const WEIGHT picks[] = {0, 1, 999, 1000, 2000, 3000, 4000, 5000, 6000, COST::MAX_WEIGHT - 1000,
                            COST::MAX_WEIGHT - 1, COST::MAX_WEIGHT, COST::NO_BOUND};
    const size_t n = sizeof(picks) / sizeof(picks[0]);
    std::mt19937 rng(99);
    for (int round = 0; round < 20000; ++round) {
        COST cost(3);
        for (unsigned l = 0; l < 3; ++l) {
            // Mostly equal at a level, so that lower levels get to decide.
            const WEIGHT b = picks[rng() % n];
            g.bestCost[l] = b;
            cost[l] = rng() % 3 == 0 && b != COST::NO_BOUND ? b : picks[rng() % (n - 1)];
        }
        g.optimumFound = rng() % 2;
        g.computeWeakThresholds(cost);
        for (unsigned w = 0; w < 5; ++w)
            ASSERT_EQ(g.possibleInferenceFromWeakConstraint(w, cost), weights[w] >= g.weakThreshold[levelsOf[w]])
                << "round " << round << " weak constraint " << w;
    }
}
