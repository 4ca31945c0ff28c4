// The cost of an interpretation under the weak constraints: one weight per
// level (level n at position n-1), in thousandths. Sums are exact in 64 bits:
// a 32-bit level would make distinct large costs compare equal.
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <vector>

typedef uint64_t WEIGHT;

// A weak constraint's stored weight is 32 bits read as unsigned.
inline WEIGHT weightOf(int stored) { return uint32_t(stored); }

// Weights are stored in thousandths of the unit the program writes them in,
// whatever gives the value: a numeral, an equality or the grounder.
constexpr int64_t WEIGHT_UNIT = 1000;
// The largest weight a weight term holds, in thousandths.
constexpr int64_t MAX_STORED_WEIGHT = INT32_MAX;

class COST {
public:
    COST() = default;
    explicit COST(unsigned levels, WEIGHT value = 0) : weights(levels, value) {}

    unsigned levels() const { return unsigned(weights.size()); }
    WEIGHT operator[](unsigned i) const { return weights[i]; }
    WEIGHT &operator[](unsigned i) { return weights[i]; }
    // Adds a weight at a level (1-based); saturates instead of wrapping.
    void add(unsigned level, WEIGHT w) { weights[level - 1] = saturatedSum(weights[level - 1], w); }
    static WEIGHT saturatedSum(WEIGHT a, WEIGHT b) { return b > MAX_WEIGHT - a || a > MAX_WEIGHT ? MAX_WEIGHT : a + b; }
    void assign(const COST &o) {
        if (weights.empty()) return;
        weights = o.weights;
    }
    // Highest level first, unsigned; a cost of zero levels is never greater.
    bool operator>(const COST &o) const {
        for (unsigned i = levels(); i-- > 0;) {
            WEIGHT b = i < o.levels() ? o.weights[i] : 0;
            if (weights[i] != b) return weights[i] > b;
        }
        return false;
    }
    bool operator==(const COST &o) const { return weights == o.weights; }
    bool operator!=(const COST &o) const { return weights != o.weights; }

    // The largest weight a level can sum to; just below "no bound".
    static constexpr WEIGHT NO_BOUND = UINT64_MAX;
    static constexpr WEIGHT MAX_WEIGHT = NO_BOUND - 1;

    std::vector<WEIGHT> weights;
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
// A weight in thousandths, as the program writes it: 2, 0.5, 1.025.
void printWeight(std::ostream &out, WEIGHT w);
// Whether a printed cost has any level.
bool costHasLevels(const COST &c);
