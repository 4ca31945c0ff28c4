// Ranking the possibly-true literals of a level by look-ahead.
#include <algorithm>

#include "core/options.h"
#include "generate/generate.h"

bool MODEL_GENERATOR::isPositivePT(unsigned a, const GINTERPRET &I) const {
    if (!I.isUndefined(a)) return false;
    for (uint32_t r : headOccurrences.of(a))
        if (ruleState[r].satisfied == SAT_NONE && ruleState[r].openPosBody == 0 && (!OptionUseOldPTs || ruleState[r].openNegBody == 0)) return true;
    if (OptionUseOldPTs && aggregatesPresent && isAggregateAtom(a)) {
        int k = componentOf(a);
        for (uint32_t r : posBodyOccurrences.of(a))
            if (hasHeadInComponent(r, k)) return true;
    }
    return false;
}

bool MODEL_GENERATOR::isNegativePT(unsigned a, const GINTERPRET &I) const {
    if (!OptionUseOldPTs || !I.isUndefined(a)) return false;
    for (uint32_t r : negBodyOccurrences.of(a))
        if (ruleState[r].satisfied == SAT_NONE && ruleState[r].openPosBody == 0) return true;
    return false;
}

void MODEL_GENERATOR::setAlreadyConsideredAsPT(unsigned a, bool negative) {
    (negative ? consideredNegativePT : consideredPositivePT)[a] = 1;
    touchedPT.push_back(a);
}

bool MODEL_GENERATOR::Lookahead(unsigned a, bool negative, bool fromUndefined, GINTERPRET &I) {
    const unsigned entry = lookaheadEntry(a, negative, fromUndefined);
    bool verify = false;
    if (memo.enabled) {
        if (!memo.changed.empty()) flushLookaheadMemo();
        if (memo.valid[entry]) {
            memo.saved += memo.entryReach[entry];
            const auto &c = memo.counters[entry];
            verify = verifyLookaheadMemo;
            if (!verify) {
                for (unsigned i = 0; i < HeuristicCounters::INTS; ++i) current.field(i) = c[i];
                return false;
            }
        }
    }
    size_t choiceLength = choiceTrueAtoms.size();
    const size_t trailStart = I.trail.size();
    // Everything a look-ahead sets is undone before the candidates are
    // scanned again, so the list of undefined atoms need not follow it.
    GINTERPRET *linked = searchI;
    searchI = nullptr;
    openLevel(I);
    current.zero();
    if (negative)
        Propagate_Derive_False(a, I);
    else if (fromUndefined)
        Propagate_Derive_TrueFromUndefined(a, I);
    else
        Propagate_Derive_MustBeTrue(a, I);
    bool consistent = Propagate(I);
    if (current.hasCosts) current.violatedCost.weights.assign(I.cost.weights.begin(), I.cost.weights.end());
    if (verify) {
        ++memoChecks;
        bool same = consistent;
        for (unsigned i = 0; same && i < HeuristicCounters::INTS; ++i) same = current.field(i) == memo.counters[entry][i];
        memoMismatches += !same;
    } else if (consistent && memo.enabled) {
        storeLookahead(entry, trailStart, I);
    }
    backtrackTo(I, level - 1, choiceLength);
    searchI = linked;
    if (!consistent) lookaheadQueue.push(negative ? MUST_BE_TRUE : FALSE, a);
    return !consistent;
}

bool MODEL_GENERATOR::CalculateHeuristicValue(unsigned a, bool negative, GINTERPRET &I, HeuristicCounters *P,
                                              HeuristicCounters *Q) {
    bool consistent = true;
    if (P) {
        ++lookaheadsPerformed;
        if (Lookahead(a, negative, !negative, I)) {
            ++inconsistentLookaheads;
            consistent = false;
        } else {
            P->assignFrom(current);
        }
    }
    if (!Q || !consistent) return consistent;
    ++lookaheadsPerformed;
    if (Lookahead(a, !negative, false, I)) {
        ++inconsistentLookaheads;
        return false;
    }
    Q->assignFrom(current);
    return true;
}

bool MODEL_GENERATOR::LookaheadPropagate(GINTERPRET &I) {
    while (!lookaheadQueue.empty()) {
        QUEUE::Item it = lookaheadQueue.pop();
        uint8_t v = I.values[it.atom];
        bool clash = it.value == FALSE ? isTakenValue(v) : v == FALSE;
        if (clash) {
            lookaheadQueue.clear();
            return false;
        }
        if (v == UNDEFINED) {
            if (it.value == FALSE)
                Propagate_Derive_False(it.atom, I);
            else
                Propagate_Derive_MustBeTrue(it.atom, I);
        }
    }
    return Propagate(I);
}

// ---------------------------------------------------------------------------

void MODEL_GENERATOR::HeuristicPT::reset(MODEL_GENERATOR *g, GINTERPRET *interpretation) {
    gen = g;
    I = interpretation;
    noPT = false;
    cacheSize = OptionPTCacheSize > 0 ? unsigned(OptionPTCacheSize) : 1;
    if (slots.size() != cacheSize) slots.resize(cacheSize);
    order.clear();
}

void MODEL_GENERATOR::HeuristicPT::popFront() {
    if (!order.empty()) order.erase(order.begin());
}

void MODEL_GENERATOR::HeuristicPT::getFirstRealPT() {
    while (!order.empty()) {
        const HeuristicItem &e = front();
        bool real = e.negative ? gen->isNegativePT(e.atom, *I) : gen->isPositivePT(e.atom, *I);
        if (real) return;
        popFront();
    }
}

void MODEL_GENERATOR::HeuristicPT::insertIntoCache(unsigned a, bool negative, const HeuristicCounters &counters,
                                                   const HeuristicCounters *complement) {
    scratch.atom = a;
    scratch.negative = negative;
    scratch.counters.assignFrom(counters);
    scratch.hasComplement = complement != nullptr;
    if (complement) scratch.complement.assignFrom(*complement);
    GreaterEqualHeuristic cmp(gen->heuristicSequence, gen->combinationSequence);

    size_t pos = order.size();
    if (!order.empty() && cmp.compareItems(scratch, slots[order.back()]) >= 0) {
        for (pos = 0; pos < order.size(); ++pos)
            if (cmp.compareItems(scratch, slots[order[pos]]) >= 0) break;
    } else if (order.size() >= cacheSize) {
        return;  // not preferred to the last entry of a full cache
    }
    // A free slot: one not in the order, or the evicted last one.
    unsigned slot;
    if (order.size() < cacheSize) {
        for (slot = 0; std::find(order.begin(), order.end(), slot) != order.end(); ++slot) {
        }
    } else {
        slot = order.back();
        order.pop_back();
        if (pos > order.size()) pos = order.size();
    }
    HeuristicItem &it = slots[slot];
    it.atom = a;
    it.negative = negative;
    it.counters.assignFrom(scratch.counters);
    it.hasComplement = scratch.hasComplement;
    if (scratch.hasComplement) it.complement.assignFrom(scratch.complement);
    order.insert(order.begin() + long(pos), slot);
}

bool MODEL_GENERATOR::HeuristicPT::HandlePT(unsigned a, bool negative, unsigned &okCount, unsigned &failedCount) {
    MODEL_GENERATOR &g = *gen;
    g.setAlreadyConsideredAsPT(a, negative);
    const bool complements = OptionHeuristicsConsiderComplementaryPT;
    if (!g.CalculateHeuristicValue(a, negative, *I, &g.lookaheadResult, complements ? &g.complementResult : nullptr)) {
        ++failedCount;
        return g.LookaheadPropagate(*I);
    }
    ++okCount;
    insertIntoCache(a, negative, g.lookaheadResult, complements ? &g.complementResult : nullptr);

    // With a single supporting rule of two open head atoms, making a false
    // makes the other head atom true: its counters are a's complement's.
    if (!complements || negative || g.potentialSupport[a] != 1) return true;
    int found = g.firstSupportingRule(a);
    if (found < 0) return true;
    unsigned r = unsigned(found);
    if (g.ruleState[r].openHead != 2 || g.ruleState[r].openPosBody != 0 || g.ruleState[r].openNegBody != 0) return true;
    int other = -1;
    for (const GATOM &h : g.rules[r].head())
        if (h.getIndex() != a && I->isUndefined(h.getIndex())) {
            other = int(h.getIndex());
            break;
        }
    if (other < 0) return true;
    unsigned b = unsigned(other);
    if (g.isAlreadyConsideredAsPT(b, false)) return true;
    g.setAlreadyConsideredAsPT(b, false);
    if (g.potentialSupport[b] != 1) {
        ++g.lookaheadsPerformed;
        if (g.Lookahead(b, true, false, *I)) {
            ++g.inconsistentLookaheads;
            ++failedCount;
            return g.LookaheadPropagate(*I);
        }
        ++okCount;
        g.lookaheadResult.assignFrom(g.current);
    }
    // b's complement: b false (just measured), or, with a single supporting
    // rule for b too, a true (which leaves b unsupported).
    insertIntoCache(b, false, g.complementResult, &g.lookaheadResult);
    return true;
}

bool MODEL_GENERATOR::HeuristicPT::candidatePass(unsigned &n, unsigned long &s) {
    MODEL_GENERATOR &g = *gen;
    auto twoOpenRule = [&g](uint32_t r) { return g.ruleState[r].satisfied == SAT_NONE && g.openLiterals(r) == 2; };
    n = 0;
    s = 0;
    for (unsigned a = g.firstUndefined(); a != g.endUndefined(); a = g.nextUndefined(a)) {
        if (!I->isUndefined(a)) continue;
        if (!g.consideredPositivePT[a] && g.isPositivePT(a, *I)) {
            uint32_t add = 0;
            for (uint32_t r : g.posBodyOccurrences.of(a)) add += twoOpenRule(r);
            add += g.twoOpenConstraints(a, 0);
            if (add) {
                g.twoOpenPositive[a] += add;
                g.touchedPT.push_back(a);
            }
            ++n;
            s += g.twoOpenPositive[a] + g.twoOpenNegative[a];
        }
        if (!g.consideredNegativePT[a] && g.isNegativePT(a, *I)) {
            uint32_t add = 0;
            for (uint32_t r : g.headOccurrences.of(a)) add += twoOpenRule(r);
            for (uint32_t r : g.negBodyOccurrences.of(a)) add += twoOpenRule(r);
            add += g.twoOpenConstraints(a, 1);
            if (add) {
                g.twoOpenNegative[a] += add;
                g.touchedPT.push_back(a);
            }
            ++n;
            s += g.twoOpenPositive[a] + g.twoOpenNegative[a];
        }
    }
    return n > 0;
}

bool MODEL_GENERATOR::HeuristicPT::init() {
    MODEL_GENERATOR &g = *gen;
    for (;;) {
        for (unsigned a : g.touchedPT) {
            g.consideredPositivePT[a] = g.consideredNegativePT[a] = 0;
            g.twoOpenPositive[a] = g.twoOpenNegative[a] = 0;
        }
        g.touchedPT.clear();
        bool first = true;
        unsigned okCount, failedCount;
        do {
            okCount = failedCount = 0;
            unsigned n;
            unsigned long s;
            candidatePass(n, s);
            unsigned long threshold = 0;
            if (g.level != 1 && n != 0 && s > 0) threshold = std::max(1ul, s / n);
            for (unsigned a = g.firstUndefined(); a != g.endUndefined(); a = g.nextUndefined(a)) {
                if (!I->isUndefined(a)) continue;
                if (uint64_t(g.twoOpenPositive[a]) + g.twoOpenNegative[a] < threshold) continue;
                if (!g.consideredPositivePT[a] && g.isPositivePT(a, *I)) {
                    if (first) ++g.choicePoints;
                    if (!HandlePT(a, false, okCount, failedCount)) return false;
                    first = false;
                }
                if (OptionUseOldPTs && I->isUndefined(a) && !g.consideredNegativePT[a] && g.isNegativePT(a, *I)) {
                    if (first) ++g.choicePoints;
                    if (!HandlePT(a, true, okCount, failedCount)) return false;
                    first = false;
                }
            }
        } while (okCount == 0 && failedCount > 0);
        if (order.empty()) {
            noPT = true;
            return true;
        }
        getFirstRealPT();
        if (!order.empty()) return true;
    }
}
