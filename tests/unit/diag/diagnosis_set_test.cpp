// The set of printed diagnoses: sets of hypothesis indices, kept once each.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frontends/diag/diag.h"

namespace {

TEST(DiagnosisSet, EachSetIsNewOnce) {
    DIAGNOSIS_SET set;
    // The empty diagnosis, a prefix of a longer one and sets of one size.
    const std::vector<std::vector<uint32_t>> sets = {{}, {1}, {1, 2}, {2}, {0, 1, 2}, {2, 3}};
    for (const auto &s : sets) EXPECT_TRUE(set.insert(s));
    for (const auto &s : sets) EXPECT_FALSE(set.insert(s));
    EXPECT_EQ(set.size(), sets.size());
}

// The hypotheses of the bits of `mask`, in order.
std::vector<uint32_t> subset(uint32_t mask) {
    std::vector<uint32_t> s;
    for (uint32_t i = 0; mask >> i; ++i)
        if (mask & (1u << i)) s.push_back(i);
    return s;
}

TEST(DiagnosisSet, SetsStayFoundWhenTheTableGrows) {
    DIAGNOSIS_SET set;
    // Every subset of ten hypotheses, far more than the first table holds.
    const uint32_t all = 1u << 10;
    for (uint32_t mask = 0; mask < all; ++mask) EXPECT_TRUE(set.insert(subset(mask)));
    for (uint32_t mask = 0; mask < all; ++mask) EXPECT_FALSE(set.insert(subset(mask)));
    EXPECT_EQ(set.size(), size_t(all));
}

}  // namespace
