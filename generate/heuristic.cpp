#include "generate/heuristic.h"

#include <climits>
#include <iostream>

#include "core/exit.h"

namespace {

int clampInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

// Counter arithmetic wraps like 32-bit ints.
uint32_t wrap(int64_t v) { return uint32_t(uint64_t(v)); }

WEIGHT satMul(WEIGHT a, WEIGHT b) {
    WEIGHT p;
    return __builtin_mul_overflow(a, b, &p) || p > COST::MAX_WEIGHT ? COST::MAX_WEIGHT : p;
}

int64_t D0(const HeuristicCounters &x) { return int64_t(int(x.mbtTrue)) - int(x.newMBT); }
int64_t D2(const HeuristicCounters &x) { return int64_t(int(x.mbtTrue2)) - int(x.newMBT2); }
int64_t D3(const HeuristicCounters &x) { return int64_t(int(x.mbtTrue3)) - int(x.newMBT3); }
int64_t diff(uint32_t a, uint32_t b) { return int64_t(int(a)) - int(b); }
int64_t ratio37(const HeuristicCounters &x) { return int64_t(int(x.nonHCFSupport)) * 1000 / (int64_t(int(x.nonHCFTrue)) + 1); }

// 1 when A's cost is lower, -1 when higher, 0 when equal or missing.
int lowerCost(const COST &a, const COST &b, bool present) {
    if (!present) return 0;
    if (b > a) return 1;
    if (a > b) return -1;
    return 0;
}

[[noreturn]] void invalidIndex(unsigned index) {
    std::cout.flush();
    std::cerr << index << ": Invalid heuristic comparison index." << std::endl;
    SafeExit(1);
}

// Strips the negating thousands; whether the result is to be negated.
bool reduceIndex(unsigned &index) {
    bool negate = (index / 1000) % 2 != 0;
    if (index >= 1000) index %= 1000;
    return negate;
}

}  // namespace

void HeuristicCounters::zero() {
    for (unsigned i = 0; i < INTS; ++i) field(i) = 0;
    if (hasCosts) {
        std::fill(violatedCost.weights.begin(), violatedCost.weights.end(), 0u);
        std::fill(eliminatedCost.weights.begin(), eliminatedCost.weights.end(), 0u);
    }
}

void HeuristicCounters::assignFrom(const HeuristicCounters &o) {
    for (unsigned i = 0; i < INTS; ++i) field(i) = (&o.mbtTrue)[i];
    if (!hasCosts && !o.hasCosts && violatedCost.weights.empty() && o.violatedCost.weights.empty() &&
        eliminatedCost.weights.empty() && o.eliminatedCost.weights.empty())
        return;
    hasCosts = o.hasCosts;
    violatedCost.weights.assign(o.violatedCost.weights.begin(), o.violatedCost.weights.end());
    eliminatedCost.weights.assign(o.eliminatedCost.weights.begin(), o.eliminatedCost.weights.end());
}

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
    if (hasCosts && k >= 0)
        for (unsigned l = 0; l < r.violatedCost.levels(); ++l) {
            r.violatedCost[l] = satMul(violatedCost[l], uint64_t(k));
            r.eliminatedCost[l] = satMul(eliminatedCost[l], uint64_t(k));
        }
    return r;
}

HeuristicCounters HeuristicCounters::plusOne() const {
    HeuristicCounters r(*this);
    for (unsigned i = 0; i < INTS; ++i) r.field(i) = wrap(int64_t(get(i)) + 1);
    return r;
}

int GreaterEqualHeuristic::compareHardWired(const HeuristicCounters &A, const HeuristicCounters &B) {
    int64_t d;
    if ((d = D0(A) - D0(B))) return clampInt(d);
    if ((d = D2(A) - D2(B))) return clampInt(d);
    if ((d = D3(A) - D3(B))) return clampInt(d);
    if ((d = diff(A.criticalSatisfied, B.criticalSatisfied))) return clampInt(d);
    if (A.hasCosts && B.hasCosts) {
        if (int c = lowerCost(A.violatedCost, B.violatedCost, true)) return c;
        if (int c = -lowerCost(A.eliminatedCost, B.eliminatedCost, true)) return c;
    }
    if ((d = diff(A.mbtTrue, B.mbtTrue))) return clampInt(d);
    if ((d = diff(A.mbtTrue2, B.mbtTrue2))) return clampInt(d);
    if ((d = diff(A.mbtTrue3, B.mbtTrue3))) return clampInt(d);
    return 1;
}

int GreaterEqualHeuristic::compareByIndex(unsigned index, const HeuristicCounters &A, const HeuristicCounters &B) {
    bool negate = reduceIndex(index);
    int64_t r;
    switch (index) {
    case 0: r = D0(A) - D0(B); break;
    case 1: r = ((A.mbtTrue == 0) != (B.mbtTrue == 0)) ? 0 : D0(A) - D0(B); break;
    case 2: r = D2(A) - D2(B); break;
    case 3: r = ((A.mbtTrue == 0) != (B.mbtTrue == 0)) ? 0 : D2(A) - D2(B); break;
    case 4: r = D3(A) - D3(B); break;
    case 5: r = ((A.mbtTrue == 0) != (B.mbtTrue == 0)) ? 0 : D3(A) - D3(B); break;
    case 6: r = diff(A.satisfiedRules, B.satisfiedRules); break;
    case 7: r = lowerCost(A.violatedCost, B.violatedCost, A.hasCosts && B.hasCosts); break;
    case 8: r = -lowerCost(A.eliminatedCost, B.eliminatedCost, A.hasCosts && B.hasCosts); break;
    case 9: r = diff(A.mbtTrue, B.mbtTrue); break;
    case 10: r = diff(A.mbtTrue2, B.mbtTrue2); break;
    case 11: r = diff(A.mbtTrue3, B.mbtTrue3); break;
    case 12: r = compareHardWired(A, B); break;
    case 13: r = int(B.mbtTrue == 0) - int(A.mbtTrue == 0); break;
    case 14: r = (-D0(A) - 2 * D2(A) - D3(A)) - (-D0(B) - 2 * D2(B) - D3(B)); break;
    case 15: r = diff(A.criticalSatisfied, B.criticalSatisfied); break;
    case 16:
        r = (diff(A.criticalSatisfied, A.constrainedRules)) - (diff(B.criticalSatisfied, B.constrainedRules));
        break;
    case 21: r = diff(A.derived, B.derived); break;
    case 29: r = (D0(A) - 24 * D2(A) - 4 * D3(A)) - (D0(B) - 24 * D2(B) - 4 * D3(B)); break;
    case 30: r = (D0(A) - 8 * D2(A) - 2 * D3(A)) - (D0(B) - 8 * D2(B) - 2 * D3(B)); break;
    case 31: r = (D0(A) - 3 * D2(A) - D3(A)) - (D0(B) - 3 * D2(B) - D3(B)); break;
    case 33: r = (4 * D0(A) - 5 * D2(A) - 2 * D3(A)) - (4 * D0(B) - 5 * D2(B) - 2 * D3(B)); break;
    case 34: r = (9 * D0(A) - 7 * D2(A) - 3 * D3(A)) - (9 * D0(B) - 7 * D2(B) - 3 * D3(B)); break;
    case 37: r = ratio37(A) - ratio37(B); break;
    default: invalidIndex(index);
    }
    int v = clampInt(r);
    return negate ? (v == INT_MIN ? INT_MAX : -v) : v;
}

int GreaterEqualHeuristic::CombineHeuristics(unsigned mode, int a, int b) {
    int64_t x = a, y = b, r;
    switch (mode) {
    case 0: r = x + y; break;
    case 1: r = x * y; break;
    case 2: {
        // 1024 x y leaves 64 bits for large counts: taken modulo 2^64, which
        // keeps the low 32 bits the result is cut to.
        int64_t p = int64_t(uint64_t(1024) * uint64_t(x) * uint64_t(y));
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

int GreaterEqualHeuristic::compareCounters(const HeuristicCounters &A, const HeuristicCounters &B) const {
    for (unsigned index : heuristicSequence)
        if (int c = compareByIndex(index, A, B)) return c;
    return 0;
}

HeuristicCounters GreaterEqualHeuristic::CombineHeuristics(unsigned mode, const HeuristicItem &item) const {
    const HeuristicCounters &P = item.counters, &Q = item.complement;
    switch (mode) {
    case 0: return P + Q;
    case 1: return P * Q;
    case 2: return (P * Q) * 1024 + P + Q;
    case 3: return P.plusOne() * Q.plusOne();
    case 4: return P * 2 + Q;
    case 5: {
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
        const HeuristicCounters &worse = c < 0 ? Q : P;
        int k = mode == 7 ? 2 : 3;
        return P * k + Q * k + worse;
    }
    default: {
        HeuristicCounters r(P);
        r.zero();
        return r;
    }
    }
}

namespace {

// One field of the record CombineHeuristics(m, X) builds, for the modes that
// combine field by field; the same 32-bit wrapping as the record arithmetic.
bool combinedField(unsigned m, uint32_t HeuristicCounters::*f, const HeuristicItem &X, uint32_t &out) {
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

}  // namespace

int GreaterEqualHeuristic::compareByIndex(unsigned index, unsigned m, const HeuristicItem &A,
                                          const HeuristicItem &B) const {
    bool negate = reduceIndex(index);
    // A field of a combined record, without building it where the mode allows.
    auto combined = [&](uint32_t HeuristicCounters::*f, const HeuristicItem &X) -> uint32_t {
        uint32_t v;
        return combinedField(m, f, X, v) ? v : CombineHeuristics(m, X).*f;
    };
    auto E = [m](int64_t (*D)(const HeuristicCounters &), const HeuristicItem &X) -> int64_t {
        return CombineHeuristics(m, clampInt(D(X.counters)), clampInt(D(X.complement)));
    };
    auto g = [&](const HeuristicItem &X, int64_t k0, int64_t k2, int64_t k3) {
        return k0 * E(D0, X) + k2 * E(D2, X) + k3 * E(D3, X);
    };
    int64_t r;
    switch (index) {
    case 0: r = E(D0, A) - E(D0, B); break;
    case 2: r = E(D2, A) - E(D2, B); break;
    case 4: r = E(D3, A) - E(D3, B); break;
    case 1:
    case 3:
    case 5: {
        if ((combined(&HeuristicCounters::mbtTrue, A) == 0) != (combined(&HeuristicCounters::mbtTrue, B) == 0)) {
            r = 0;
            break;
        }
        auto D = index == 1 ? D0 : (index == 3 ? D2 : D3);
        r = E(D, A) - E(D, B);
        break;
    }
    case 6:
    case 9:
    case 10:
    case 11:
    case 15:
    case 21: {
        uint32_t HeuristicCounters::*f = index == 6    ? &HeuristicCounters::satisfiedRules
                                         : index == 9  ? &HeuristicCounters::mbtTrue
                                         : index == 10 ? &HeuristicCounters::mbtTrue2
                                         : index == 11 ? &HeuristicCounters::mbtTrue3
                                         : index == 15 ? &HeuristicCounters::criticalSatisfied
                                                       : &HeuristicCounters::derived;
        r = diff(combined(f, A), combined(f, B));
        break;
    }
    case 7:
    case 8:
        // Combined records have costs only where the measured ones do.
        r = anyCosts(A, B) ? compareByIndex(index, CombineHeuristics(m, A), CombineHeuristics(m, B)) : 0;
        break;
    case 12:
    case 13: r = compareByIndex(index, CombineHeuristics(m, A), CombineHeuristics(m, B)); break;
    case 14: r = g(A, 1, 2, 1) - g(B, 1, 2, 1); break;
    case 16: {
        auto h = [m](const HeuristicItem &X) -> int64_t {
            return CombineHeuristics(m, clampInt(diff(X.counters.criticalSatisfied, X.counters.constrainedRules)),
                                     clampInt(diff(X.complement.criticalSatisfied, X.complement.constrainedRules)));
        };
        r = h(A) - h(B);
        break;
    }
    case 29: r = g(A, 1, 24, 4) - g(B, 1, 24, 4); break;
    case 30: r = g(A, 1, 8, 2) - g(B, 1, 8, 2); break;
    case 31: r = g(A, 1, 3, 1) - g(B, 1, 3, 1); break;
    case 33: r = g(A, 4, 5, 2) - g(B, 4, 5, 2); break;
    case 34: r = g(A, 9, 7, 3) - g(B, 9, 7, 3); break;
    case 37: {
        auto h = [m](const HeuristicItem &X) -> int64_t {
            return CombineHeuristics(m, clampInt(ratio37(X.counters)), clampInt(ratio37(X.complement)));
        };
        r = h(A) - h(B);
        break;
    }
    default: invalidIndex(index);
    }
    int v = clampInt(r);
    return negate ? (v == INT_MIN ? INT_MAX : -v) : v;
}

int GreaterEqualHeuristic::compareItems(const HeuristicItem &A, const HeuristicItem &B) const {
    bool complements = A.hasComplement && B.hasComplement;
    for (size_t i = 0; i < heuristicSequence.size(); ++i) {
        unsigned index = heuristicSequence[i];
        int c;
        if (complements) {
            unsigned mode = i < combinationSequence.size() ? combinationSequence[i] : 0;
            c = compareByIndex(index, mode, A, B);
        } else {
            c = compareByIndex(index, A.counters, B.counters);
        }
        if (c) return c;
    }
    return 0;
}

bool GreaterEqualHeuristic::hasRankKeys() const {
    for (size_t i = 0; i < heuristicSequence.size(); ++i) {
        unsigned index = heuristicSequence[i];
        reduceIndex(index);
        switch (index) {
        case 0: case 2: case 4: case 6: case 7: case 8: case 9: case 10: case 11: case 13: case 14: case 15: case 16:
        case 21: case 29: case 30: case 31: case 33: case 34: case 37: break;
        default: return false;  // 1, 3, 5 and 12 have tie rules of their own; the rest are invalid
        }
    }
    return true;
}

void GreaterEqualHeuristic::rankKey(const HeuristicItem &X, int64_t *out) const {
    const bool complements = X.hasComplement;
    for (size_t i = 0; i < heuristicSequence.size(); ++i) {
        unsigned index = heuristicSequence[i];
        bool negate = reduceIndex(index);
        unsigned m = i < combinationSequence.size() ? combinationSequence[i] : 0;
        int64_t v = 0;
        if (complements) {
            auto combined = [&](uint32_t HeuristicCounters::*f) -> uint32_t {
                uint32_t r;
                return combinedField(m, f, X, r) ? r : CombineHeuristics(m, X).*f;
            };
            auto E = [&](int64_t (*D)(const HeuristicCounters &)) -> int64_t {
                return CombineHeuristics(m, clampInt(D(X.counters)), clampInt(D(X.complement)));
            };
            auto g = [&](int64_t k0, int64_t k2, int64_t k3) { return k0 * E(D0) + k2 * E(D2) + k3 * E(D3); };
            switch (index) {
            case 0: v = E(D0); break;
            case 2: v = E(D2); break;
            case 4: v = E(D3); break;
            case 6: v = int(combined(&HeuristicCounters::satisfiedRules)); break;
            case 9: v = int(combined(&HeuristicCounters::mbtTrue)); break;
            case 10: v = int(combined(&HeuristicCounters::mbtTrue2)); break;
            case 11: v = int(combined(&HeuristicCounters::mbtTrue3)); break;
            case 13: v = -int64_t(combined(&HeuristicCounters::mbtTrue) == 0); break;
            case 14: v = g(1, 2, 1); break;
            case 15: v = int(combined(&HeuristicCounters::criticalSatisfied)); break;
            case 16:
                v = CombineHeuristics(m, clampInt(diff(X.counters.criticalSatisfied, X.counters.constrainedRules)),
                                      clampInt(diff(X.complement.criticalSatisfied, X.complement.constrainedRules)));
                break;
            case 21: v = int(combined(&HeuristicCounters::derived)); break;
            case 29: v = g(1, 24, 4); break;
            case 30: v = g(1, 8, 2); break;
            case 31: v = g(1, 3, 1); break;
            case 33: v = g(4, 5, 2); break;
            case 34: v = g(9, 7, 3); break;
            case 37: v = CombineHeuristics(m, clampInt(ratio37(X.counters)), clampInt(ratio37(X.complement))); break;
            default: v = 0; break;  // 7 and 8: no costs
            }
        } else {
            const HeuristicCounters &A = X.counters;
            switch (index) {
            case 0: v = D0(A); break;
            case 2: v = D2(A); break;
            case 4: v = D3(A); break;
            case 6: v = int(A.satisfiedRules); break;
            case 9: v = int(A.mbtTrue); break;
            case 10: v = int(A.mbtTrue2); break;
            case 11: v = int(A.mbtTrue3); break;
            case 13: v = -int64_t(A.mbtTrue == 0); break;
            case 14: v = -D0(A) - 2 * D2(A) - D3(A); break;
            case 15: v = int(A.criticalSatisfied); break;
            case 16: v = diff(A.criticalSatisfied, A.constrainedRules); break;
            case 21: v = int(A.derived); break;
            case 29: v = D0(A) - 24 * D2(A) - 4 * D3(A); break;
            case 30: v = D0(A) - 8 * D2(A) - 2 * D3(A); break;
            case 31: v = D0(A) - 3 * D2(A) - D3(A); break;
            case 33: v = 4 * D0(A) - 5 * D2(A) - 2 * D3(A); break;
            case 34: v = 9 * D0(A) - 7 * D2(A) - 3 * D3(A); break;
            case 37: v = ratio37(A); break;
            default: v = 0; break;  // 7 and 8: no costs
            }
        }
        out[i] = negate ? -v : v;
    }
}
