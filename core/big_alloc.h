// An allocator for large tables read in random order (hash slots): blocks
// of several MiB are mapped on their own and asked to be backed by huge
// pages, so that a probe costs a cache miss and not also a page-table walk,
// and a table's first touch faults once per huge page. Smaller blocks come
// from malloc.
#pragma once

#include <cstddef>

void *BigAllocate(size_t bytes);
void BigRelease(void *p, size_t bytes) noexcept;

template <class T>
struct BigAllocator {
    typedef T value_type;
    BigAllocator() noexcept = default;
    template <class U>
    BigAllocator(const BigAllocator<U> &) noexcept {}
    T *allocate(size_t n) { return static_cast<T *>(BigAllocate(n * sizeof(T))); }
    void deallocate(T *p, size_t n) noexcept { BigRelease(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BigAllocator<U> &) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const BigAllocator<U> &) const noexcept {
        return false;
    }
};
