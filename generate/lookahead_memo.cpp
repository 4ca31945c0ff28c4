// Look-ahead results kept across choice points, and what invalidates them.
#include <algorithm>
#include <cassert>

#include "core/options.h"
#include "generate/generate.h"

namespace {
// A change whose two-step neighbourhood is larger than this makes every
// result stale rather than walking it.
constexpr uint32_t CHANGE_REACH = 2048;
// How often the memo weighs its upkeep against what it saved.
constexpr uint64_t WINDOW = 4096;
}  // namespace

template <class F>
void MODEL_GENERATOR::forEachNeighbour(unsigned a, F &&f) const {
    auto ruleAtoms = [&](uint32_t r) {
        const GRULE &g = rules[r];
        for (const GATOM &h : g.head()) f(h.getIndex());
        for (const GLITERAL &l : g.posBody()) f(l.atom.getIndex());
        for (const GLITERAL &l : g.negBody()) f(l.atom.getIndex());
    };
    auto constraintAtoms = [&](uint32_t c) {
        for (const GLITERAL &l : constraints[c]) f(l.atom.getIndex());
    };
    f(a);
    for (uint32_t r : headOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t r : posBodyOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t r : negBodyOccurrences.of(a)) ruleAtoms(r);
    for (uint32_t c : posConstraintOccurrences.of(a)) constraintAtoms(c);
    for (uint32_t c : negConstraintOccurrences.of(a)) constraintAtoms(c);
}

void MODEL_GENERATOR::resetLookaheadMemo() {
    LookaheadMemo &m = memo;
    m = LookaheadMemo();
    m.enabled = useLookaheadMemo && OptionUseHeuristics && !wellFoundedMode && !aggregatesPresent && !gusActive && levels == 0 &&
                weakConstraints.empty();
    if (!m.enabled) return;
    unsigned n = GINTERPRET::SIZE;
    m.counters.assign(size_t(n) * 3, {});
    m.generation.assign(size_t(n) * 3, 0);
    m.valid.assign(size_t(n) * 3, 0);
    m.entryReach.assign(size_t(n) * 3, 0);
    m.watch.assign(n, {});
    m.isWatched.assign(n, 0);
    m.seen.assign(n, 0);
    m.reach.assign(n, 0);
    m.reach2.assign(n, 0);
    // The count forEachNeighbour would visit, from the occurrence lists alone:
    // walking them would be quadratic in the size of a long rule.
    auto ruleSize = [this](uint32_t r) {
        const GRULE &g = rules[r];
        return uint64_t(g.headSize()) + g.bodySize();
    };
    for (unsigned a = 0; a < n; ++a) {
        uint64_t s = 1;
        for (uint32_t r : headOccurrences.of(a)) s += ruleSize(r);
        for (uint32_t r : posBodyOccurrences.of(a)) s += ruleSize(r);
        for (uint32_t r : negBodyOccurrences.of(a)) s += ruleSize(r);
        for (uint32_t c : posConstraintOccurrences.of(a)) s += constraints[c].size();
        for (uint32_t c : negConstraintOccurrences.of(a)) s += constraints[c].size();
        m.reach[a] = s > CHANGE_REACH ? CHANGE_REACH + 1 : uint32_t(s);
    }
    for (unsigned a = 0; a < n; ++a) {
        uint64_t s = 0;
        if (m.reach[a] > CHANGE_REACH)
            s = CHANGE_REACH + 1;
        else
            forEachNeighbour(a, [&](unsigned p) { s += m.reach[p]; });
        m.reach2[a] = s > CHANGE_REACH ? CHANGE_REACH + 1 : uint32_t(s);
    }
}

void MODEL_GENERATOR::forgetWatchers(unsigned p) {
    LookaheadMemo &m = memo;
    for (const auto &w : m.watch[p])
        if (m.generation[w.first] == w.second) m.valid[w.first] = 0;
    m.watch[p].clear();
}

void MODEL_GENERATOR::flushLookaheadMemo() {
    LookaheadMemo &m = memo;
    if (!m.filled) {
        m.filled = true;
        m.upkeep = 0;
    }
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
    } else {
        if (++m.stamp == 0) {
            std::fill(m.seen.begin(), m.seen.end(), 0u);
            m.stamp = 1;
        }
        for (unsigned x : m.changed) {
            if (m.seen[x] == m.stamp) continue;
            m.seen[x] = m.stamp;
            m.upkeep += m.reach2[x];
            forEachNeighbour(x, [this](unsigned p) {
                forEachNeighbour(p, [this](unsigned q) {
                    if (!memo.watch[q].empty()) forgetWatchers(q);
                });
            });
        }
        // Atoms whose lists ran empty leave the watched list now and then.
        if (m.watched.size() > 64 && m.watched.size() > 4 * m.changed.size()) {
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
    if (++m.stores % WINDOW == 0 && 2 * m.saved < m.upkeep) {
        // Not worth its upkeep here; the search goes on without it.
        m = LookaheadMemo();
        return;
    }
    m.entryReach[entry] = uint32_t(set);
    uint32_t gen = ++m.generation[entry];
    m.valid[entry] = 1;
    for (unsigned i = 0; i < HeuristicCounters::INTS; ++i) m.counters[entry][i] = current.field(i);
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
        w.push_back({entry, gen});
    }
}
