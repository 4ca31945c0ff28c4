// The 64-bit finaliser all our hash tables mix their keys with: hashes are
// not observable, but probe chains must stay short on structured keys.
#pragma once

#include <cstdint>

inline uint64_t mix64(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}
