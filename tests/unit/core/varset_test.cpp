// The growing variable sets of the rewritings: numbers past one word stay
// apart from the low ones, and union and intersection work across sizes.
#include <gtest/gtest.h>

#include "core/varset.h"

TEST(VarSet, NumbersPastOneWordStayApart) {
    VARSET s;
    s.insert(64);
    EXPECT_TRUE(s.contains(64));
    EXPECT_FALSE(s.contains(0));
    EXPECT_FALSE(s.contains(200));  // beyond what the set holds: absent, no growth
    EXPECT_FALSE(s.empty());
    s.erase(64);
    s.erase(500);
    EXPECT_TRUE(s.empty());
}

TEST(VarSet, UnionAndIntersectionAcrossSizes) {
    VARSET small, large;
    small.insert(3);
    large.insert(130);
    EXPECT_FALSE(small.intersects(large));
    EXPECT_FALSE(large.intersects(small));

    VARSET a = large;
    a |= small;  // the smaller set into the larger one
    EXPECT_TRUE(a.contains(3) && a.contains(130));
    VARSET b = small;
    b |= large;  // the larger set into the smaller one
    EXPECT_TRUE(b.contains(3) && b.contains(130));
    EXPECT_FALSE(b.contains(66));
    EXPECT_TRUE(b.intersects(large));
    EXPECT_TRUE(small.intersects(b));
}
