/*
 * Stores keys in a table whose length is a power of two, so that masking the mixed hash gives the
 * first slot and stepping by one, with wrap-around, gives the next. Insertion grows the table
 * before it is more than half full; every probe therefore meets a free slot and ends. Nothing
 * removes a single key, so a probe can stop at the first free slot.
 */
#include "core/keyset.h"

#include <algorithm>
#include <cassert>

#include "core/hash.h"

namespace {
size_t probeStart(uint64_t key, size_t mask) { return size_t(mix64(key)) & mask; }
}  // namespace

bool KEYSET::insert(uint64_t key) {
    assert(key != FREE);
    // Tested before the search, so even a key already present can trigger growth. An empty table
    // gets its 16 slots here, and with 8 keys in 16 slots the next call doubles them, as 18 > 16.
    if ((count + 1) * 2 > slots.size()) grow();
    size_t mask = slots.size() - 1;
    for (size_t i = probeStart(key, mask);; i = (i + 1) & mask) {
        if (slots[i] == key) return false;
        if (slots[i] == FREE) {
            slots[i] = key;
            ++count;
            return true;
        }
    }
}

bool KEYSET::contains(uint64_t key) const {
    if (slots.empty()) return false;
    size_t mask = slots.size() - 1;
    for (size_t i = probeStart(key, mask);; i = (i + 1) & mask) {
        if (slots[i] == key) return true;
        if (slots[i] == FREE) return false;
    }
}

void KEYSET::clear() {
    // In the time of what it held: a set that once held many keys does
    // not make every later clearing cost as much.
    if (count * 8 < slots.size()) {
        // With 100 keys in 1024 slots, 800 < 1024 holds and cap ends at 512, the first power of
        // two not below 400. A table of 16 slots is never shrunk and is refilled below.
        size_t cap = 16;
        while (cap < count * 4) cap *= 2;
        if (cap < slots.size()) {
            slots.assign(cap, FREE);
            count = 0;
            return;
        }
    }
    if (count) std::fill(slots.begin(), slots.end(), FREE);
    count = 0;
}

void KEYSET::grow() {
    std::vector<uint64_t> old(slots.empty() ? 16 : slots.size() * 2, FREE);
    // After the swap, old holds the former slots and the member the larger free table. The keys
    // are distinct, so they are placed without comparing, and count stays as it is.
    old.swap(slots);
    size_t mask = slots.size() - 1;
    for (uint64_t k : old)
        if (k != FREE) {
            size_t i = probeStart(k, mask);
            while (slots[i] != FREE) i = (i + 1) & mask;
            slots[i] = k;
        }
}
