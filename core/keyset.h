// A set of 64-bit keys by open addressing, for the hot paths that only ask
// "seen before?": no node per key, and clearing costs what the set held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class KEYSET {
public:
    static constexpr uint64_t FREE = ~uint64_t(0);  // never a key
    // Whether the key was new.
    bool insert(uint64_t key);
    bool contains(uint64_t key) const;
    void clear();

private:
    void grow();
    std::vector<uint64_t> slots;
    size_t count = 0;
};
