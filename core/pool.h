// A node allocator for the ordered sets: nodes come from large blocks and are
// recycled through a free list, so that a set insertion is not a malloc.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "core/exit.h"

namespace pool_detail {
template <size_t Size>
struct FreeList {
    struct Node {
        Node *next;
    };
    static Node *&head() {
        static Node *h = nullptr;
        return h;
    }
    static void *get() {
        Node *&h = head();
        if (!h) refill();
        Node *n = h;
        h = n->next;
        return n;
    }
    static void put(void *p) {
        Node *n = static_cast<Node *>(p);
        n->next = head();
        head() = n;
    }
    static void refill() {
        constexpr size_t stride = (Size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                  alignof(std::max_align_t);
        constexpr size_t count = 4096;
        // Blocks are linked so that they stay reachable (they are never freed).
        static void *blocks = nullptr;
        char *block = static_cast<char *>(std::malloc(stride * count + sizeof(void *)));
        if (!block) OutOfMemory();
        *reinterpret_cast<void **>(block) = blocks;
        blocks = block;
        char *first = block + alignof(std::max_align_t);
        for (size_t i = 0; i + 1 < count; ++i) put(first + i * stride);
    }
};
}  // namespace pool_detail

template <class T>
struct PoolAllocator {
    typedef T value_type;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U> &) noexcept {}
    T *allocate(size_t n) {
        if (n == 1) return static_cast<T *>(pool_detail::FreeList<sizeof(T)>::get());
        void *p = std::malloc(n * sizeof(T));
        if (!p) OutOfMemory();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n) noexcept {
        if (n == 1)
            pool_detail::FreeList<sizeof(T)>::put(p);
        else
            std::free(p);
    }
    template <class U>
    bool operator==(const PoolAllocator<U> &) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const PoolAllocator<U> &) const noexcept {
        return false;
    }
};
