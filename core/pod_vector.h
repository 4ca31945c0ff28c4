// A growable array of trivially copyable items whose push stays small
// enough to inline on hot paths: the growth is out of line.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/exit.h"

// Three pointers into one malloc block: b at its start, e after the last item, cap after the last
// place. All three are null until the first growth, which gives size and capacity 0. Items are
// moved by realloc and memcpy and no destructor is run for them, hence the demand for trivially
// copyable types.
template <class T>
class POD_VECTOR {
    static_assert(std::is_trivially_copyable<T>::value, "items are copied as bytes");

public:
    POD_VECTOR() = default;
    // The members start as null by their initialisers, so the assignment finds a valid empty array
    // to fill.
    POD_VECTOR(const POD_VECTOR &o) { *this = o; }
    POD_VECTOR &operator=(const POD_VECTOR &o) {
        if (this == &o) return *this;
        clear();
        reserve(o.size());
        // Skipped for an empty source, since b may still be null on either side. A block that is
        // already large enough is reused, so capacity never shrinks here.
        if (o.size()) std::memcpy(b, o.b, o.size() * sizeof(T));
        e = b + o.size();
        return *this;
    }
    POD_VECTOR(POD_VECTOR &&o) noexcept : b(o.b), e(o.e), cap(o.cap) { o.b = o.e = o.cap = nullptr; }
    POD_VECTOR &operator=(POD_VECTOR &&o) noexcept {
        if (this != &o) {
            std::free(b);
            b = o.b;
            e = o.e;
            cap = o.cap;
            o.b = o.e = o.cap = nullptr;
        }
        return *this;
    }
    ~POD_VECTOR() { std::free(b); }

    [[gnu::always_inline]] void push_back(const T &x) {
        if (e == cap) grow(size() + 1);
        *e++ = x;
    }
    void pop_back() {
        assert(e != b);
        --e;
    }
    T &back() {
        assert(e != b);
        return e[-1];
    }
    const T &back() const {
        assert(e != b);
        return e[-1];
    }
    T &operator[](size_t i) {
        assert(i < size());
        return b[i];
    }
    const T &operator[](size_t i) const {
        assert(i < size());
        return b[i];
    }
    T *data() { return b; }
    const T *data() const { return b; }
    T *begin() { return b; }
    T *end() { return e; }
    const T *begin() const { return b; }
    const T *end() const { return e; }
    size_t size() const { return size_t(e - b); }
    size_t capacity() const { return size_t(cap - b); }
    bool empty() const { return e == b; }
    // Keeps the block, so refilling up to the old capacity allocates nothing.
    void clear() { e = b; }
    // Shrinks only.
    void resize(size_t n) {
        assert(n <= size());
        e = b + n;
    }
    void reserve(size_t n) {
        if (n > capacity()) grow(n);
    }

private:
    // Capacity starts at 64 and doubles until need fits: from 64, a need of 200 passes 128 and
    // gives 256.
    [[gnu::noinline]] void grow(size_t need) {
        size_t n = capacity() ? 2 * capacity() : 64;
        while (n < need) n *= 2;
        // Must be read before realloc, which may move the block and leave b and e pointing into
        // freed memory.
        const size_t used = size();
        T *p = static_cast<T *>(std::realloc(b, n * sizeof(T)));
        if (!p) OutOfMemory();
        b = p;
        e = p + used;
        cap = p + n;
    }
    T *b = nullptr, *e = nullptr, *cap = nullptr;
};
