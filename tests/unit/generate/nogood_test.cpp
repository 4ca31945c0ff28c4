// The store of learnt nogoods on its own: watching against the values of an
// interpretation and their levels, the side trail, and what goes when.
#include <gtest/gtest.h>

#include <algorithm>

#include "generate/nogood.h"

namespace {

// An interpretation with a level per value, opened and closed like the search's.
struct Values {
    GINTERPRET I{16, 0};
    std::vector<int> levelOf = std::vector<int>(16, 0);
    std::vector<uint64_t> stamps{0, 1};
    uint64_t next = 2;
    int level = 1;
    NOGOOD_STORE store;

    Values() {
        I.recording = true;
        store.reset(16, 1000, [this](unsigned a) { return levelOf[a]; }, &stamps);
    }
    void set(unsigned a, TruthValue v) {
        I.assign(a, v);
        levelOf[a] = level;
    }
    void open() {
        I.pushMarkers();
        ++level;
        stamps.resize(size_t(level) + 1);
        stamps[size_t(level)] = next++;
    }
    void backtrack(int target) {
        while (level > target) {
            for (;;) {
                GINTERPRET::TRAIL_ENTRY e = I.trail.back();
                I.trail.pop_back();
                if (e.first < 0) break;
                I.values[unsigned(e.first)] = e.second;
            }
            I.costTrail.pop_back();
            --level;
        }
        store.backtrack(level, I.trail.size());
    }
    bool sync() { return store.sync(I, level); }
    std::vector<uint32_t> explain(uint32_t id, int &scope, bool &cost) {
        std::vector<uint32_t> atoms;
        store.explain(id, I, atoms, scope, cost);
        std::sort(atoms.begin(), atoms.end());
        return atoms;
    }
};

uint32_t T(unsigned a) { return NOGOOD_STORE::literal(a, false); }
uint32_t F(unsigned a) { return NOGOOD_STORE::literal(a, true); }

void add(Values &v, std::vector<uint32_t> lits, int scope = 0, bool cost = false) {
    v.store.add(lits.data(), lits.size(), scope, cost);
}

}  // namespace

// A nogood fails the level only once every literal holds, must-be-true
// counting as true; one short of that, the last literal's complement waits
// on the side trail, and a nogood holding through it fails as well.
TEST(Nogoods, HoldOnlyWhenEveryLiteralDoesAndChainThroughTheSideTrail) {
    Values v;
    add(v, {T(1), F(2), T(3)});
    add(v, {F(3), T(4)});  // with 3 false on the side: 4 must not be true
    v.set(1, MUST_BE_TRUE);
    EXPECT_TRUE(v.sync());
    EXPECT_FALSE(v.store.sideHolds(F(3)));
    v.open();
    v.set(2, FALSE);
    EXPECT_TRUE(v.sync());
    EXPECT_TRUE(v.store.sideHolds(F(3)));  // 1 and not 2: 3 is false
    EXPECT_TRUE(v.store.sideHolds(F(4)));  // and so 4 is false too
    EXPECT_TRUE(v.I.isUndefined(3));       // nothing reaches the values
    v.open();
    v.set(4, TRUE_FROM_UNDEFINED);
    EXPECT_FALSE(v.sync());
    int scope = 0;
    bool cost = false;
    // The side literal is replaced by the values that forced it.
    EXPECT_EQ(v.explain(v.store.conflict(), scope, cost), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_EQ(scope, 0);
    EXPECT_FALSE(cost);
}

// Side literals go with the level they were recorded at, but one that
// follows from values of lower levels is kept at the level gone back to.
TEST(Nogoods, SideLiteralsStayWhileWhatForcedThemStays) {
    Values v;
    add(v, {T(1), T(5)});
    add(v, {T(2), T(6)});
    v.set(1, TRUE_FROM_UNDEFINED);  // level 1
    v.open();
    v.set(2, TRUE_FROM_UNDEFINED);  // level 2
    v.open();
    v.set(7, FALSE);  // level 3
    EXPECT_TRUE(v.sync());  // both side literals are recorded only now, at level 3
    EXPECT_TRUE(v.store.sideHolds(F(5)));
    EXPECT_TRUE(v.store.sideHolds(F(6)));
    v.backtrack(2);
    EXPECT_TRUE(v.store.sideHolds(F(5)));
    EXPECT_TRUE(v.store.sideHolds(F(6)));
    v.backtrack(1);
    EXPECT_TRUE(v.store.sideHolds(F(5)));
    EXPECT_FALSE(v.store.sideHolds(F(6)));
    // Once 2 is true again the nogood watches it as before.
    v.open();
    v.set(2, MUST_BE_TRUE);
    EXPECT_TRUE(v.sync());
    EXPECT_TRUE(v.store.sideHolds(F(6)));
    v.set(6, MUST_BE_TRUE);
    EXPECT_FALSE(v.sync());
}

// A nogood that rests on every value up to a level holds only while that
// level's instance lives: a new instance of the same level does not revive it.
TEST(Nogoods, ScopedNogoodsDieWithTheirLevel) {
    Values v;
    v.open();  // level 2
    add(v, {T(3), F(4)}, 2);
    EXPECT_TRUE(v.sync());
    v.open();
    v.set(3, TRUE_FROM_UNDEFINED);
    v.set(4, FALSE);
    EXPECT_FALSE(v.sync());
    int scope = 0;
    bool cost = false;
    EXPECT_EQ(v.explain(v.store.conflict(), scope, cost), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(scope, 2);
    v.backtrack(1);
    v.open();  // level 2 again, a new instance
    v.set(3, TRUE_FROM_UNDEFINED);
    v.set(4, FALSE);
    EXPECT_TRUE(v.sync());
}

// When an answer of the best cost is accepted, nogoods that rest on the
// cost go, and so does every side literal that follows from them.
TEST(Nogoods, CostNogoodsAndTheirConsequencesGo) {
    Values v;
    add(v, {T(1), T(2)}, 0, true);
    add(v, {F(2), T(3)});
    add(v, {T(1), T(8)});
    v.set(1, TRUE_FROM_UNDEFINED);
    EXPECT_TRUE(v.sync());
    EXPECT_TRUE(v.store.sideHolds(F(2)));
    EXPECT_TRUE(v.store.sideHolds(F(3)));
    EXPECT_TRUE(v.store.sideHolds(F(8)));
    v.store.dropCostNogoods();
    EXPECT_FALSE(v.store.sideHolds(F(2)));
    EXPECT_FALSE(v.store.sideHolds(F(3)));
    EXPECT_TRUE(v.store.sideHolds(F(8)));
    v.open();
    v.set(2, TRUE_FROM_UNDEFINED);
    EXPECT_TRUE(v.sync());
    v.set(8, TRUE_FROM_UNDEFINED);
    EXPECT_FALSE(v.sync());
}

// Past its budget the store forgets the least active nogoods, never one
// that a side literal rests on, and what it keeps still works.
TEST(Nogoods, BudgetKeepsTheActiveAndTheLocked) {
    Values v;
    v.store.reset(16, 6, [&v](unsigned a) { return v.levelOf[a]; }, &v.stamps);
    add(v, {T(1), T(9)});  // locked below
    add(v, {T(10), T(11)});
    add(v, {T(12), T(13)});
    add(v, {T(14), T(15)});
    v.set(1, TRUE_FROM_UNDEFINED);
    EXPECT_TRUE(v.sync());
    EXPECT_TRUE(v.store.sideHolds(F(9)));
    add(v, {T(2), T(3)});
    EXPECT_TRUE(v.sync());  // over the budget: half of the unlocked go
    EXPECT_LT(v.store.live, 5u);
    EXPECT_GT(v.store.deleted, 0u);
    EXPECT_TRUE(v.store.sideHolds(F(9)));
    v.open();
    v.set(9, MUST_BE_TRUE);
    EXPECT_FALSE(v.sync());
    v.backtrack(1);
    v.open();
    v.set(2, TRUE_FROM_UNDEFINED);
    v.set(3, TRUE_FROM_UNDEFINED);
    EXPECT_FALSE(v.sync());  // the newest is kept
}
