// Look-ahead results kept across choice points, and what invalidates them.
#include <algorithm>
#include <cassert>
#include <functional>
#include <iostream>

#include "core/options.h"
#include "generate/generate.h"

namespace {
// How often the memo weighs its upkeep against what it saved; within the
// first window it also looks this often whether it has saved anything at
// all since the first change.
constexpr uint64_t WINDOW = 4096, EARLY_WINDOW = 1024;
// Words of look-ahead results per occurrence of an atom in a rule or
// constraint (and per atom), and words for any program.
constexpr uint64_t WORDS_PER_OCCURRENCE = 8, WORDS_ALWAYS = uint64_t(1) << 16;
}  // namespace


std::vector<uint32_t> MODEL_GENERATOR::twoStepReach() const {
    unsigned n = GINTERPRET::SIZE;
    std::vector<uint32_t> reach(n, 0), reach2(n, 0);
    // The count forEachNeighbour would visit, from the occurrence lists alone:
    // walking them would be quadratic in the size of a long rule.
    auto ruleSize = [this](uint32_t r) {
        const FlatRule x = flatRule(r);
        return uint64_t(x.e - x.h);
    };
    for (unsigned a = 0; a < n; ++a) {
        uint64_t s = 1;
        for (uint32_t r : headOccurrences.of(a)) s += ruleSize(r);
        for (uint32_t r : posBodyOccurrences.of(a)) s += ruleSize(r);
        for (uint32_t r : negBodyOccurrences.of(a)) s += ruleSize(r);
        for (unsigned sign = 0; sign < 2; ++sign)
            for (uint32_t step : occurrences(a, OCC_STEPS + sign))
                s += stepKind(step) == STEP_LONG ? constraints[step >> 2].size() : stepKind(step) == STEP_BINARY ? 2 : 3;
        reach[a] = s > CHANGE_REACH ? CHANGE_REACH + 1 : uint32_t(s);
    }
    for (unsigned a = 0; a < n; ++a) {
        uint64_t s = 0;
        if (reach[a] > CHANGE_REACH)
            s = CHANGE_REACH + 1;
        else
            forEachNeighbour(a, [&](unsigned p) { s += reach[p]; });
        reach2[a] = s > CHANGE_REACH ? CHANGE_REACH + 1 : uint32_t(s);
    }
    return reach2;
}

void MODEL_GENERATOR::resetLookaheadMemo() {
    LookaheadMemo &m = memo;
    m = LookaheadMemo();
    m.enabled = useLookaheadMemo && OptionUseHeuristics && lookaheadsLocal() && !gusActive;
    resetKeptRanking();
    if (!m.enabled) return;
    unsigned n = GINTERPRET::SIZE;
    m.counters.assign(size_t(n) * 3, {});
    m.generation.assign(size_t(n) * 3, 0);
    m.valid.assign(size_t(n) * 3, 0);
    m.entryReach.assign(size_t(n) * 3, 0);
    m.watch.assign(n, {});
    m.isWatched.assign(n, 0);
    m.seen.assign(n, 0);
    m.reach2 = twoStepReach();
    m.pairBudget = resultBudget();
}

uint64_t MODEL_GENERATOR::resultBudget() const {
    if (resultBudgetOverride) return resultBudgetOverride;
    uint64_t occurrences = GINTERPRET::SIZE;
    for (unsigned list : {unsigned(OCC_HEAD), unsigned(OCC_POS), unsigned(OCC_NEG), unsigned(OCC_STEPS), OCC_STEPS + 1u})
        occurrences += OccurrenceView{this, list}.total();
    return WORDS_PER_OCCURRENCE * occurrences + WORDS_ALWAYS;
}

void MODEL_GENERATOR::dropEntry(std::pair<uint32_t, uint32_t> watcher) {
    LookaheadMemo &m = memo;
    if (m.generation[watcher.first] != watcher.second || !m.valid[watcher.first]) return;
    m.valid[watcher.first] = 0;
    if (rank.tracking) rank.dropped.push_back(watcher.first);
}

void MODEL_GENERATOR::forgetWatchers(unsigned p) {
    LookaheadMemo &m = memo;
    auto &w = m.watch[p];
    for (const auto &e : w) dropEntry(e);
    m.emptied += !w.empty();
    w.clear();
    // Near the budget, emptied lists give their room back: lists that
    // once were long must not keep the budget from the others.
    if (2 * m.room > m.pairBudget && w.capacity() > 0) {
        assert(m.room >= w.capacity());
        m.room -= w.capacity();
        std::vector<std::pair<uint32_t, uint32_t>>().swap(w);
    }
}

void MODEL_GENERATOR::forgetBroad() {
    LookaheadMemo &m = memo;
    for (const auto &e : m.broad) dropEntry(e);
    m.broad.clear();
}

void MODEL_GENERATOR::flushLookaheadMemo() {
    LookaheadMemo &m = memo;
    // Changes the kept ranking does not see.
    if (!rank.tracking) rank.valid = false;
    if (!m.filled) {
        m.filled = true;
        m.upkeep = 0;
    }
    assert(!m.changed.empty());
    forgetBroad();
    bool all = false;
    for (unsigned x : m.changed)
        if (m.reach2[x] > CHANGE_REACH) {
            all = true;
            break;
        }
    if (all) {
        for (unsigned p : m.watched) {
            m.upkeep += m.watch[p].size();
            forgetWatchers(p);
            m.isWatched[p] = 0;
        }
        m.watched.clear();
        m.emptied = 0;
    } else {
        if (++m.stamp == 0) {
            std::fill(m.seen.begin(), m.seen.end(), 0u);
            m.stamp = 1;
        }
        for (unsigned x : m.changed) {
            if (m.seen[x] == m.stamp) continue;
            m.seen[x] = m.stamp;
            m.upkeep += m.reach2[x];
            forEachWithinTwoSteps(x, [this](unsigned q) {
                if (!memo.watch[q].empty()) forgetWatchers(q);
            });
        }
        // Atoms whose lists ran empty leave the watched list once they
        // could be half of it: a walk of the list per flush would make
        // every choice point cost the size of the program.
        if (m.emptied > 64 && 2 * m.emptied > m.watched.size()) {
            m.emptied = 0;
            size_t k = 0;
            for (unsigned p : m.watched)
                if (!m.watch[p].empty())
                    m.watched[k++] = p;
                else
                    m.isWatched[p] = 0;
            m.watched.resize(k);
        }
    }
    m.changed.clear();
}

void MODEL_GENERATOR::storeLookahead(unsigned entry, size_t trailStart, const GINTERPRET &I) {
    LookaheadMemo &m = memo;
    assert(trailStart < I.trail.size() && I.trail[trailStart].first < 0);
    uint64_t set = I.trail.size() - trailStart - 1;
    m.upkeep += set;
    // Nothing can have been saved before the first change.
    ++m.stores;
    const bool weigh = m.stores % WINDOW == 0 ? 2 * m.saved < m.upkeep
                                              : m.stores % EARLY_WINDOW == 0 && m.stores < WINDOW && m.saved == 0;
    if (weigh && m.filled) {
        // Not worth its upkeep here; the search goes on without it.
        m = LookaheadMemo();
        return;
    }
    m.entryReach[entry] = uint32_t(set);
    uint32_t gen = ++m.generation[entry];
    m.valid[entry] = 1;
    for (unsigned i = 0; i < HeuristicCounters::INTS; ++i) m.counters[entry][i] = current.field(i);
    if (m.room + set > m.pairBudget) {
        ++broadResults;
        m.broad.push_back({entry, gen});
        return;
    }
    for (size_t i = trailStart + 1; i < I.trail.size(); ++i) {
        unsigned p = unsigned(I.trail[i].first);
        if (!m.isWatched[p]) {
            m.isWatched[p] = 1;
            m.watched.push_back(p);
        }
        auto &w = m.watch[p];
        // An atom set twice in one look-ahead is watched once.
        if (!w.empty() && w.back().first == entry && w.back().second == gen) continue;
        // Entries stored again leave stale pairs behind: drop them as the
        // list doubles, so it follows the live entries.
        if (w.size() >= 8 && (w.size() & (w.size() - 1)) == 0)
            w.erase(std::remove_if(w.begin(), w.end(),
                                   [&m](const auto &e) { return m.generation[e.first] != e.second; }),
                    w.end());
        const size_t before = w.capacity();
        w.push_back({entry, gen});
        m.room += w.capacity() - before;
    }
    peakWatchRoom = std::max(peakWatchRoom, m.room);
}

// ---------------------------------------------------------------------------
// The kept ranking.

void MODEL_GENERATOR::resetKeptRanking() {
    KeptRanking &k = rank;
    k = KeptRanking();
    k.enabled = memo.enabled && useKeptRanking && !verifyLookaheadMemo &&
                GreaterEqualHeuristic(heuristicSequence, combinationSequence).hasRankKeys();
    k.keyLength = unsigned(heuristicSequence.size());
}

void MODEL_GENERATOR::clearKeptRecords() {
    KeptRanking &k = rank;
    k.valid = false;
    const unsigned n = GINTERPRET::SIZE;
    if (k.units.size() == n) {
        std::fill(k.units.begin(), k.units.end(), KeptRanking::Unit());
        std::fill(k.marker.begin(), k.marker.end(), KeptRanking::NONE);
        std::fill(k.twoPositive.begin(), k.twoPositive.end(), 0u);
        std::fill(k.twoNegative.begin(), k.twoNegative.end(), 0u);
        std::fill(k.sumShare.begin(), k.sumShare.end(), 0u);
        std::fill(k.candidateShare.begin(), k.candidateShare.end(), uint8_t(0));
        std::fill(k.leaf.begin(), k.leaf.end(), KeptRanking::NONE);
    } else {
        allocateKeptRecords(n);
    }
    k.records.clear();
    k.freeRecords.clear();
    k.n = k.s = k.lookaheads = k.ok = k.handledUnits = k.saved = 0;
}

// Only a search that ranks by look-ahead needs them: allocated at its first scan.
void MODEL_GENERATOR::allocateKeptRecords(unsigned n) {
    KeptRanking &k = rank;
    k.units.assign(n, KeptRanking::Unit());
    k.marker.assign(n, KeptRanking::NONE);
    k.twoPositive.assign(n, 0);
    k.twoNegative.assign(n, 0);
    k.sumShare.assign(n, 0);
    k.candidateShare.assign(n, 0);
    k.stamp.assign(n, 0);
    k.leaf.assign(size_t(n) * 3, KeptRanking::NONE);
    // Leaves at treeLeaves..2 treeLeaves, node i over 2i and 2i + 1: every
    // node is below node 1, and the order has no ties, so node 1 holds the
    // best leaf whatever the shape.
    k.treeLeaves = std::max<size_t>(1, size_t(n) * 3);
    k.tree.assign(2 * k.treeLeaves, KeptRanking::NONE);
}

void MODEL_GENERATOR::recordCandidate(unsigned a, uint32_t positive, uint32_t negative, bool isPositive,
                                      bool isNegative) {
    KeptRanking &k = rank;
    k.n -= k.candidateShare[a];
    k.s -= k.sumShare[a];
    positive = isPositive ? positive : 0;
    negative = isNegative ? negative : 0;
    k.twoPositive[a] = positive;
    k.twoNegative[a] = negative;
    // As the candidate pass adds: the positive literal before a's negative
    // count is known, the negative one after.
    k.sumShare[a] = (isPositive ? positive : 0) + (isNegative ? positive + negative : 0);
    k.candidateShare[a] = uint8_t(isPositive + isNegative);
    k.n += k.candidateShare[a];
    k.s += k.sumShare[a];
}

void MODEL_GENERATOR::updateKeptCandidate(unsigned p, const GINTERPRET &I) {
    uint32_t positive = 0, negative = 0;
    bool isPositive = false, isNegative = false;
    if (I.isUndefined(p)) twoOpenCounts(p, I, false, false, positive, negative, isPositive, isNegative);
    recordCandidate(p, positive, negative, isPositive, isNegative);
}

void MODEL_GENERATOR::beginUnit(unsigned u) {
    rank.current = u;
    rank.units[u] = KeptRanking::Unit();
}

void MODEL_GENERATOR::endUnit(unsigned u, uint64_t lookaheads, unsigned ok, uint64_t saved) {
    KeptRanking &k = rank;
    KeptRanking::Unit &r = k.units[u];
    assert(lookaheads <= 5 && ok <= 3);
    r.lookaheads = uint8_t(lookaheads);
    r.ok = uint8_t(ok);
    r.saved = saved;
    k.lookaheads += r.lookaheads;
    k.ok += r.ok;
    k.handledUnits += r.handled != 0;
    k.saved += r.saved;
}

void MODEL_GENERATOR::removeUnit(unsigned u) {
    KeptRanking &k = rank;
    KeptRanking::Unit &r = k.units[u];
    assert(k.lookaheads >= r.lookaheads && k.ok >= r.ok && k.saved >= r.saved);
    k.lookaheads -= r.lookaheads;
    k.ok -= r.ok;
    k.handledUnits -= r.handled != 0;
    k.saved -= r.saved;
    if ((r.handled & KeptRanking::HANDLED_POSITIVE) && k.marker[u] == u) k.marker[u] = KeptRanking::NONE;
    if (r.marked != KeptRanking::NONE && k.marker[r.marked] == u) k.marker[r.marked] = KeptRanking::NONE;
    for (unsigned slot = 0; slot < 3; ++slot) clearLeaf(3 * u + slot);
    r = KeptRanking::Unit();
}

void MODEL_GENERATOR::setLeaf(unsigned leaf, const int64_t *key, uint32_t entry, uint32_t complementEntry,
                              bool update) {
    KeptRanking &k = rank;
    assert(k.leaf[leaf] == KeptRanking::NONE);
    const size_t width = k.keyLength + 1;
    uint32_t at;
    if (!k.freeRecords.empty()) {
        at = k.freeRecords.back();
        k.freeRecords.pop_back();
    } else {
        at = uint32_t(k.records.size() / width);
        k.records.resize(k.records.size() + width);
    }
    int64_t *r = &k.records[size_t(at) * width];
    std::copy(key, key + k.keyLength, r);
    r[k.keyLength] = int64_t(uint64_t(entry) | (uint64_t(complementEntry) << 32));
    k.leaf[leaf] = at;
    if (update) updateTree(leaf);
}

void MODEL_GENERATOR::clearLeaf(unsigned leaf) {
    KeptRanking &k = rank;
    if (k.leaf[leaf] == KeptRanking::NONE) return;
    k.freeRecords.push_back(k.leaf[leaf]);
    k.leaf[leaf] = KeptRanking::NONE;
    updateTree(leaf);
}

// The cache's order: the larger key, and on equal keys the later scan position.
bool MODEL_GENERATOR::betterLeaf(uint32_t x, uint32_t y) const {
    const KeptRanking &k = rank;
    if (x == KeptRanking::NONE) return false;
    if (y == KeptRanking::NONE) return true;
    const size_t width = k.keyLength + 1;
    const int64_t *a = &k.records[size_t(k.leaf[x]) * width], *b = &k.records[size_t(k.leaf[y]) * width];
    for (unsigned i = 0; i < k.keyLength; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return x > y;
}

void MODEL_GENERATOR::updateTree(unsigned leaf) {
    KeptRanking &k = rank;
    size_t i = k.treeLeaves + leaf;
    k.tree[i] = k.leaf[leaf] == KeptRanking::NONE ? KeptRanking::NONE : leaf;
    for (i /= 2; i >= 1; i /= 2) {
        uint32_t x = k.tree[2 * i], y = k.tree[2 * i + 1];
        uint32_t was = k.tree[i], now = betterLeaf(y, x) ? y : x;
        // Above a node whose winner stays another leaf, nothing changes.
        if (now == was && was != leaf) break;
        k.tree[i] = now;
    }
}

void MODEL_GENERATOR::buildTree() {
    KeptRanking &k = rank;
    for (size_t l = 0; l < k.treeLeaves; ++l)
        k.tree[k.treeLeaves + l] = l < k.leaf.size() && k.leaf[l] != KeptRanking::NONE ? uint32_t(l) : KeptRanking::NONE;
    assert(k.treeLeaves >= k.leaf.size());
    for (size_t i = k.treeLeaves - 1; i >= 1; --i) {
        uint32_t x = k.tree[2 * i], y = k.tree[2 * i + 1];
        k.tree[i] = betterLeaf(y, x) ? y : x;
    }
}

void MODEL_GENERATOR::bestLeaves(unsigned count, std::vector<uint32_t> &out) const {
    const KeptRanking &k = rank;
    out.clear();
    // Nodes whose best leaf is not taken yet, the best on top.
    std::vector<uint32_t> &open = k.open;
    open.clear();
    auto worse = [this, &k](uint32_t x, uint32_t y) { return betterLeaf(k.tree[y], k.tree[x]); };
    if (k.tree[1] != KeptRanking::NONE) open.push_back(1);
    while (!open.empty() && out.size() < count) {
        std::pop_heap(open.begin(), open.end(), worse);
        uint32_t node = open.back();
        open.pop_back();
        uint32_t best = k.tree[node];
        out.push_back(best);
        // The rest of node's subtree: the siblings along the path to its best leaf.
        for (size_t p = k.treeLeaves + best; p != node; p /= 2) {
            assert(p > node);
            uint32_t sibling = uint32_t(p ^ 1);
            if (k.tree[sibling] != KeptRanking::NONE) {
                open.push_back(sibling);
                std::push_heap(open.begin(), open.end(), worse);
            }
        }
    }
}

void MODEL_GENERATOR::HeuristicPT::fillFromTree() {
    MODEL_GENERATOR &g = *gen;
    KeptRanking &k = g.rank;
    std::vector<uint32_t> &best = g.rank.best;
    g.bestLeaves(cacheSize, best);
    count = 0;
    const size_t width = k.keyLength + 1;
    for (size_t i = 0; i < best.size(); ++i) {
        uint32_t leaf = best[i];
        uint64_t entries = uint64_t(k.records[size_t(k.leaf[leaf]) * width + k.keyLength]);
        uint32_t entry = uint32_t(entries), complementEntry = uint32_t(entries >> 32);
        HeuristicItem &it = g.cacheScratch;
        assert(g.memo.valid[entry]);
        for (unsigned f = 0; f < HeuristicCounters::INTS; ++f) it.counters.field(f) = g.memo.counters[entry][f];
        const bool hasComplement = complementEntry != KeptRanking::NONE;
        if (hasComplement) {
            assert(g.memo.valid[complementEntry]);
            for (unsigned f = 0; f < HeuristicCounters::INTS; ++f)
                it.complement.field(f) = g.memo.counters[complementEntry][f];
        }
        store(unsigned(i), g.leafAtom(leaf), leaf % 3 == 2, it.counters, hasComplement ? &it.complement : nullptr);
        ord(unsigned(i)) = unsigned(i);
        ++count;
    }
}

// The records are given up; the next rebuilds wait the longer the more
// often that happened in a row, so that a search where they do not hold
// pays little for them.
bool MODEL_GENERATOR::keptFailed() {
    KeptRanking &k = rank;
    k.valid = false;
    ++k.failures;
    k.skip = (1u << std::min(k.failures, 10u)) - 1;
    return false;
}

bool MODEL_GENERATOR::HeuristicPT::keptPass(unsigned &okCount) {
    MODEL_GENERATOR &g = *gen;
    KeptRanking &k = g.rank;
    LookaheadMemo &m = g.memo;
    const unsigned atoms = unsigned(k.units.size());
    // What changed since the pass the records are of; a wide change is
    // cheaper scanned afresh.
    uint64_t reach = 0;
    auto add = [&reach, &m](unsigned x) {
        if (m.reach2[x] > CHANGE_REACH) reach = UINT64_MAX;
        if (reach != UINT64_MAX) reach += m.reach2[x];
    };
    for (size_t i = 0; i < m.changed.size() && reach != UINT64_MAX; ++i) add(m.changed[i]);
    // The results kept broad go with any change: their units are scanned again.
    if (!m.changed.empty())
        for (size_t i = 0; i < m.broad.size() && reach != UINT64_MAX; ++i) add(m.broad[i].first / 3);
    if (reach > atoms / 4 + 64) return g.keptFailed();
    k.changed.assign(m.changed.begin(), m.changed.end());
    k.dropped.clear();
    if (!m.changed.empty()) {
        k.tracking = true;
        g.flushLookaheadMemo();
        k.tracking = false;
    }
    auto freshStamp = [&k] {
        if (++k.stampNow == 0) {
            std::fill(k.stamp.begin(), k.stamp.end(), 0u);
            k.stampNow = 1;
        }
    };
    // Candidate figures read the rules of the atom.
    freshStamp();
    for (unsigned x : k.changed)
        g.forEachNeighbour(x, [&](unsigned p) {
            if (k.stamp[p] == k.stampNow) return;
            k.stamp[p] = k.stampNow;
            g.updateKeptCandidate(p, *I);
        });
    const unsigned long threshold = candidateThreshold(g.level, k.n, k.s);
    if (threshold != k.threshold) return g.keptFailed();
    // A unit reads the atoms within two steps, and the look-aheads of its
    // atom and of a neighbour.
    freshStamp();
    k.heap.clear();
    auto push = [&k](unsigned q) {
        if (k.stamp[q] == k.stampNow) return;
        k.stamp[q] = k.stampNow;
        k.heap.push_back(q);
        std::push_heap(k.heap.begin(), k.heap.end(), std::greater<unsigned>());
    };
    for (unsigned x : k.changed) g.forEachNeighbour(x, [&](unsigned p) { g.forEachNeighbour(p, push); });
    for (uint32_t e : k.dropped) g.forEachNeighbour(e / 3, push);

    const unsigned lookaheadsBefore = g.lookaheadsPerformed, inconsistentBefore = g.inconsistentLookaheads;
    const uint64_t savedBefore = m.saved;
    uint64_t scannedReach = 0;
    k.pass = RankPass::KEPT;
    k.failed = false;
    while (!k.heap.empty()) {
        std::pop_heap(k.heap.begin(), k.heap.end(), std::greater<unsigned>());
        unsigned u = k.heap.back();
        k.heap.pop_back();
        const KeptRanking::Unit old = k.units[u];
        g.removeUnit(u);
        g.beginUnit(u);
        const unsigned lookaheads = g.lookaheadsPerformed;
        const uint64_t saved = k.reach;
        bool first = false;
        unsigned ok = 0, failed = 0;
        scanUnit(u, threshold, first, ok, failed);
        if (k.failed || failed > 0 || !m.enabled) {
            g.lookaheadsPerformed = lookaheadsBefore;
            g.inconsistentLookaheads = inconsistentBefore;
            m.saved = savedBefore;
            g.clearLookaheadQueue();
            k.pass = RankPass::EXACT;
            return g.keptFailed();
        }
        g.endUnit(u, g.lookaheadsPerformed - lookaheads, ok, k.reach - saved);
        scannedReach += k.reach - saved;
        // Later units read the marks it set or no longer sets.
        const KeptRanking::Unit &now = k.units[u];
        const bool positiveBefore = old.handled & KeptRanking::HANDLED_POSITIVE;
        const bool positiveNow = now.handled & KeptRanking::HANDLED_POSITIVE;
        auto later = [&](unsigned q) {
            if (q > u) push(q);
        };
        if (positiveBefore != positiveNow) g.forEachNeighbour(u, later);
        if (old.marked != now.marked) {
            if (old.marked != KeptRanking::NONE) g.forEachNeighbour(old.marked, later);
            if (now.marked != KeptRanking::NONE) g.forEachNeighbour(now.marked, later);
        }
    }
    k.pass = RankPass::EXACT;
    k.failures = 0;
    g.lookaheadsPerformed = unsigned(lookaheadsBefore + k.lookaheads);
    // The memo gave back, as the exact scan would have it, the look-aheads
    // of the units that stand; those scanned counted their own.
    m.saved += k.saved - scannedReach;
    okCount = unsigned(k.ok);
    fillFromTree();
    if (g.verifyKeptRanking) verifyPass(true, okCount, k.lookaheads, k.handledUnits != 0);
    return true;
}

namespace {
bool sameItem(const HeuristicItem &x, const HeuristicItem &y) {
    if (x.atom != y.atom || x.negative != y.negative || x.hasComplement != y.hasComplement) return false;
    for (unsigned f = 0; f < HeuristicCounters::INTS; ++f)
        if (x.counters.get(f) != y.counters.get(f) || (x.hasComplement && x.complement.get(f) != y.complement.get(f)))
            return false;
    return true;
}
}  // namespace

void MODEL_GENERATOR::HeuristicPT::verifyPass(bool fromKept, unsigned okCount, uint64_t lookaheads, bool handled) {
    MODEL_GENERATOR &g = *gen;
    KeptRanking &k = g.rank;
    ++g.rankingChecks;
    std::vector<HeuristicItem> before;
    for (size_t i = 0; i < count; ++i) before.push_back(entry(i));
    std::vector<HeuristicItem> other;
    bool same = true;
    if (fromKept) {
        // The exact scan over the same state, counted apart.
        const unsigned lookaheadsBefore = g.lookaheadsPerformed, inconsistent = g.inconsistentLookaheads,
                       choices = g.choicePoints;
        const uint64_t saved = g.memo.saved;
        for (unsigned a : g.touchedPT) {
            g.consideredPositivePT[a] = g.consideredNegativePT[a] = 0;
            g.twoOpenPositive[a] = g.twoOpenNegative[a] = 0;
        }
        g.touchedPT.clear();
        count = 0;
        k.pass = RankPass::VERIFY;
        k.failed = false;
        unsigned n;
        unsigned long s;
        candidatePass(n, s);
        const unsigned long threshold = candidateThreshold(g.level, n, s);
        bool first = true;
        unsigned ok = 0, failed = 0;
        for (unsigned a = g.firstUndefined(); a != g.endUndefined() && !k.failed; a = g.nextUndefined(a))
            scanUnit(a, threshold, first, ok, failed);
        k.pass = RankPass::EXACT;
        same = !k.failed && failed == 0 && ok == okCount && g.lookaheadsPerformed - lookaheadsBefore == lookaheads &&
               !first == handled && threshold == k.threshold;
        for (size_t i = 0; i < count; ++i) other.push_back(entry(i));
        g.lookaheadsPerformed = lookaheadsBefore;
        g.inconsistentLookaheads = inconsistent;
        g.choicePoints = choices;
        g.memo.saved = saved;
    } else {
        // The records of the exact scan just made.
        same = k.ok == okCount && k.lookaheads == lookaheads && (k.handledUnits != 0) == handled;
        fillFromTree();
        for (size_t i = 0; i < count; ++i) other.push_back(entry(i));
    }
    same = same && other.size() == before.size();
    for (size_t i = 0; same && i < before.size(); ++i) same = sameItem(before[i], other[i]);
    if (!same) {
        ++g.rankingMismatches;
        std::cerr << "kept ranking differs from the scan at level " << g.level << "\n";
        assert(!"kept ranking differs from the scan");
    }
    count = 0;
    for (unsigned i = 0; i < before.size(); ++i) {
        const HeuristicItem &b = before[i];
        store(i, b.atom, b.negative, b.counters, b.hasComplement ? &b.complement : nullptr);
        ord(i) = i;
        ++count;
    }
}
