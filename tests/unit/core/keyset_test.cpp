#include "core/keyset.h"

#include <gtest/gtest.h>

#include <set>

// Against std::set through growth, a clearing that shrinks the table and
// one that keeps it, with keys that share their low bits.
TEST(KeySet, MatchesAnOrderedSetAcrossGrowthAndClearing) {
    KEYSET keys;
    for (unsigned held : {0u, 1u, 5000u, 3u, 70000u, 40u}) {
        std::set<uint64_t> expected;
        for (uint64_t i = 0; i < held; ++i) {
            uint64_t k = (i * 7919) << 20 | (i & 63);
            EXPECT_EQ(keys.insert(k), expected.insert(k).second);
            EXPECT_FALSE(keys.insert(k));
        }
        for (uint64_t i = 0; i < 2 * uint64_t(held) + 10; ++i) {
            uint64_t k = (i * 7919) << 20 | (i & 63);
            EXPECT_EQ(keys.contains(k), expected.count(k) == 1) << held << " " << i;
        }
        keys.clear();
        for (uint64_t k : expected) ASSERT_FALSE(keys.contains(k));
    }
}
