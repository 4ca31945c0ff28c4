// Ranking the possibly-true literals of a level by look-ahead.
#include <algorithm>

#include "core/options.h"
#include "generate/generate.h"

// The atom also goes on touchedPT so that init can reset just the entries that were set. Being
// listed twice does no harm, since the reset only writes zeros.
void MODEL_GENERATOR::setAlreadyConsideredAsPT(unsigned a, bool negative) {
    (negative ? consideredNegativePT : consideredPositivePT)[a] = 1;
    touchedPT.push_back(a);
}

// Returns true when the assumption fails, the opposite of what probe reports. On success the
// counters are left in `current`, which the next look-ahead overwrites, so a caller must copy them
// first.
bool MODEL_GENERATOR::Lookahead(unsigned a, bool negative, bool fromUndefined, GINTERPRET &I) {
    const unsigned entry = lookaheadEntry(a, negative, fromUndefined);
    bool verify = false;
    if (memo.enabled) {
        // Pending changes have to be flushed before memo.valid is read; otherwise an entry that
        // they outdate could still be replayed.
        if (!memo.changed.empty()) flushLookaheadMemo();
        if (memo.valid[entry]) {
            memo.saved += memo.entryReach[entry];
            // A replayed look-ahead adds the same reach as a measured one, since scanPass takes
            // differences of rank.reach to cost each unit.
            rank.reach += memo.entryReach[entry];
            const auto &c = memo.counters[entry];
            verify = verifyLookaheadMemo;
            if (!verify) {
                for (unsigned i = 0; i < HeuristicCounters::INTS; ++i) current.field(i) = c[i];
                return false;
            }
        }
    }
    const bool consistent = probe(entry, I, [&](bool consistent, size_t trailStart) {
        if (current.hasCosts) current.violatedCost.weights.assign(I.cost.weights.begin(), I.cost.weights.end());
        if (verify) {
            // The stored counters are compared with fresh ones and nothing is stored again. `same`
            // starts from `consistent`, so a probe that now fails counts as a mismatch too.
            ++memoChecks;
            bool same = consistent;
            for (unsigned i = 0; same && i < HeuristicCounters::INTS; ++i)
                same = current.field(i) == memo.counters[entry][i];
            memoMismatches += !same;
        } else if (consistent && memo.enabled) {
            storeLookahead(entry, trailStart, I);
            if (memo.enabled) rank.reach += memo.entryReach[entry];
        }
    });
    if (!consistent) {
        // The failed assumption forces its opposite: a false failing gives MUST_BE_TRUE, a true
        // failing gives FALSE. It is only queued here; LookaheadPropagate derives it. The reason
        // is pushed in the same order as the item, because the two are matched by position alone.
        lookaheadQueue.push(negative ? MUST_BE_TRUE : FALSE, a);
        if (tracedI) lookaheadReasons.push_back(storeReason(lookaheadFailure, level));
    }
    return !consistent;
}

// Measures the literal into P and its complement into Q; a null pointer skips that side. For
// positive a with both, the calls are Lookahead(a, false, true) and then Lookahead(a, true,
// false). If the first fails the second is not run, as the literal is already forced. Q is not
// written after a failure, and P is written only if its own look-ahead succeeded.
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

void MODEL_GENERATOR::clearLookaheadQueue() {
    lookaheadQueue.clear();
    lookaheadReasons.clear();
    // The head index must go back with the list, or the next queued item would be paired with the
    // wrong reason.
    lookaheadReasonsHead = 0;
}

// Turns the literals queued by failed look-aheads into values and propagates them together at the
// end. Returns false on a conflict, either with a value already set or from Propagate.
bool MODEL_GENERATOR::LookaheadPropagate(GINTERPRET &I) {
    while (!lookaheadQueue.empty()) {
        QUEUE::Item it = lookaheadQueue.pop();
        Reason why;
        if (tracedI) {
            assert(lookaheadReasonsHead < lookaheadReasons.size());
            why = lookaheadReasons[lookaheadReasonsHead++];
        }
        uint8_t v = I.values[it.atom];
        // FALSE clashes with a taken value, MUST_BE_TRUE only with FALSE. An item that agrees with
        // the value already there passes both this test and the UNDEFINED one below, and is
        // dropped.
        bool clash = it.value == FALSE ? isTakenValue(v) : v == FALSE;
        if (clash) {
            // The rest of the queue goes before the conflict is raised, so that no literal forced
            // under these values survives into a later ranking.
            clearLookaheadQueue();
            if (tracedI) raiseClash(it.atom, why);
            return false;
        }
        if (v == UNDEFINED) {
            if (it.value == FALSE)
                Propagate_Derive_False(it.atom, I, why);
            else
                Propagate_Derive_MustBeTrue(it.atom, I, why);
        }
    }
    clearLookaheadQueue();
    return Propagate(I);
}

// ---------------------------------------------------------------------------

void MODEL_GENERATOR::HeuristicPT::reset(MODEL_GENERATOR *g, GINTERPRET *interpretation) {
    gen = g;
    I = interpretation;
    noPT = false;
    cacheSize = OptionPTCacheSize > 0 ? unsigned(OptionPTCacheSize) : 1;
    // A region already held is used again as long as the cache size is the same, so a reset
    // normally allocates nothing.
    if (!items || regionSize != cacheSize) {
        // A new block is taken when the rest of the current one is too short for a whole region;
        // that rest stays unused. Block sizes grow, for example 64, 192, 448, 960 entries, up to
        // 4096, or to cacheSize if that is larger.
        if (g->cacheBlocks.empty() || g->cacheBlockUsed + cacheSize > g->cacheBlockSize) {
            // Small searches take small blocks.
            g->cacheBlockSize = std::max<size_t>(std::min<size_t>(4096, 2 * g->cacheBlockSize + 64), cacheSize);
            // Left uninitialised: a record is written before it is read.
            g->cacheBlocks.emplace_back(new uint64_t[g->cacheBlockSize * g->cacheRecordWords()]);
            g->cacheOrderBlocks.emplace_back(new unsigned[g->cacheBlockSize]);
            g->cacheBlockUsed = 0;
        }
        // Both pointers use the same entry offset into paired blocks, scaled by the record length
        // for `items` and by one for `orders`. A new block does not move the older ones, so
        // regions handed out earlier stay valid.
        items = g->cacheBlocks.back().get() + g->cacheBlockUsed * g->cacheRecordWords();
        orders = g->cacheOrderBlocks.back().get() + g->cacheBlockUsed;
        g->cacheBlockUsed += cacheSize;
        regionSize = cacheSize;
    }
    count = 0;
}

void MODEL_GENERATOR::HeuristicPT::setItem(HeuristicItem &it, unsigned a, bool negative,
                                           const HeuristicCounters &counters, const HeuristicCounters *complement) {
    it.atom = a;
    it.negative = negative;
    // The look-aheads of HandlePT write their counters into the item itself.
    if (&counters != &it.counters) it.counters.assignFrom(counters);
    // With no complement the old contents of it.complement stay in place, so hasComplement must be
    // asked before they are read.
    it.hasComplement = complement != nullptr;
    if (complement && complement != &it.complement) it.complement.assignFrom(*complement);
}

namespace {
// The flags fill the upper half of a record's first word, the atom the lower half. Atom 5,
// negative and with a complement, has flags 1 + 2 = 3 and the word 0x0000000300000005.
enum CacheRecordFlag : uint32_t { RECORD_NEGATIVE = 1, RECORD_COMPLEMENT = 2, RECORD_KEYED = 4 };

// Counters f and f + 1 share word f / 2, the even one in the low half. The cast to uint32_t comes
// before the widening, so that the sign bits of a negative counter cannot spill into its
// neighbour.
void packCounters(uint64_t *to, const HeuristicCounters &c) {
    static_assert(HeuristicCounters::INTS % 2 == 0, "two counters a word");
    for (unsigned f = 0; f < HeuristicCounters::INTS; f += 2)
        to[f / 2] = uint64_t(uint32_t(c.get(f))) | uint64_t(uint32_t(c.get(f + 1))) << 32;
}

void unpackCounters(const uint64_t *from, HeuristicCounters &c) {
    for (unsigned f = 0; f < HeuristicCounters::INTS; f += 2) {
        c.field(f) = uint32_t(from[f / 2]);
        c.field(f + 1) = uint32_t(from[f / 2] >> 32);
    }
}

// A weight per level of both sums.
void packCosts(uint64_t *to, const HeuristicCounters &c, unsigned levels) {
    // The record has room for exactly `levels` weights per sum, so sums of another length would
    // run into the words that follow or leave some unset.
    assert(c.hasCosts && c.violatedCost.levels() == levels && c.eliminatedCost.levels() == levels);
    for (unsigned l = 0; l < levels; ++l) {
        to[l] = c.violatedCost[l];
        to[levels + l] = c.eliminatedCost[l];
    }
}

void unpackCosts(const uint64_t *from, HeuristicCounters &c, unsigned levels) {
    c.hasCosts = true;
    std::vector<WEIGHT> &v = c.violatedCost.weights, &e = c.eliminatedCost.weights;
    if (v.size() != levels) v.resize(levels);
    if (e.size() != levels) e.resize(levels);
    std::copy(from, from + levels, v.begin());
    std::copy(from + levels, from + 2 * levels, e.begin());
}
}  // namespace

unsigned MODEL_GENERATOR::HeuristicPT::recordAtom(unsigned s) const { return uint32_t(record(s)[0]); }

bool MODEL_GENERATOR::HeuristicPT::recordNegative(unsigned s) const {
    return (uint32_t(record(s)[0] >> 32) & RECORD_NEGATIVE) != 0;
}

// Every counters of a program with cost levels has them, and none of one without.
void MODEL_GENERATOR::HeuristicPT::store(unsigned s, unsigned a, bool negative, const HeuristicCounters &counters,
                                         const HeuristicCounters *complement, const uint64_t *key) {
    // Layout: the head word, the counters, the complement's counters, the costs from
    // CACHE_RECORD_HEAD, and the key at cacheKeyOffset(). With 3 levels the item's costs take cost
    // words 0 to 5 and the complement's 6 to 11. Parts that are absent keep whatever the slot held
    // before; the flags alone tell whether they may be read.
    uint64_t *r = record(s);
    const unsigned levels = gen->levels;
    uint32_t flags = 0;
    if (negative) flags |= RECORD_NEGATIVE;
    if (complement) flags |= RECORD_COMPLEMENT;
    if (key) {
        flags |= RECORD_KEYED;
        std::copy(key, key + gen->cacheKeyWords, r + gen->cacheKeyOffset());
    }
    r[0] = uint64_t(a) | uint64_t(flags) << 32;
    packCounters(r + 1, counters);
    uint64_t *costs = r + CACHE_RECORD_HEAD;
    if (levels) packCosts(costs, counters, levels);
    if (complement) {
        packCounters(r + 1 + HeuristicCounters::INTS / 2, *complement);
        if (levels) packCosts(costs + 2 * levels, *complement, levels);
    }
}

bool MODEL_GENERATOR::HeuristicPT::recordComplement(unsigned s) const {
    return (uint32_t(record(s)[0] >> 32) & RECORD_COMPLEMENT) != 0;
}

// Makes the key on first use if the record was stored without one, and then flags it as present.
// Despite the const this writes to the record, and it may overwrite gen->cacheView, so a caller
// that needs the view must load it afterwards.
const uint64_t *MODEL_GENERATOR::HeuristicPT::recordKey(unsigned s) const {
    uint64_t *r = record(s);
    uint64_t *key = r + gen->cacheKeyOffset();
    if (!(uint32_t(r[0] >> 32) & RECORD_KEYED)) {
        load(s, gen->cacheView);
        GreaterEqualHeuristic(gen->heuristicSequence, gen->combinationSequence).cacheKey(gen->cacheView, gen->levels, key);
        r[0] |= uint64_t(RECORD_KEYED) << 32;
    }
    return key;
}

void MODEL_GENERATOR::HeuristicPT::load(unsigned s, HeuristicItem &out) const {
    const uint64_t *r = record(s);
    const unsigned levels = gen->levels;
    const uint32_t flags = uint32_t(r[0] >> 32);
    out.atom = uint32_t(r[0]);
    out.negative = flags & RECORD_NEGATIVE;
    out.hasComplement = flags & RECORD_COMPLEMENT;
    const uint64_t *costs = r + CACHE_RECORD_HEAD;
    unpackCounters(r + 1, out.counters);
    if (levels) unpackCosts(costs, out.counters, levels);
    if (out.hasComplement) {
        unpackCounters(r + 1 + HeuristicCounters::INTS / 2, out.complement);
        if (levels) unpackCosts(costs + 2 * levels, out.complement, levels);
    }
}

// Only the order moves; the records stay in their slots. From the order 2, 0, 1 the result is 0,
// 1, and slot 2 is free for the next insertion because the order no longer names it.
void MODEL_GENERATOR::HeuristicPT::popFront() {
    if (count == 0) return;
    for (unsigned i = 1; i < count; ++i) ord(i - 1) = ord(i);
    --count;
}

// Drops leading entries that values set since their insertion have made unusable. It stops at the
// first one that still holds, so entries behind the front may be outdated, and the cache may end
// up empty.
void MODEL_GENERATOR::HeuristicPT::getFirstRealPT() {
    while (count > 0) {
        const unsigned a = recordAtom(orders[0]);
        bool real = recordNegative(orders[0]) ? gen->isNegativePT(a, *I) : gen->isPositivePT(a, *I);
        if (real) return;
        popFront();
    }
}

// Keeps the best cacheSize items, most preferred first. A new item goes before the first entry it
// is at least as good as, so among equals the later one leads.
void MODEL_GENERATOR::HeuristicPT::insertIntoCache(unsigned a, bool negative, const HeuristicCounters &counters,
                                                   const HeuristicCounters *complement) {
    HeuristicItem &scratch = gen->cacheScratch;
    setItem(scratch, a, negative, counters, complement);
    GreaterEqualHeuristic cmp(gen->heuristicSequence, gen->combinationSequence);
    // The new item's key is made as far as the comparisons read it: most
    // items rank below the last entry at their first index.
    const size_t words = gen->cacheKeyWords;
    // Without key words every comparison goes through compareItems on unpacked records.
    uint64_t *key = words ? gen->cacheScratchKey.data() : nullptr;
    size_t made = 0, nextIndex = 0;
    auto keyWord = [&](size_t w) {
        while (made <= w) made += cmp.cacheKeyPart(scratch, gen->levels, gen->cacheKeySteps[nextIndex++], key + made);
        return key[w];
    };
    // Keys compare word by word as unsigned numbers, and the first difference decides. Equal keys
    // give true, which matches the >= 0 of compareItems.
    auto atLeastKey = [&](const uint64_t *k) {
        for (size_t w = 0; w < words; ++w)
            if (keyWord(w) != k[w]) return key[w] > k[w];
        return true;
    };

    HeuristicItem &view = gen->cacheView;
    auto preferred = [&](unsigned i) {
        const unsigned s = ord(i);
        // Keys are compared only when both items have a complement or both lack one; mixed pairs
        // take the full comparison.
        if (key && recordComplement(s) == scratch.hasComplement) {
            const bool atLeast = atLeastKey(recordKey(s));
            if (CHECKED_BUILD) {
                load(s, view);
                assert(atLeast == (cmp.compareItems(scratch, view) >= 0));
            }
            return atLeast;
        }
        load(s, view);
        return cmp.compareItems(scratch, view) >= 0;
    };
    unsigned pos = count;
    // The last entry is asked first, as failing there settles the matter with one comparison. With
    // a full cache ranked 9, 7, 4, a new 3 is turned away at once, while a new 7 goes before the
    // old 7 and pushes out the 4. With room left, the 3 is appended.
    if (count > 0 && preferred(count - 1)) {
        for (pos = 0; pos < count; ++pos)
            if (preferred(pos)) break;
    } else if (count >= cacheSize) {
        return;  // not preferred to the last entry of a full cache
    }
    // A free slot: one not in the order, or the evicted last one.
    unsigned s;
    if (count < cacheSize) {
        auto used = [this](unsigned x) {
            for (unsigned i = 0; i < count; ++i)
                if (ord(i) == x) return true;
            return false;
        };
        // Fewer than cacheSize slots are in use here, so the search finds a free one before it
        // leaves the region.
        for (s = 0; used(s); ++s) {
        }
    } else {
        s = ord(--count);
        if (pos > count) pos = count;
    }
    // The comparisons may have stopped early, but a record flagged as keyed must hold the whole
    // key, so the remaining words are made now.
    if (key) keyWord(words - 1);
    store(s, a, negative, scratch.counters, scratch.hasComplement ? &scratch.complement : nullptr, key);
    for (unsigned i = count; i > pos; --i) ord(i) = ord(i - 1);
    ord(pos) = s;
    ++count;
}

// In a kept pass the considered flags are not used: an atom counts as considered if the current
// unit or an earlier one has marked it.
bool MODEL_GENERATOR::HeuristicPT::considered(unsigned a, bool negative) const {
    const KeptRanking &k = gen->rank;
    if (k.pass != RankPass::KEPT) return gen->isAlreadyConsideredAsPT(a, negative);
    // Only a's own unit marks it negative, after asking.
    return !negative && k.marker[a] <= k.current;
}

// Exact and verify passes set only the flags, a kept pass only the unit's record, and a recording
// pass both.
void MODEL_GENERATOR::HeuristicPT::markConsidered(unsigned a, bool negative) {
    KeptRanking &k = gen->rank;
    if (k.pass != RankPass::KEPT) gen->setAlreadyConsideredAsPT(a, negative);
    if (k.pass != RankPass::RECORD && k.pass != RankPass::KEPT) return;
    KeptRanking::Unit &u = k.units[k.current];
    if (negative) {
        u.handled |= KeptRanking::HANDLED_NEGATIVE;
        return;
    }
    if (a == k.current)
        u.handled |= KeptRanking::HANDLED_POSITIVE;
    else
        u.marked = a;
    // Marks from later units are stale here: a later unit marks a only
    // when no earlier one has.
    if (k.marker[a] == KeptRanking::NONE || k.marker[a] > k.current) k.marker[a] = k.current;
}

// Each unit owns three leaves: position 0 for its atom, 1 for the other head atom handled with it,
// 2 for its negative literal. Unit 7 has leaves 21, 22 and 23. A kept pass only updates leaves and
// leaves the cache alone.
void MODEL_GENERATOR::HeuristicPT::offer(unsigned position, unsigned a, bool negative, const HeuristicCounters &counters,
                                         const HeuristicCounters *complement, uint32_t entry, uint32_t complementEntry) {
    KeptRanking &k = gen->rank;
    if (k.pass != RankPass::KEPT) insertIntoCache(a, negative, counters, complement);
    if (k.pass != RankPass::RECORD && k.pass != RankPass::KEPT) return;
    HeuristicItem &scratch = gen->cacheScratch;
    // insertIntoCache has made it already.
    if (k.pass == RankPass::KEPT) setItem(scratch, a, negative, counters, complement);
    int64_t key[64];
    std::vector<int64_t> wide;
    int64_t *out = key;
    if (k.keyLength > 64) {
        wide.resize(k.keyLength);
        out = wide.data();
    }
    GreaterEqualHeuristic(gen->heuristicSequence, gen->combinationSequence).rankKey(scratch, out);
    gen->setLeaf(3 * k.current + position, out, entry, complementEntry, k.pass == RankPass::KEPT);
}

// False stops the scan, but for two different reasons: in a kept or verify pass it means the pass
// is given up, which k.failed records, and otherwise it means a conflict.
bool MODEL_GENERATOR::HeuristicPT::lookaheadFailed() {
    KeptRanking &k = gen->rank;
    if (k.pass == RankPass::KEPT || k.pass == RankPass::VERIFY) {
        // The exact scan takes over from the start: nothing of it may stay.
        k.failed = true;
        gen->clearLookaheadQueue();
        return false;
    }
    // A learnt nogood that holds now makes the rest of the ranking moot.
    return gen->LookaheadPropagate(*I) && gen->nogoodsHold(*I);
}

// Measures one literal and offers it for ranking. A failed look-ahead raises failedCount and
// offers nothing; the result is still true if the forced value could be propagated, so the scan
// goes on under changed values.
bool MODEL_GENERATOR::HeuristicPT::HandlePT(unsigned a, bool negative, unsigned &okCount, unsigned &failedCount) {
    MODEL_GENERATOR &g = *gen;
    markConsidered(a, negative);
    const bool complements = OptionHeuristicsConsiderComplementaryPT;
    // Measured into the item the cache ranks, which then copies nothing.
    HeuristicItem &item = g.cacheScratch;
    HeuristicCounters &result = item.counters, &complementResult = item.complement;
    if (!g.CalculateHeuristicValue(a, negative, *I, &result, complements ? &complementResult : nullptr)) {
        ++failedCount;
        return lookaheadFailed();
    }
    ++okCount;
    const uint32_t entry = lookaheadEntry(a, negative, !negative);
    const uint32_t complementEntry = complements ? lookaheadEntry(a, !negative, false) : KeptRanking::NONE;
    offer(negative ? 2 : 0, a, negative, result, complements ? &complementResult : nullptr, entry, complementEntry);

    // With a single supporting rule of two open head atoms, making a false
    // makes the other head atom true: its counters are a's complement's.
    if (!complements || negative || g.potentialSupport[a] != 1) return true;
    const uint32_t r = g.onlySupportingRule(a);
    if (r == NO_RULE) return true;
    const RuleRecord &x = g.rule(r);
    // The rule must be down to its two open head atoms, with nothing open in the body, for one
    // atom being false to force the other.
    if (x.openHead != 2 || x.openPosBody != 0 || x.openNegBody != 0) return true;
    int other = -1;
    for (uint32_t h : g.flatRule(r).head())
        if (h != a && I->isUndefined(h)) {
            other = int(h);
            break;
        }
    if (other < 0) return true;
    unsigned b = unsigned(other);
    // The other atom can be reached from either side; whoever comes first ranks it, and the mark
    // keeps it from being measured again.
    if (considered(b, false)) return true;
    markConsidered(b, false);
    // b's counters are a's complement's, b's complement's a's (or b false).
    std::swap(result, complementResult);
    uint32_t otherEntry = entry;
    // If b has further support, a being true does not make b false, so the counters of b false
    // must be measured separately.
    if (g.potentialSupport[b] != 1) {
        ++g.lookaheadsPerformed;
        if (g.Lookahead(b, true, false, *I)) {
            ++g.inconsistentLookaheads;
            ++failedCount;
            return lookaheadFailed();
        }
        ++okCount;
        complementResult.assignFrom(g.current);
        otherEntry = lookaheadEntry(b, true, false);
    }
    // b's complement: b false (just measured), or, with a single supporting
    // rule for b too, a true (which leaves b unsupported).
    offer(1, b, false, result, &complementResult, complementEntry, otherEntry);
    return true;
}

// Counts, for each open literal, the triples in which one literal is true and the other two are
// open. Returns false when no tally was made, either because there is nothing to tally or, with
// whenCheaper, because walking the true literals' triples would take at least as many words as
// walking those of the undefined atoms.
bool MODEL_GENERATOR::tallyTwoOpenTriples(bool whenCheaper) {
    if (tripleTally.empty()) return false;
    auto triples = [this](uint32_t code) { return occurrences(code >> 1, OCC_TRIPLES + (code & 1)); };
    // Each settled code's complement is a true literal (unless that is
    // settled too, and satisfies its constraints).
    auto eachTrue = [this](auto &&f) {
        // A code is twice the atom plus a sign bit, so c ^ 1 is the other literal of the same
        // atom: settled code 6 gives 7, both of atom 3.
        for (uint32_t c : settledAtRoot) f(c ^ 1);
        for (uint32_t c : settledTrail) f(c ^ 1);
    };
    if (whenCheaper) {
        size_t fromTrue = 0, fromUndefined = 0;
        eachTrue([&](uint32_t y) { fromTrue += triples(y).size(); });
        for (unsigned a = firstUndefined(), end = endUndefined(); a != end; a = nextUndefined(a)) {
            const ATOM_RECORD &A = atomRecords[a];
            fromUndefined += A.start[OCC_TRIPLES + 2] - A.start[OCC_TRIPLES];
        }
        if (fromTrue >= fromUndefined) return false;
    }
    // A new stamp empties the tally without touching it. When the stamp wraps to 0 the old ones
    // are cleared, or counts from long ago would pass as current.
    if (++tripleTallyStamp == 0) {
        for (TripleTally &t : tripleTally) t.stamp = 0;
        tripleTallyStamp = 1;
    }
    const uint32_t stamp = tripleTallyStamp;
    TripleTally *tally = tripleTally.data();
    const uint8_t *done = settled.data();
    auto open = [done](uint32_t x) { return (done[x] | done[x ^ 1]) == 0; };
    auto add = [tally, stamp](uint32_t x) {
        TripleTally &t = tally[x];
        if (t.stamp != stamp) t = {stamp, 0};
        ++t.count;
    };
    eachTrue([&](uint32_t y) {
        if (done[y]) return;
        const WORDS w = triples(y);
        for (const uint32_t *p = w.b; p != w.e; p += 2) {
            // Each of the pair counts only if its partner is open. A triple with a second true
            // literal therefore adds nothing to the remaining open one, and no triple is counted
            // twice for an open literal.
            if (open(p[1])) add(p[0]);
            if (open(p[0])) add(p[1]);
        }
    });
    return true;
}

// Gathers the two-open counts of the undefined atoms, and with n and s the figures from which
// scanPass gets its threshold. It must run over the whole range before the first look-ahead of the
// scan.
bool MODEL_GENERATOR::HeuristicPT::candidatePass(unsigned &n, unsigned long &s) {
    MODEL_GENERATOR &g = *gen;
    const bool record = g.rank.pass == RankPass::RECORD;
    n = 0;
    s = 0;
    g.tripleTallied = g.tallyTwoOpenTriples();
    for (unsigned a = g.firstUndefined(), end = g.endUndefined(); a != end; a = g.nextUndefined(a)) {
        if (!I->isUndefined(a)) continue;
        uint32_t addPositive, addNegative;
        bool positive, negative;
        g.twoOpenCounts(a, *I, g.consideredPositivePT[a], g.consideredNegativePT[a], addPositive, addNegative,
                        positive, negative);
        if (positive) {
            if (addPositive) {
                g.twoOpenPositive[a] += addPositive;
                // Listed so that init sets the count back to zero; otherwise it would carry over
                // into a later ranking.
                g.touchedPT.push_back(a);
            }
            ++n;
            // The negative count has not been raised yet at this point. Starting from zero,
            // additions of 3 and 2 put 3 into s here and 5 below, so s grows by 8 and n by 2.
            s += g.twoOpenPositive[a] + g.twoOpenNegative[a];
        }
        if (negative) {
            if (addNegative) {
                g.twoOpenNegative[a] += addNegative;
                g.touchedPT.push_back(a);
            }
            ++n;
            s += g.twoOpenPositive[a] + g.twoOpenNegative[a];
        }
        if (record) g.recordCandidate(a, addPositive, addNegative, positive, negative);
    }
    // The tally describes the values as they were when it was made, so its use ends before
    // look-aheads can change them.
    g.tripleTallied = false;
    return n > 0;
}

// Ranks the literals of one atom that reach the threshold. False means that the scan must stop, as
// HandlePT decided.
bool MODEL_GENERATOR::HeuristicPT::scanUnit(unsigned a, unsigned long threshold, bool &first, unsigned &okCount,
                                            unsigned &failedCount) {
    MODEL_GENERATOR &g = *gen;
    if (!I->isUndefined(a)) return true;
    const bool kept = g.rank.pass == RankPass::KEPT;
    // Widened before adding, so that two large 32-bit counts cannot wrap around.
    uint64_t twoOpen = kept ? uint64_t(g.rank.twoPositive[a]) + g.rank.twoNegative[a]
                            : uint64_t(g.twoOpenPositive[a]) + g.twoOpenNegative[a];
    if (twoOpen < threshold) return true;
    if (!considered(a, false) && g.isPositivePT(a, *I)) {
        // `first` makes a whole ranking count as one choice point, however many literals it
        // measures.
        if (first) ++g.choicePoints;
        if (!HandlePT(a, false, okCount, failedCount)) return false;
        first = false;
    }
    // The positive look-ahead above may have settled a, hence the second test for UNDEFINED.
    if (OptionUseOldPTs && I->isUndefined(a) && !considered(a, true) && g.isNegativePT(a, *I)) {
        if (first) ++g.choicePoints;
        if (!HandlePT(a, true, okCount, failedCount)) return false;
        first = false;
    }
    return true;
}

// Runs one full scan in the given mode and always leaves k.pass at EXACT. A recording scan
// additionally keeps what each unit did, for keptPass to build on later.
bool MODEL_GENERATOR::HeuristicPT::scanPass(RankPass pass, bool &first, unsigned &okCount, unsigned &failedCount) {
    MODEL_GENERATOR &g = *gen;
    KeptRanking &k = g.rank;
    if (pass == RankPass::RECORD) g.clearKeptRecords();
    k.pass = pass;
    unsigned n;
    unsigned long s;
    candidatePass(n, s);
    const unsigned long threshold = candidateThreshold(g.level, n, s);
    const uint64_t lookaheadsBefore = g.lookaheadsPerformed;
    for (unsigned a = g.firstUndefined(), end = g.endUndefined(); a != end; a = g.nextUndefined(a)) {
        const bool record = k.pass == RankPass::RECORD;
        const uint64_t lookaheads = g.lookaheadsPerformed, saved = k.reach;
        const unsigned ok = okCount;
        if (record) g.beginUnit(a);
        if (!scanUnit(a, threshold, first, okCount, failedCount)) {
            k.pass = RankPass::EXACT;
            return false;
        }
        if (!record) continue;
        // Only the recording ends here; the scan itself carries on as an exact one, since units
        // already recorded were measured under other values.
        if (failedCount > 0 || !g.memo.enabled) {
            // The interpretation changed under the scan: no record of it.
            k.pass = RankPass::EXACT;
            g.keptFailed();
        } else {
            // The differences against the values taken before scanUnit are the unit's own
            // look-aheads, successes and reach.
            g.endUnit(a, g.lookaheadsPerformed - lookaheads, okCount - ok, k.reach - saved);
        }
    }
    if (k.pass == RankPass::RECORD) {
        k.pass = RankPass::EXACT;
        k.threshold = threshold;
        g.buildTree();
        k.valid = true;
        if (g.verifyKeptRanking) verifyPass(false, okCount, g.lookaheadsPerformed - lookaheadsBefore, !first);
    }
    k.pass = RankPass::EXACT;
    return true;
}

// Fills the cache with ranked literals. False reports a conflict; true with noPT set means that
// there is nothing left to choose from.
bool MODEL_GENERATOR::HeuristicPT::init() {
    MODEL_GENERATOR &g = *gen;
    KeptRanking &k = g.rank;
    bool firstRound = true;
    for (;;) {
        // Each round starts with no atom considered, so literals handled in an earlier round can
        // be ranked again under the values set since.
        for (unsigned a : g.touchedPT) {
            g.consideredPositivePT[a] = g.consideredNegativePT[a] = 0;
            g.twoOpenPositive[a] = g.twoOpenNegative[a] = 0;
        }
        g.touchedPT.clear();
        bool first = true;
        unsigned okCount, failedCount;
        bool firstPass = firstRound;
        firstRound = false;
        do {
            okCount = failedCount = 0;
            // The kept ranking is tried only in the first pass of the first round, as later passes
            // follow look-aheads that have changed values. If keptPass gives up, the full scan
            // below does the work.
            if (firstPass && k.enabled && k.valid && g.memo.enabled && keptPass(okCount)) {
                if (k.handledUnits) {
                    ++g.choicePoints;
                    first = false;
                }
            } else {
                RankPass pass = RankPass::EXACT;
                if (firstPass && k.enabled && g.memo.enabled) {
                    // k.skip counts down the rankings that go by without recording.
                    if (k.skip == 0)
                        pass = RankPass::RECORD;
                    else
                        --k.skip;
                }
                if (!scanPass(pass, first, okCount, failedCount)) return false;
            }
            // The pass is repeated while every look-ahead failed: their forced values may have
            // opened new candidates. One success, or nothing tried at all, ends it.
            firstPass = false;
        } while (okCount == 0 && failedCount > 0);
        if (count == 0) {
            noPT = true;
            return true;
        }
        // Values forced later in the same scan can have overtaken entries ranked before them. If
        // none is left, the next round ranks anew.
        getFirstRealPT();
        if (count > 0) return true;
    }
}
