#include "grounding/interpretations.h"

#include <sys/mman.h>

#include <cassert>
#include <new>
#include <utility>

#include "core/exit.h"

namespace {
constexpr size_t CHUNK_BYTES = sizeof(ATOM) << ATOMTABLE::CHUNK_BITS;

// The memory holds no ATOM objects yet: intern constructs each in place, and releaseBelow destroys
// them before unmapping.
ATOM *mapChunk() {
    void *m = mmap(nullptr, CHUNK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) OutOfMemory();
    return static_cast<ATOM *>(m);
}
}  // namespace

// Linear probing stops at a free slot, which exists because intern keeps at least half the slots
// free. Slots hold id + 1, so atom 0 is stored as 1 and 0 can mean free.
unsigned ATOMTABLE::find(const ATOM &a, uint32_t h) const {
    assert(h == hashOf(a));
    if (slots.empty()) return NONE;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const auto &s = slots[i];
        if (!s.second) return NONE;
        if (s.first == h && sameAtom(atom(s.second - 1), a)) return s.second - 1;
    }
}

void ATOMTABLE::dropIndex() {
    std::vector<std::pair<uint32_t, uint32_t>>().swap(slots);
    mask = 0;
}

// Without all, only full chunks below id go: id 40000 gives 40000 >> 15 = 1, so chunk 0 is
// released and chunk 1 stays. released remembers the progress, so a repeated call, the
// destructor's included, does not unmap a chunk twice.
void ATOMTABLE::releaseBelow(unsigned id, bool all) {
    unsigned upTo = all ? unsigned(chunks.size()) : id >> CHUNK_BITS;
    for (; released < upTo; ++released) {
        ATOM *c = chunks[released];
        unsigned first = released << CHUNK_BITS;
        unsigned n = count - first < (1u << CHUNK_BITS) ? count - first : (1u << CHUNK_BITS);
        for (unsigned i = 0; i < n; ++i) c[i].~ATOM();
        munmap(c, CHUNK_BYTES);
        chunks[released] = nullptr;
    }
}

// The capacity stays a power of two, as masking requires. Stored entries are distinct, so
// reinsertion needs only their hashes and a free slot.
void ATOMTABLE::grow() {
    size_t cap = slots.empty() ? 1024 : slots.size() * 2;
    std::vector<std::pair<uint32_t, uint32_t>> fresh(cap, {0, 0});
    size_t m = cap - 1;
    for (const auto &s : slots) {
        if (!s.second) continue;
        size_t i = s.first & m;
        while (fresh[i].second) i = (i + 1) & m;
        fresh[i] = s;
    }
    slots.swap(fresh);
    mask = m;
}

unsigned ATOMTABLE::intern(const ATOM &a, uint32_t h) {
    assert(h == hashOf(a));
    // Growing comes before probing so that i still fits the table at the insertion below. With
    // 1024 slots the 512th atom fits (512 * 2 = 1024); the next call grows to 2048, even for a
    // known atom.
    if ((size_t(count) + 1) * 2 > slots.size()) grow();
    size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
        const auto &s = slots[i];
        if (!s.second) break;
        if (s.first == h && sameAtom(atom(s.second - 1), a)) return s.second - 1;
    }
    unsigned id = count;
    if ((id & CHUNK_MASK) == 0) chunks.push_back(mapChunk());
    // Chunks do not move when the vector of pointers grows, so references to atoms survive later
    // interning.
    new (&chunks[id >> CHUNK_BITS][id & CHUNK_MASK]) ATOM(a);
    ++count;
    slots[i] = {h, id + 1};
    return id;
}

void ISTORE::settle(unsigned p) {
    std::vector<unsigned> &l = preds[p];
    auto less = [this](unsigned a, unsigned b) { return table->less(a, b); };
    // New atoms arrive as sorted runs (each part of each Delta is sorted):
    // merging the runs pairwise costs the log of their number per atom.
    std::vector<size_t> runs{0, sortedUpTo[p]};
    // A descent starts a new run. With 100 sorted ids, 400 in all and a descent at 250, runs
    // becomes {0, 100, 250, 400}.
    for (size_t i = sortedUpTo[p] + 1; i < l.size(); ++i)
        if (less(l[i], l[i - 1])) runs.push_back(i);
    runs.push_back(l.size());
    if (runs.front() == runs[1]) runs.erase(runs.begin());
    if ((runs.size() - 1) * 16 > l.size() - sortedUpTo[p]) {
        // Short runs: the new atoms came in no useful order.
        std::sort(l.begin() + long(sortedUpTo[p]), l.end(), less);
        runs = {0, sortedUpTo[p], l.size()};
        if (runs[1] == 0) runs.erase(runs.begin());
    }
    std::vector<unsigned> buffer;
    // Each round merges neighbouring runs and copies an odd last one: {0, 100, 250, 400} becomes
    // {0, 250, 400}, then {0, 400}.
    while (runs.size() > 2) {
        buffer.resize(l.size());
        std::vector<size_t> next{0};
        size_t k = 0;
        for (; k + 2 < runs.size(); k += 2) {
            std::merge(l.begin() + long(runs[k]), l.begin() + long(runs[k + 1]), l.begin() + long(runs[k + 1]),
                       l.begin() + long(runs[k + 2]), buffer.begin() + long(runs[k]), less);
            next.push_back(runs[k + 2]);
        }
        if (k + 1 < runs.size()) {
            std::copy(l.begin() + long(runs[k]), l.end(), buffer.begin() + long(runs[k]));
            next.push_back(runs.back());
        }
        l.swap(buffer);
        runs.swap(next);
    }
    assert(std::is_sorted(l.begin(), l.end(), less));
    sortedUpTo[p] = l.size();
}

void ISTORE::clearUndefined() {
    for (unsigned p = 0; p < preds.size(); ++p) {
        std::vector<unsigned> &l = preds[p];
        // Compaction keeps the order, so the survivors of the sorted prefix are still a sorted
        // prefix; kept is its new length.
        size_t k = 0, kept = 0;
        size_t done = p < sortedUpTo.size() ? sortedUpTo[p] : 0;
        for (size_t i = 0; i < l.size(); ++i) {
            if (st[l[i]] == GP_UNDEFINED) {
                st[l[i]] = 0;
                continue;
            }
            if (i < done) ++kept;
            l[k++] = l[i];
        }
        l.resize(k);
        if (p < sortedUpTo.size()) sortedUpTo[p] = kept;
    }
    // Emptied predicates must leave used, since list() appends a predicate whenever its list is
    // empty and would enter it twice.
    used.clear();
    for (unsigned p = 0; p < preds.size(); ++p)
        if (!preds[p].empty()) used.push_back(p);
    undefineds = 0;
    ++version;
}

void ISTORE::moveInto(INTERPRET &out) {
    // Atoms are moved in id order, so that the table gives back its chunks as
    // they empty and the atoms never exist twice; each lands at its rank in
    // its predicate's order, known from the sorted id lists.
    const unsigned n = table->size();
    table->dropIndex();
    std::vector<uint32_t> rank(n, 0);
    std::vector<uint32_t> posCount(preds.size(), 0), undCount(preds.size(), 0);
    for (unsigned p = 0; p < preds.size(); ++p) {
        // Ranks count separately per part: sorted ids that are positive, undefined, positive get
        // ranks 0, 0, 1. This reads the atoms, so it has to finish before any chunk is released.
        for (unsigned id : sorted(p)) rank[id] = st[id] == GP_POSITIVE ? posCount[p]++ : undCount[p]++;
        std::vector<unsigned>().swap(preds[p]);
    }
    std::vector<std::vector<ATOM>> pos(preds.size()), und(preds.size());
    std::vector<std::vector<uint32_t>> posRank(preds.size()), undRank(preds.size());
    for (unsigned p = 0; p < preds.size(); ++p) {
        pos[p].reserve(posCount[p]);
        posRank[p].reserve(posCount[p]);
        und[p].reserve(undCount[p]);
        undRank[p].reserve(undCount[p]);
    }
    for (unsigned id = 0; id < n; ++id) {
        if ((id & ((1u << ATOMTABLE::CHUNK_BITS) - 1)) == 0) table->releaseBelow(id);
        uint8_t s = id < st.size() ? st[id] : 0;
        if (!s) continue;
        ATOM &a = table->atom(id);
        unsigned p = a.getIndex();
        if (s == GP_POSITIVE) {
            pos[p].push_back(std::move(a));
            posRank[p].push_back(rank[id]);
        } else {
            und[p].push_back(std::move(a));
            undRank[p].push_back(rank[id]);
        }
    }
    table->releaseBelow(n, true);
    std::vector<uint32_t>().swap(rank);
    std::vector<uint8_t>().swap(st);
    // Puts every atom at its rank by following the permutation's cycles.
    auto arrange = [](std::vector<ATOM> &v, std::vector<uint32_t> &r) {
        // Each swap puts one atom at its final place. Ranks {2, 0, 1} become {1, 0, 2}, then {0,
        // 1, 2}, turning atoms a, b, c into b, c, a.
        for (size_t i = 0; i < v.size(); ++i)
            while (r[i] != i) {
                size_t j = r[i];
                std::swap(v[i], v[j]);
                std::swap(r[i], r[j]);
            }
        std::vector<uint32_t>().swap(r);
    };
    for (unsigned p = 0; p < preds.size(); ++p) {
        arrange(pos[p], posRank[p]);
        arrange(und[p], undRank[p]);
        out.positive.adoptSorted(p, std::move(pos[p]));
        out.undefined.adoptSorted(p, std::move(und[p]));
    }
    used.clear();
    positives = undefineds = 0;
    ++version;
}
