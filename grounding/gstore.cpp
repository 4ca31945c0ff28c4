/*
 * Gives each distinct ground atom a dense id and keeps, per predicate, a list of the ids in the
 * interpretation. The table probes (hash, id + 1) slots that point into the atom vector, so a zero
 * marks a free slot. Each list is a sorted prefix followed by newer ids, which settle merges in.
 * moveInto ends the life of the store: it moves the atoms out of the table, whose ids must not be
 * used for lookups afterwards.
 */
#include "grounding/gstore.h"

unsigned ATOMTABLE::find(const ATOM &a) const {
    if (slots.empty()) return NONE;
    uint32_t h = uint32_t(ATOM_hasher()(a));
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const auto &s = slots[i];
        if (!s.second) return NONE;
        if (s.first == h && sameAtom(atoms[s.second - 1], a)) return s.second - 1;
    }
}

void ATOMTABLE::grow() {
    size_t cap = slots.empty() ? 1024 : slots.size() * 2;
    std::vector<std::pair<uint32_t, uint32_t>> fresh(cap, {0, 0});
    size_t m = cap - 1;
    for (const auto &s : slots) {
        if (!s.second) continue;
        // The stored hashes are reused, and no atoms are compared because the entries are already
        // distinct.
        size_t i = s.first & m;
        while (fresh[i].second) i = (i + 1) & m;
        fresh[i] = s;
    }
    slots.swap(fresh);
    mask = m;
}

unsigned ATOMTABLE::intern(const ATOM &a) {
    // Keeps the table at most half full, so that probing always meets a free slot: with 1024
    // slots, the 513th atom doubles them. It must come before the probe, as growing moves the
    // slots.
    if ((atoms.size() + 1) * 2 > slots.size()) grow();
    uint32_t h = uint32_t(ATOM_hasher()(a));
    size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
        const auto &s = slots[i];
        if (!s.second) break;
        if (s.first == h && sameAtom(atoms[s.second - 1], a)) return s.second - 1;
    }
    unsigned id = unsigned(atoms.size());
    atoms.push_back(a);
    slots[i] = {h, id + 1};
    return id;
}

void ISTORE::settle(unsigned p) {
    std::vector<unsigned> &l = preds[p];
    auto less = [this](unsigned a, unsigned b) { return table->less(a, b); };
    // New atoms arrive as a few sorted runs (each part of Delta is sorted):
    // merging runs is linear where sorting is not.
    std::vector<size_t> runs{0, sortedUpTo[p]};
    for (size_t i = sortedUpTo[p] + 1; i < l.size(); ++i)
        if (less(l[i], l[i - 1])) runs.push_back(i);
    runs.push_back(l.size());
    if (runs.size() > 8) {
        std::sort(l.begin() + long(sortedUpTo[p]), l.end(), less);
        runs = {0, sortedUpTo[p], l.size()};
    }
    // Neighbouring runs are merged in pairs, and an odd last run is carried over: boundaries 0, 4,
    // 6, 9 become 0, 6, 9 and then 0, 9.
    while (runs.size() > 2) {
        std::vector<size_t> next{0};
        for (size_t k = 0; k + 2 < runs.size(); k += 2) {
            std::inplace_merge(l.begin() + long(runs[k]), l.begin() + long(runs[k + 1]), l.begin() + long(runs[k + 2]),
                               less);
            next.push_back(runs[k + 2]);
        }
        if (runs.size() % 2 == 0) next.push_back(runs.back());
        runs.swap(next);
    }
    sortedUpTo[p] = l.size();
}

void ISTORE::clearUndefined() {
    for (unsigned p = 0; p < preds.size(); ++p) {
        std::vector<unsigned> &l = preds[p];
        size_t k = 0, kept = 0;
        size_t done = p < sortedUpTo.size() ? sortedUpTo[p] : 0;
        for (size_t i = 0; i < l.size(); ++i) {
            if (st[l[i]] == GP_UNDEFINED) {
                st[l[i]] = 0;
                continue;
            }
            // Compaction keeps the order, so the survivors of the sorted prefix are still sorted.
            // If 3 of 5 ids were sorted and positions 1 and 4 go, the new prefix is 2.
            if (i < done) ++kept;
            l[k++] = l[i];
        }
        l.resize(k);
        if (p < sortedUpTo.size()) sortedUpTo[p] = kept;
    }
    undefineds = 0;
}

void ISTORE::moveInto(INTERPRET &out) {
    for (unsigned p = 0; p < preds.size(); ++p) {
        const std::vector<unsigned> &ids = sorted(p);
        size_t pos = 0;
        for (unsigned id : ids) pos += st[id] == GP_POSITIVE;
        if (pos) out.positive.reserve(p, pos);
        if (ids.size() - pos) out.undefined.reserve(p, ids.size() - pos);
        for (unsigned id : ids) {
            if (st[id] == GP_POSITIVE)
                out.positive.appendSorted(std::move(table->atom(id)));
            else
                out.undefined.appendSorted(std::move(table->atom(id)));
            st[id] = 0;
        }
        // Swapping with an empty vector releases the memory, which clear would keep.
        std::vector<unsigned>().swap(preds[p]);
    }
    positives = undefineds = 0;
}
