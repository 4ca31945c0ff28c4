// What a look-ahead measures, and how two measured literals are ranked.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cost.h"

// The counts propagation makes while a look-ahead runs. They are kept as
// 32-bit patterns: propagation outside look-ahead keeps counting, and the
// ranking reads them as ints.
// Counter arithmetic wraps like 32-bit ints; a difference that combines
// with another is clamped to one first.
namespace counter_arithmetic {
inline int clampInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v); }
inline uint32_t wrap(int64_t v) { return uint32_t(uint64_t(v)); }
}  // namespace counter_arithmetic

struct HeuristicCounters {
    uint32_t mbtTrue = 0, mbtTrue2 = 0, mbtTrue3 = 0;
    uint32_t newMBT = 0, newMBT2 = 0, newMBT3 = 0;
    uint32_t satisfiedRules = 0, criticalSatisfied = 0, constrainedRules = 0;
    uint32_t derived = 0, nonHCFSupport = 0, nonHCFTrue = 0;
    // Present only with weak constraints.
    bool hasCosts = false;
    COST violatedCost, eliminatedCost;

    static constexpr unsigned INTS = 12;

    HeuristicCounters() = default;
    explicit HeuristicCounters(unsigned levels)
        : hasCosts(levels > 0), violatedCost(levels), eliminatedCost(levels) {}

    uint32_t &field(unsigned i) { return (&mbtTrue)[i]; }
    uint32_t fieldAt(unsigned i) const { return (&mbtTrue)[i]; }
    int get(unsigned i) const { return int((&mbtTrue)[i]); }
    void zero();
    // Copies without giving up the storage of the costs.
    void assignFrom(const HeuristicCounters &o);
    [[gnu::noinline]] void assignCosts(const HeuristicCounters &o);

    HeuristicCounters operator+(const HeuristicCounters &o) const;
    HeuristicCounters operator*(const HeuristicCounters &o) const;
    HeuristicCounters operator*(int k) const;
    HeuristicCounters plusOne() const;
};

struct HeuristicItem {
    unsigned atom = 0;
    bool negative = false;
    HeuristicCounters counters;
    bool hasComplement = false;
    HeuristicCounters complement;
};

class GreaterEqualHeuristic {
public:
    GreaterEqualHeuristic(const std::vector<unsigned> &sequence, const std::vector<unsigned> &combination)
        : heuristicSequence(sequence), combinationSequence(combination) {}

    // Positive when A is preferred, 0 when the index does not tell them apart.
    static int compareByIndex(unsigned index, const HeuristicCounters &A, const HeuristicCounters &B);
    int compareByIndex(unsigned index, unsigned mode, const HeuristicItem &A, const HeuristicItem &B) const;
    static int compareHardWired(const HeuristicCounters &A, const HeuristicCounters &B);

    static int CombineHeuristics(unsigned mode, int a, int b);
    HeuristicCounters CombineHeuristics(unsigned mode, const HeuristicItem &item) const;

    // The first non-zero comparison over the sequence (counters indices).
    int compareCounters(const HeuristicCounters &A, const HeuristicCounters &B) const;
    // The first non-zero comparison over the sequence: with complements by
    // the combined indices, else by the counters indices.
    int compareItems(const HeuristicItem &A, const HeuristicItem &B) const;

    // Whether compareItems (with or without complements) is, over records
    // without costs, the lexicographic comparison of one value per index of
    // the sequence: every index then compares a value of each item alone.
    // Indices 1, 3, 5 and 12 do not (and invalid ones must reach
    // compareByIndex to be reported).
    bool hasRankKeys() const;
    // Those values, heuristicSequence.size() of them, larger preferred.
    void rankKey(const HeuristicItem &X, int64_t *out) const;

    // Words of a key whose unsigned lexicographic order is compareItems'
    // over items of the same complement status whose records all have
    // `levels` cost levels; 0 when compareItems is no such order (indices
    // 1, 3, 5, 12, invalid ones, or more cost levels than are combined
    // level by level).
    size_t cacheKeyWords(unsigned levels) const;
    void cacheKey(const HeuristicItem &X, unsigned levels, uint64_t *out) const;
    // The words of the sequence's i-th index alone; how many.
    size_t cacheKeyPart(const HeuristicItem &X, unsigned levels, size_t i, uint64_t *out) const;
    // What that reads of the sequence's i-th index, decoded once for a
    // search rather than at each of its words. Most indices rank by one
    // counter or by the difference of two (KEY_FIELD, KEY_DIFF), or by the
    // costs: those are read straight from the records, alone or combined
    // with the complement's by the default combination, a sum.
    enum KeyForm : uint8_t { KEY_GENERAL, KEY_FIELD, KEY_DIFF, KEY_RATIO, KEY_COSTS };
    struct KeyStep {
        uint64_t flip;  // all ones for a negated index
        unsigned index, mode;  // reduced; its combination mode
        KeyForm form;
        uint8_t first, second;  // the counters' field numbers of KEY_FIELD / KEY_DIFF
    };
    KeyStep keyStep(size_t i) const;
    size_t cacheKeyPart(const HeuristicItem &X, unsigned levels, const KeyStep &step, uint64_t *out) const {
        // One counter or a difference of two, inline: most words of most keys.
        if ((step.form == KEY_FIELD || step.form == KEY_DIFF) && (!X.hasComplement || step.mode == 0)) {
            using namespace counter_arithmetic;
            const HeuristicCounters &P = X.counters, &Q = X.complement;
            const unsigned a = step.first, b = step.second;
            auto d = [a, b](const HeuristicCounters &C) { return int64_t(C.get(a)) - C.get(b); };
            int64_t v;
            if (step.form == KEY_FIELD)
                v = X.hasComplement ? int(P.fieldAt(a) + Q.fieldAt(a)) : P.get(a);
            else
                v = X.hasComplement ? int(wrap(int64_t(clampInt(d(P))) + clampInt(d(Q)))) : d(P);
            *out = (uint64_t(v) ^ (uint64_t(1) << 63)) ^ step.flip;
            return 1;
        }
        return otherKeyPart(X, levels, step, out);
    }

    const std::vector<unsigned> &heuristicSequence;
    const std::vector<unsigned> &combinationSequence;

private:
    size_t otherKeyPart(const HeuristicItem &X, unsigned levels, const KeyStep &step, uint64_t *out) const;
    // The costs (violated, or eliminated) of CombineHeuristics(m, X), as its
    // record arithmetic gives them, without building the record: `levels`
    // weights into out.
    void combinedCosts(unsigned m, const HeuristicItem &X, bool violated, unsigned levels, WEIGHT *out) const;
    // What a record or item is ranked by at a reduced index that compares one
    // value of each side: larger preferred. The comparisons, the rank keys and
    // whether the keys exist all follow these.
    static int64_t indexValue(unsigned index, const HeuristicCounters &X);
    int64_t indexValue(unsigned index, unsigned mode, const HeuristicItem &X) const;
};
