// The cost of an interpretation under the weak constraints: one weight per
// level (level n at position n-1), in thousandths.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

class COST {
public:
    COST() = default;
    explicit COST(unsigned levels, uint32_t value = 0) : weights(levels, value) {}

    unsigned levels() const { return unsigned(weights.size()); }
    uint32_t operator[](unsigned i) const { return weights[i]; }
    uint32_t &operator[](unsigned i) { return weights[i]; }
    // Adds a weight at a level (1-based); saturates instead of wrapping.
    void add(unsigned level, uint64_t w) {
        uint64_t s = uint64_t(weights[level - 1]) + w;
        weights[level - 1] = s > MAX_WEIGHT ? MAX_WEIGHT : uint32_t(s);
    }
    void assign(const COST &o) {
        if (weights.empty()) return;
        weights = o.weights;
    }
    // Highest level first, unsigned; a cost of zero levels is never greater.
    bool operator>(const COST &o) const {
        for (unsigned i = levels(); i-- > 0;) {
            uint32_t b = i < o.levels() ? o.weights[i] : 0;
            if (weights[i] != b) return weights[i] > b;
        }
        return false;
    }
    bool operator==(const COST &o) const { return weights == o.weights; }
    bool operator!=(const COST &o) const { return weights != o.weights; }

    // The largest weight a level can sum to; just below "no bound".
    static constexpr uint32_t MAX_WEIGHT = 0xfffffffeu;
    static constexpr uint32_t NO_BOUND = 0xffffffffu;

    std::vector<uint32_t> weights;
};

// Levels far apart are kept dense: costs hold one entry per level in use, and
// `original` names the level each entry stands for. Printing shows every
// level from 1 to `printed`, the unused ones with weight 0.
struct COST_LEVELS {
    bool compressed = false;
    unsigned printed = 0;
    std::vector<unsigned> original;  // increasing
};
extern COST_LEVELS CostLevels;

// <[w:1],[w:2],...>, w in thousandths printed as integer part and three decimals.
void printCost(std::ostream &out, const COST &c);
// Whether a printed cost has any level.
bool costHasLevels(const COST &c);
