/*
 * Ranks look-ahead results by walking a sequence of numeric indices until one of them tells two
 * candidates apart. An index is first reduced to its base number and a negation flag, then
 * indexRule decides whether it compares one value of each side, the costs, or a fixed chain of
 * criteria. When both items carry a complement, the two records of each item are merged under the
 * combination mode at the same position of the sequence, if possible without building the merged
 * record. The same values can also be written as keys of unsigned words, so that plain word
 * comparison gives the order of compareItems. Comparisons and keys share indexRule and the value
 * functions, and must keep doing so to agree.
 */
#include "generate/heuristic.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iostream>

#include "core/exit.h"

using namespace counter_arithmetic;

namespace {

// The product is capped at MAX_WEIGHT, both when the multiplication overflows and when it fits but
// exceeds the cap, so a huge cost never wraps round to a small one.
WEIGHT satMul(WEIGHT a, WEIGHT b) {
    WEIGHT p;
    return __builtin_mul_overflow(a, b, &p) || p > COST::MAX_WEIGHT ? COST::MAX_WEIGHT : p;
}

// Both counts are read as ints and subtracted in 64 bits, so the difference cannot overflow:
// mbtTrue 3 with newMBT 5 gives -2.
int64_t D0(const HeuristicCounters &x) { return int64_t(int(x.mbtTrue)) - int(x.newMBT); }
int64_t D2(const HeuristicCounters &x) { return int64_t(int(x.mbtTrue2)) - int(x.newMBT2); }
int64_t D3(const HeuristicCounters &x) { return int64_t(int(x.mbtTrue3)) - int(x.newMBT3); }
int64_t diff(uint32_t a, uint32_t b) { return int64_t(int(a)) - int(b); }
// Scaling by 1000 before the integer division keeps three decimal digits of the ratio, and the
// added one avoids a zero divisor when nonHCFTrue is 0. Support 3 with nonHCFTrue 1 gives 3000 / 2
// = 1500.
int64_t ratio37(const HeuristicCounters &x) { return int64_t(int(x.nonHCFSupport)) * 1000 / (int64_t(int(x.nonHCFTrue)) + 1); }

// 1 when A's cost is lower, -1 when higher, 0 when equal or missing.
int lowerCost(const COST &a, const COST &b, bool present) {
    if (!present) return 0;
    if (b > a) return 1;
    if (a > b) return -1;
    return 0;
}

// Output pending on cout is flushed first so that it appears before the error. Both compareByIndex
// functions rely on this call not returning, since their result is still unset in that branch.
[[noreturn]] void invalidIndex(unsigned index) {
    std::cout.flush();
    std::cerr << index << ": Invalid heuristic comparison index." << std::endl;
    SafeExit(1);
}

// Strips the negating thousands; whether the result is to be negated.
bool reduceIndex(unsigned &index) {
    // Only an odd number of thousands negates: 1009 becomes 9 with negation, 2009 becomes 9
    // without. The caller's index is changed in place, so it must not be used afterwards as the
    // original number.
    bool negate = (index / 1000) % 2 != 0;
    if (index >= 1000) index %= 1000;
    return negate;
}

// How a (reduced) index compares two records.
enum IndexRule {
    BY_VALUE,         // by one value of each record (indexValue)
    BY_VALUE_OR_TIE,  // the same, but a tie when exactly one of the two has mbtTrue 0
    BY_COSTS,         // by the costs; a tie without them
    HARD_WIRED,       // compareHardWired
    INVALID_INDEX
};

// Expects an index that reduceIndex has already handled. An index added here as BY_VALUE also
// needs a case in indexValue for records and in combinedIndexValue for items, otherwise their
// assertions fire.
IndexRule indexRule(unsigned index) {
    switch (index) {
    case 0: case 2: case 4: case 6: case 9: case 10: case 11: case 13: case 14: case 15: case 16: case 21: case 29:
    case 30: case 31: case 33: case 34: case 37: return BY_VALUE;
    case 1: case 3: case 5: return BY_VALUE_OR_TIE;
    case 7: case 8: return BY_COSTS;
    case 12: return HARD_WIRED;
    default: return INVALID_INDEX;
    }
}

// The index whose value a tie-ruled index compares.
unsigned untied(unsigned index) { return index - 1; }

}  // namespace

// hasCosts and the number of levels stay as they are, so a zeroed record can still be combined
// with, or compared to, the others of its search.
void HeuristicCounters::zero() {
    for (unsigned i = 0; i < INTS; ++i) field(i) = 0;
    if (hasCosts) {
        std::fill(violatedCost.weights.begin(), violatedCost.weights.end(), 0u);
        std::fill(eliminatedCost.weights.begin(), eliminatedCost.weights.end(), 0u);
    }
}

namespace {
// Costs of one search all have as many levels: copied in place (inline,
// as a look-ahead copies two at each of its results).
[[gnu::always_inline]] inline void copyWeights(std::vector<WEIGHT> &to, const std::vector<WEIGHT> &from) {
    const size_t n = from.size();
    // A different size occurs when the target was never given levels; assign then sizes it, and
    // later copies take the plain loop without allocating.
    if (to.size() != n) [[unlikely]] {
        to.assign(from.begin(), from.end());
        return;
    }
    WEIGHT *t = to.data();
    const WEIGHT *f = from.data();
    for (size_t i = 0; i < n; ++i) t[i] = f[i];
}
}  // namespace

// The counts lie side by side: copied as one block, not a word at a time.
static_assert(offsetof(HeuristicCounters, nonHCFTrue) ==
                  offsetof(HeuristicCounters, mbtTrue) + (HeuristicCounters::INTS - 1) * sizeof(uint32_t),
              "the counts are one block");

void HeuristicCounters::assignFrom(const HeuristicCounters &o) {
    std::memcpy(&mbtTrue, &o.mbtTrue, INTS * sizeof(uint32_t));
    // The shortcut needs all weight vectors empty as well as both flags off. If either side still
    // had costs, returning here would leave stale weights or a stale flag in the target.
    if (!hasCosts && !o.hasCosts && violatedCost.weights.empty() && o.violatedCost.weights.empty() &&
        eliminatedCost.weights.empty() && o.eliminatedCost.weights.empty())
        return;
    assignCosts(o);
}

// Apart, so that the counts alone are copied without its set-up.
void HeuristicCounters::assignCosts(const HeuristicCounters &o) {
    hasCosts = o.hasCosts;
    copyWeights(violatedCost.weights, o.violatedCost.weights);
    copyWeights(eliminatedCost.weights, o.eliminatedCost.weights);
}

// The result starts as a copy of the left operand, which therefore also supplies its costs when
// the right one has none, and its weights at levels the right one lacks. Counts are added in 64
// bits and cut to 32, so INT_MAX plus 1 reads back as INT_MIN, whereas costs saturate.
HeuristicCounters HeuristicCounters::operator+(const HeuristicCounters &o) const {
    HeuristicCounters r(*this);
    for (unsigned i = 0; i < INTS; ++i) r.field(i) = wrap(int64_t(get(i)) + o.get(i));
    if (hasCosts && o.hasCosts)
        for (unsigned l = 0; l < r.violatedCost.levels() && l < o.violatedCost.levels(); ++l) {
            r.violatedCost[l] = COST::saturatedSum(violatedCost[l], o.violatedCost[l]);
            r.eliminatedCost[l] = COST::saturatedSum(eliminatedCost[l], o.eliminatedCost[l]);
        }
    return r;
}

// Counts multiply as signed ints in 64 bits, where the product of two ints fits, before being cut
// to 32. Costs multiply level by level with a cap, under the same conditions as in the sum.
HeuristicCounters HeuristicCounters::operator*(const HeuristicCounters &o) const {
    HeuristicCounters r(*this);
    for (unsigned i = 0; i < INTS; ++i) r.field(i) = wrap(int64_t(get(i)) * o.get(i));
    if (hasCosts && o.hasCosts)
        for (unsigned l = 0; l < r.violatedCost.levels() && l < o.violatedCost.levels(); ++l) {
            r.violatedCost[l] = satMul(violatedCost[l], o.violatedCost[l]);
            r.eliminatedCost[l] = satMul(eliminatedCost[l], o.eliminatedCost[l]);
        }
    return r;
}

HeuristicCounters HeuristicCounters::operator*(int k) const {
    HeuristicCounters r(*this);
    for (unsigned i = 0; i < INTS; ++i) r.field(i) = wrap(int64_t(get(i)) * k);
    // A negative factor applies to the counts alone: the weights are unsigned, so they stay as
    // copied.
    if (hasCosts && k >= 0)
        for (unsigned l = 0; l < r.violatedCost.levels(); ++l) {
            r.violatedCost[l] = satMul(violatedCost[l], uint64_t(k));
            r.eliminatedCost[l] = satMul(eliminatedCost[l], uint64_t(k));
        }
    return r;
}

// The costs are not incremented. This is why mode 3 gives the plain product of the costs, as mode
// 1 does.
HeuristicCounters HeuristicCounters::plusOne() const {
    HeuristicCounters r(*this);
    for (unsigned i = 0; i < INTS; ++i) r.field(i) = wrap(int64_t(get(i)) + 1);
    return r;
}

// The criteria are tried in order and the first difference decides. Clamping keeps the sign of a
// nonzero difference, so a decision never turns into a tie. Two equal records yield 1 whichever
// comes first, so the result is never 0 and no index after this one in a sequence is reached.
int GreaterEqualHeuristic::compareHardWired(const HeuristicCounters &A, const HeuristicCounters &B) {
    int64_t d;
    if ((d = D0(A) - D0(B))) return clampInt(d);
    if ((d = D2(A) - D2(B))) return clampInt(d);
    if ((d = D3(A) - D3(B))) return clampInt(d);
    if ((d = diff(A.criticalSatisfied, B.criticalSatisfied))) return clampInt(d);
    if (A.hasCosts && B.hasCosts) {
        if (int c = lowerCost(A.violatedCost, B.violatedCost, true)) return c;
        // The sign is turned because a higher eliminated cost is the better one, unlike the
        // violated cost just before.
        if (int c = -lowerCost(A.eliminatedCost, B.eliminatedCost, true)) return c;
    }
    if ((d = diff(A.mbtTrue, B.mbtTrue))) return clampInt(d);
    if ((d = diff(A.mbtTrue2, B.mbtTrue2))) return clampInt(d);
    if ((d = diff(A.mbtTrue3, B.mbtTrue3))) return clampInt(d);
    return 1;
}

int64_t GreaterEqualHeuristic::indexValue(unsigned index, const HeuristicCounters &X) {
    switch (index) {
    case 0: return D0(X);
    case 2: return D2(X);
    case 4: return D3(X);
    case 6: return int(X.satisfiedRules);
    case 9: return int(X.mbtTrue);
    case 10: return int(X.mbtTrue2);
    case 11: return int(X.mbtTrue3);
    // A record without any mbtTrue scores -1 and every other record 0, so the index prefers having
    // some but does not care how many.
    case 13: return -int64_t(X.mbtTrue == 0);
    case 14: return -D0(X) - 2 * D2(X) - D3(X);
    case 15: return int(X.criticalSatisfied);
    case 16: return diff(X.criticalSatisfied, X.constrainedRules);
    case 21: return int(X.derived);
    case 29: return D0(X) - 24 * D2(X) - 4 * D3(X);
    case 30: return D0(X) - 8 * D2(X) - 2 * D3(X);
    case 31: return D0(X) - 3 * D2(X) - D3(X);
    case 33: return 4 * D0(X) - 5 * D2(X) - 2 * D3(X);
    case 34: return 9 * D0(X) - 7 * D2(X) - 3 * D3(X);
    case 37: return ratio37(X);
    default: assert(false && "index without a value"); return 0;
    }
}

// The difference is taken in 64 bits and clamped, which preserves its sign. With index 1009,
// mbtTrue 5 against 3 gives 2, negated to -2, so the second record wins.
int GreaterEqualHeuristic::compareByIndex(unsigned index, const HeuristicCounters &A, const HeuristicCounters &B) {
    bool negate = reduceIndex(index);
    int64_t r;
    switch (indexRule(index)) {
    case BY_VALUE: r = indexValue(index, A) - indexValue(index, B); break;
    case BY_VALUE_OR_TIE:
        r = (A.mbtTrue == 0) != (B.mbtTrue == 0) ? 0 : indexValue(untied(index), A) - indexValue(untied(index), B);
        break;
    case BY_COSTS:
        r = index == 7 ? lowerCost(A.violatedCost, B.violatedCost, A.hasCosts && B.hasCosts)
                       : -lowerCost(A.eliminatedCost, B.eliminatedCost, A.hasCosts && B.hasCosts);
        break;
    case HARD_WIRED: r = compareHardWired(A, B); break;
    default: invalidIndex(index);
    }
    int v = clampInt(r);
    // Negating INT_MIN would overflow an int, so that one value maps to INT_MAX.
    return negate ? (v == INT_MIN ? INT_MAX : -v) : v;
}

// Combines two plain values, where larger is better, into one. Mode 5 takes the smaller and mode 6
// the larger. Mode 7 turns 2 and 5 into 2 + 14 = 16, and mode 8 into 15 + 8 = 23. An unknown mode
// gives 0, so all items tie on it.
int GreaterEqualHeuristic::CombineHeuristics(unsigned mode, int a, int b) {
    int64_t x = a, y = b, r;
    switch (mode) {
    case 0: r = x + y; break;
    case 1: r = x * y; break;
    case 2: {
        // 1024 x y leaves 64 bits for large counts: taken modulo 2^64, which
        // keeps the low 32 bits the result is cut to.
        int64_t p = int64_t(uint64_t(1024) * uint64_t(x) * uint64_t(y));
        // The product must not reward two negative values or hurt a mixed pair with a sum of at
        // least 0. So 3 and 2 give 5 + 6144 = 6149, 3 and -1 give 2 + 3072 = 3074, and -3 with 1
        // gives just -2.
        if (x >= 0 && y >= 0)
            r = int64_t(uint64_t(x + y) + uint64_t(p));
        else if (x + y < 0)
            r = x + y;
        else
            r = int64_t(uint64_t(x + y) - uint64_t(p));
        break;
    }
    case 3: r = (x + 1) * (y + 1); break;
    case 4: r = 2 * x + y; break;
    case 5: r = x < y ? x : y; break;
    case 6: r = x > y ? x : y; break;
    case 7: r = (x < y ? x : y) + 2 * (x + y); break;
    case 8: r = 3 * (x > y ? x : y) + 4 * (x < y ? x : y); break;
    default: return 0;
    }
    return int(wrap(r));
}

// The comparison is lexicographic: a later index matters only when all earlier ones tie. An empty
// sequence makes all records equal.
int GreaterEqualHeuristic::compareCounters(const HeuristicCounters &A, const HeuristicCounters &B) const {
    for (unsigned index : heuristicSequence)
        if (int c = compareByIndex(index, A, B)) return c;
    return 0;
}

// Modes 0 to 4 work on each count and cost separately. Modes 5 to 8 first rank the two records as
// wholes with compareCounters, so their fields are never mixed by separate minima.
HeuristicCounters GreaterEqualHeuristic::CombineHeuristics(unsigned mode, const HeuristicItem &item) const {
    const HeuristicCounters &P = item.counters, &Q = item.complement;
    switch (mode) {
    case 0: return P + Q;
    case 1: return P * Q;
    case 2: return (P * Q) * 1024 + P + Q;
    case 3: return P.plusOne() * Q.plusOne();
    case 4: return P * 2 + Q;
    case 5: {
        // A positive c means the complement ranks higher, so the other record is returned as the
        // worse one. On a tie mode 5 returns P and mode 6 returns Q; combinedCosts has to break
        // ties the same way.
        int c = compareCounters(Q, P);
        return c > 0 ? P : (c < 0 ? Q : P);
    }
    case 6: {
        int c = compareCounters(Q, P);
        return c > 0 ? Q : (c < 0 ? P : Q);
    }
    case 7:
    case 8: {
        int c = compareCounters(Q, P);
        // Adding the worse record once more matches the formulas for plain values: with k = 3,
        // three times both plus the worse is three times the better plus four times the worse.
        const HeuristicCounters &worse = c < 0 ? Q : P;
        int k = mode == 7 ? 2 : 3;
        return P * k + Q * k + worse;
    }
    default: {
        HeuristicCounters r(P);
        // Copying P before zeroing keeps its cost levels, so an unknown mode yields a zero record
        // of the usual shape.
        r.zero();
        return r;
    }
    }
}

namespace {

// One field of the record CombineHeuristics(m, X) builds, for the modes that
// combine field by field; the same 32-bit wrapping as the record arithmetic.
bool fieldByField(unsigned m, uint32_t HeuristicCounters::*f, const HeuristicItem &X, uint32_t &out) {
    uint32_t p = X.counters.*f, q = X.complement.*f;
    switch (m) {
    case 0: out = p + q; return true;
    case 1: out = p * q; return true;
    case 2: out = p * q * 1024u + p + q; return true;
    case 3: out = (p + 1) * (q + 1); return true;
    case 4: out = 2 * p + q; return true;
    default: return false;  // the record is one of P and Q, chosen as a whole
    }
}

bool anyCosts(const HeuristicItem &A, const HeuristicItem &B) {
    return A.counters.hasCosts || A.complement.hasCosts || B.counters.hasCosts || B.complement.hasCosts;
}

// Combined costs of up to this many levels are compared without building
// the combined records.
constexpr unsigned MAX_FAST_LEVELS = 32;

// Every record of both items has costs of the same levels (as every record
// of one search has): their combined costs follow level by level.
bool sameCosts(const HeuristicItem &A, const HeuristicItem &B) {
    const unsigned n = A.counters.violatedCost.levels();
    for (const HeuristicCounters *x : {&A.counters, &A.complement, &B.counters, &B.complement})
        if (!x->hasCosts || x->violatedCost.levels() != n || x->eliminatedCost.levels() != n) return false;
    return true;
}

// The comparison of two costs from the highest level down, unsigned, as COST's.
int compareCosts(const WEIGHT *a, const WEIGHT *b, unsigned levels) {
    for (unsigned i = levels; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

// One field of CombineHeuristics(m, X), without building the record where the
// mode allows.
uint32_t combinedField(const GreaterEqualHeuristic &h, unsigned m, uint32_t HeuristicCounters::*f,
                       const HeuristicItem &X) {
    uint32_t v;
    return fieldByField(m, f, X, v) ? v : h.CombineHeuristics(m, X).*f;
}

}  // namespace

namespace {

// The value of a reduced index for an item with its complement, given how
// two ints combine and what a field of the combined record is.
template <class Combine, class Field>
int64_t combinedIndexValue(unsigned index, const HeuristicItem &X, Combine combine, Field field) {
    auto E = [&](int64_t (*D)(const HeuristicCounters &)) -> int64_t {
        return combine(clampInt(D(X.counters)), clampInt(D(X.complement)));
    };
    // Each difference is combined before its weight is applied, so the weights never enter the
    // combination itself.
    auto g = [&E](int64_t k0, int64_t k2, int64_t k3) { return k0 * E(D0) + k2 * E(D2) + k3 * E(D3); };
    switch (index) {
    case 0: return E(D0);
    case 2: return E(D2);
    case 4: return E(D3);
    case 6: return field(&HeuristicCounters::satisfiedRules);
    case 9: return field(&HeuristicCounters::mbtTrue);
    case 10: return field(&HeuristicCounters::mbtTrue2);
    case 11: return field(&HeuristicCounters::mbtTrue3);
    // The test is on the combined count, so it depends on the mode: a product is zero as soon as
    // one side is, while a sum of two small counts is zero only when both are.
    case 13: return -int64_t(field(&HeuristicCounters::mbtTrue) == 0);
    case 14: return g(1, 2, 1);
    case 15: return field(&HeuristicCounters::criticalSatisfied);
    case 16:
        return combine(clampInt(diff(X.counters.criticalSatisfied, X.counters.constrainedRules)),
                       clampInt(diff(X.complement.criticalSatisfied, X.complement.constrainedRules)));
    case 21: return field(&HeuristicCounters::derived);
    case 29: return g(1, 24, 4);
    case 30: return g(1, 8, 2);
    case 31: return g(1, 3, 1);
    case 33: return g(4, 5, 2);
    case 34: return g(9, 7, 3);
    case 37: return combine(clampInt(ratio37(X.counters)), clampInt(ratio37(X.complement)));
    default: assert(false && "index without a value"); return 0;
    }
}

}  // namespace

// The short branch must give exactly what mode 0 gives in the general one, including the wrap to
// 32 bits and the reading of fields as ints.
int64_t GreaterEqualHeuristic::indexValue(unsigned index, unsigned m, const HeuristicItem &X) const {
    // The default mode, a sum, inlined: it is what most rankings run.
    if (m == 0)
        return combinedIndexValue(
            index, X, [](int a, int b) -> int64_t { return int(wrap(int64_t(a) + b)); },
            [&X](uint32_t HeuristicCounters::*f) -> int64_t { return int(X.counters.*f + X.complement.*f); });
    return combinedIndexValue(
        index, X, [m](int a, int b) -> int64_t { return CombineHeuristics(m, a, b); },
        [&](uint32_t HeuristicCounters::*f) -> int64_t { return int(combinedField(*this, m, f, X)); });
}

void GreaterEqualHeuristic::combinedCosts(unsigned m, const HeuristicItem &X, bool violated, unsigned levels,
                                          WEIGHT *out) const {
    const HeuristicCounters &P = X.counters, &Q = X.complement;
    const COST &p = violated ? P.violatedCost : P.eliminatedCost, &q = violated ? Q.violatedCost : Q.eliminatedCost;
    auto sum = COST::saturatedSum;
    int c = 0;
    // The worse record is chosen once for all levels, from the whole ranking and not from the
    // costs at each level. Other modes do not need the choice and skip its price.
    if (m >= 5 && m <= 8) c = compareCounters(Q, P);
    for (unsigned l = 0; l < levels; ++l) {
        const WEIGHT x = p[l], y = q[l];
        switch (m) {
        case 0: out[l] = sum(x, y); break;
        case 1: case 3: out[l] = satMul(x, y); break;
        // The saturating steps follow the order of the record formula, product, factor 1024, then
        // P and Q, so that a cap takes effect at the same point.
        case 2: out[l] = sum(sum(satMul(satMul(x, y), 1024), x), y); break;
        case 4: out[l] = sum(satMul(x, 2), y); break;
        case 5: out[l] = c < 0 ? y : x; break;
        case 6: out[l] = c < 0 ? x : y; break;
        case 7: case 8: {
            const WEIGHT k = m == 7 ? 2 : 3;
            out[l] = sum(sum(satMul(x, k), satMul(y, k)), c < 0 ? y : x);
            break;
        }
        default: out[l] = 0; break;
        }
    }
}

// Merges each item with its complement under mode m, then compares at one index. The negation is
// applied once, at the end, to whatever the chosen rule produced.
int GreaterEqualHeuristic::compareByIndex(unsigned index, unsigned m, const HeuristicItem &A,
                                          const HeuristicItem &B) const {
    bool negate = reduceIndex(index);
    int64_t r;
    switch (indexRule(index)) {
    case BY_VALUE: r = indexValue(index, m, A) - indexValue(index, m, B); break;
    case BY_VALUE_OR_TIE: {
        // Whether an item counts as having no mbtTrue is judged on its combined count, not on
        // either record alone.
        bool noneA = combinedField(*this, m, &HeuristicCounters::mbtTrue, A) == 0;
        bool noneB = combinedField(*this, m, &HeuristicCounters::mbtTrue, B) == 0;
        r = noneA != noneB ? 0 : indexValue(untied(index), m, A) - indexValue(untied(index), m, B);
        break;
    }
    case BY_COSTS:
        // Combined records have costs only where the measured ones do.
        if (!anyCosts(A, B)) {
            // Without costs in any of the four records this index cannot tell the items apart, and
            // the sequence goes on to the next one.
            r = 0;
        } else if (sameCosts(A, B) && A.counters.violatedCost.levels() <= MAX_FAST_LEVELS) {
            const unsigned n = A.counters.violatedCost.levels();
            WEIGHT a[MAX_FAST_LEVELS], b[MAX_FAST_LEVELS];
            combinedCosts(m, A, index == 7, n, a);
            combinedCosts(m, B, index == 7, n, b);
            // Index 7 prefers the lower violated cost, 8 the higher eliminated one.
            const int c = compareCosts(a, b, n);
            r = index == 7 ? -c : c;
        } else {
            // The index is already reduced here, so the inner call compares the built records
            // without negating, and the result is not negated twice.
            r = compareByIndex(index, CombineHeuristics(m, A), CombineHeuristics(m, B));
        }
        break;
    case HARD_WIRED: r = compareByIndex(index, CombineHeuristics(m, A), CombineHeuristics(m, B)); break;
    default: invalidIndex(index);
    }
    int v = clampInt(r);
    return negate ? (v == INT_MIN ? INT_MAX : -v) : v;
}

// Complements are used only if both items have one; otherwise both are ignored, so that like is
// compared with like.
int GreaterEqualHeuristic::compareItems(const HeuristicItem &A, const HeuristicItem &B) const {
    bool complements = A.hasComplement && B.hasComplement;
    for (size_t i = 0; i < heuristicSequence.size(); ++i) {
        unsigned index = heuristicSequence[i];
        int c;
        if (complements) {
            // A combination sequence shorter than the heuristic sequence is allowed: missing
            // positions use mode 0, the sum. The key functions apply the same default.
            unsigned mode = i < combinationSequence.size() ? combinationSequence[i] : 0;
            c = compareByIndex(index, mode, A, B);
        } else {
            c = compareByIndex(index, A.counters, B.counters);
        }
        if (c) return c;
    }
    return 0;
}

// Tie-ruled indices have no key because their ties do not carry over. Under index 1, take A with
// mbtTrue 0 and newMBT 0, B with 1 and 5, C with 0 and 1: A ties with B and B with C, yet A beats
// C.
bool GreaterEqualHeuristic::hasRankKeys() const {
    for (unsigned index : heuristicSequence) {
        reduceIndex(index);
        IndexRule rule = indexRule(index);
        if (rule != BY_VALUE && rule != BY_COSTS) return false;
    }
    return true;
}

// Needs room for one value per index and a sequence that hasRankKeys accepts. The values are not
// clamped, which is harmless since only their order counts.
void GreaterEqualHeuristic::rankKey(const HeuristicItem &X, int64_t *out) const {
    for (size_t i = 0; i < heuristicSequence.size(); ++i) {
        unsigned index = heuristicSequence[i];
        bool negate = reduceIndex(index);
        unsigned m = i < combinationSequence.size() ? combinationSequence[i] : 0;
        int64_t v = 0;  // the cost indices: records without costs tie
        if (indexRule(index) == BY_VALUE) v = X.hasComplement ? indexValue(index, m, X) : indexValue(index, X.counters);
        out[i] = negate ? -v : v;
    }
}

// A value index takes one word and a cost index one per level: the sequence 9, 7, 1000 with 3
// levels needs 1 + 3 + 1 = 5 words. Too many levels give 0 even if no index uses costs.
size_t GreaterEqualHeuristic::cacheKeyWords(unsigned levels) const {
    if (levels > MAX_FAST_LEVELS) return 0;
    size_t n = 0;
    for (unsigned index : heuristicSequence) {
        reduceIndex(index);
        switch (indexRule(index)) {
        case BY_VALUE: ++n; break;
        case BY_COSTS: n += levels; break;
        default: return 0;
        }
    }
    return n;
}

// Turns position i, which must lie within the sequence, into what the key writers need. Indices
// with no case of their own stay KEY_GENERAL and go through indexValue.
GreaterEqualHeuristic::KeyStep GreaterEqualHeuristic::keyStep(size_t i) const {
    unsigned index = heuristicSequence[i];
    const uint64_t flip = reduceIndex(index) ? ~uint64_t(0) : 0;
    const unsigned m = i < combinationSequence.size() ? combinationSequence[i] : 0;
    KeyStep step{flip, index, m, KEY_GENERAL, 0, 0};
    using H = HeuristicCounters;
    auto form = [&step](KeyForm k, uint32_t H::*a, uint32_t H::*b = nullptr) {
        static const H base;
        // A field's number is its distance from mbtTrue in the block of counts, as get and fieldAt
        // expect. Index 0 thus becomes fields 0 and 3, and index 16 fields 7 and 8.
        auto number = [](uint32_t H::*f) { return uint8_t(&(base.*f) - &base.mbtTrue); };
        step.form = k;
        step.first = number(a);
        step.second = b ? number(b) : step.first;
    };
    switch (index) {
    case 0: form(KEY_DIFF, &H::mbtTrue, &H::newMBT); break;
    case 2: form(KEY_DIFF, &H::mbtTrue2, &H::newMBT2); break;
    case 4: form(KEY_DIFF, &H::mbtTrue3, &H::newMBT3); break;
    case 16: form(KEY_DIFF, &H::criticalSatisfied, &H::constrainedRules); break;
    case 6: form(KEY_FIELD, &H::satisfiedRules); break;
    case 9: form(KEY_FIELD, &H::mbtTrue); break;
    case 10: form(KEY_FIELD, &H::mbtTrue2); break;
    case 11: form(KEY_FIELD, &H::mbtTrue3); break;
    case 15: form(KEY_FIELD, &H::criticalSatisfied); break;
    case 21: form(KEY_FIELD, &H::derived); break;
    case 37: step.form = KEY_RATIO; break;
    default: break;
    }
    // With a key every index ranks by one value or by the costs.
    if (indexRule(index) == BY_COSTS) step.form = KEY_COSTS;
    return step;
}

size_t GreaterEqualHeuristic::cacheKeyPart(const HeuristicItem &X, unsigned levels, size_t i, uint64_t *out) const {
    return cacheKeyPart(X, levels, keyStep(i), out);
}

// The steps cacheKeyPart does not take inline.
size_t GreaterEqualHeuristic::otherKeyPart(const HeuristicItem &X, unsigned levels, const KeyStep &step,
                                           uint64_t *out) const {
    // Signed values map to unsigned ones in order; a complemented word
    // reverses the order, for negated indices and for lower costs preferred.
    constexpr uint64_t SIGN = uint64_t(1) << 63;
    const unsigned index = step.index, m = step.mode;
    const uint64_t flip = step.flip;
    const HeuristicCounters &P = X.counters, &Q = X.complement;
    const bool both = X.hasComplement;
    // The ratio and the costs straight from the records where the
    // combination is the default one, a sum (or there is no complement).
    if (step.form == KEY_RATIO && (!both || m == 0)) {
        const int64_t p = ratio37(P);
        // With a complement both ratios are clamped and their sum wrapped, just as indexValue does
        // in mode 0; a lone ratio stays unclamped. Any deviation would let keys and comparisons
        // disagree.
        const int64_t v = both ? int(wrap(int64_t(clampInt(p)) + clampInt(ratio37(Q)))) : p;
        *out = (uint64_t(v) ^ SIGN) ^ flip;
        return 1;
    }
    if (step.form != KEY_COSTS) {
        // Field and difference steps also arrive here when a complement is combined by a mode
        // other than the sum. Flipping the top bit puts -1 just below 0 as unsigned words, where
        // the raw bits of -1 would be the largest value.
        const int64_t v = both ? indexValue(index, m, X) : indexValue(index, P);
        *out = (uint64_t(v) ^ SIGN) ^ flip;
        return 1;
    }
    assert(indexRule(index) == BY_COSTS && levels <= MAX_FAST_LEVELS);
    const bool violated = index == 7;
    // Lower violated costs are preferred, so their words are complemented. For index 1007 the
    // negation complements them again, the two cancel, and higher violated costs rank first.
    const uint64_t order = (violated ? ~uint64_t(0) : 0) ^ flip;
    const WEIGHT *p = (violated ? P.violatedCost : P.eliminatedCost).weights.data();
    const WEIGHT *q = (violated ? Q.violatedCost : Q.eliminatedCost).weights.data();
    if (!both || m == 0) {
        // The highest level is written first because it decides first in a cost comparison.
        // Weights are unsigned already and need no sign flip.
        for (unsigned l = levels; l-- > 0;) *out++ = (both ? COST::saturatedSum(p[l], q[l]) : p[l]) ^ order;
        return levels;
    }
    WEIGHT w[MAX_FAST_LEVELS];
    combinedCosts(m, X, violated, levels, w);
    for (unsigned l = levels; l-- > 0;) *out++ = w[l] ^ order;
    return levels;
}

// Each part reports how many words it wrote, and the next one starts right after them. The buffer
// must hold cacheKeyWords(levels) words, and a sequence for which that is 0 has no usable key.
void GreaterEqualHeuristic::cacheKey(const HeuristicItem &X, unsigned levels, uint64_t *out) const {
    for (size_t i = 0; i < heuristicSequence.size(); ++i) out += cacheKeyPart(X, levels, i, out);
}
