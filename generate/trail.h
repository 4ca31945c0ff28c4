// Undo stacks and queues of the model generator.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/pod_vector.h"

// Saves (address, old value) pairs tagged with the search level that made
// the change; undoing to a level writes back everything saved above it.
// The level tags are kept apart from the values, so values of any width
// serve levels of any depth.
template <class T>
class STACK {
public:
    // Saves the current value at `address` for undo at `level`. On the
    // propagation hot path: inlined, with the rare cases out of line.
    [[gnu::always_inline]] void push(int level, T *address) {
        assert(level >= 0 && address != nullptr);
        if (level > stackLevel) openLevel(level);
        entries.push_back({address, *address});
    }
    // Writes back every value saved above `level`.
    void undo(int level) {
        if (level >= stackLevel) return;
        while (!marks.empty() && marks.back().level > level) {
            size_t start = marks.back().start;
            assert(start <= entries.size());
            for (size_t i = entries.size(); i-- > start;) *entries[i].address = entries[i].old;
            entries.resize(start);
            marks.pop_back();
        }
        stackLevel = marks.empty() ? -1 : marks.back().level;
    }
    // Writes back everything and forgets the levels.
    void unwind() {
        for (size_t i = entries.size(); i-- > 0;) *entries[i].address = entries[i].old;
        clear();
    }
    void clear() {
        entries.clear();
        marks.clear();
        stackLevel = -1;
    }
    void reserve(size_t n) { entries.reserve(n); }
    int level() const { return stackLevel; }
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    // The segment that saves values for undo at `level`, opened if need be:
    // a number no other segment ever had, so that a value saved in it once
    // need not be saved again while it lasts.
    [[gnu::always_inline]] uint64_t segment(int level) {
        assert(level >= 0);
        if (level > stackLevel) openLevel(level);
        assert(!marks.empty() && marks.back().level == level);
        return marks.back().segment;
    }

private:
    [[gnu::noinline]] void openLevel(int level) {
        marks.push_back({level, entries.size(), ++segments});
        stackLevel = level;
    }
    struct Entry {
        T *address;
        T old;
    };
    struct Mark {
        int level;
        size_t start;
        uint64_t segment;
    };
    POD_VECTOR<Entry> entries;
    std::vector<Mark> marks;
    int stackLevel = -1;
    uint64_t segments = 0;
};

// Saves (index, old value) pairs of the 32-bit words of one array, 8 bytes
// an entry, with the levels as marks apart; undoing to a level writes back
// everything saved above it.
class WORD_TRAIL {
public:
    // Nothing is saved at level 0, which is never undone. One comparison
    // on the usual path, where the level's segment is open already.
    [[gnu::always_inline]] void push(int level, const uint32_t *base, uint32_t index) {
        assert(level >= 0);
        if (level != stackLevel) {
            if (level == 0) return;
            if (level > stackLevel) openLevel(level);
        }
        entries.push_back({index, base[index]});
    }
    // Writes back every word saved above `level`; restored(index) after each.
    template <class F>
    void undo(int level, uint32_t *base, F &&restored) {
        if (level >= stackLevel) return;
        while (!marks.empty() && marks.back().level > level) {
            size_t start = marks.back().start;
            assert(start <= entries.size());
            for (size_t i = entries.size(); i-- > start;) {
                base[entries[i].index] = entries[i].old;
                restored(entries[i].index);
            }
            entries.resize(start);
            marks.pop_back();
        }
        stackLevel = marks.empty() ? -1 : marks.back().level;
    }
    void clear() {
        entries.clear();
        marks.clear();
        stackLevel = -1;
    }
private:
    [[gnu::noinline]] void openLevel(int level) {
        marks.push_back({level, entries.size()});
        stackLevel = level;
    }
    struct Entry {
        uint32_t index, old;
    };
    struct Mark {
        int level;
        size_t start;
    };
    POD_VECTOR<Entry> entries;
    std::vector<Mark> marks;
    int stackLevel = -1;
};

// Indices of 0/1 flags set at a level, for flags that only ever go from 0
// to 1 between undos: undoing clears them again. Four bytes an entry, and
// a whole occurrence list can be recorded without a branch per flag.
class FLAG_TRAIL {
public:
    // Sets flags[i] for every i in [b, e) and records the ones that were
    // clear; returns how many were.
    size_t setAll(int level, uint8_t *flags, const uint32_t *b, const uint32_t *e) {
        if (level > stackLevel) {
            marks.push_back({level, used});
            stackLevel = level;
        }
        size_t need = used + size_t(e - b);
        if (need > room) grow(need);
        uint32_t *out = entries.data() + used, *start = out;
        for (; b != e; ++b) {
            uint32_t i = *b;
            uint8_t was = flags[i];
            flags[i] = 1;
            *out = i;
            out += was ^ 1;
        }
        size_t n = size_t(out - start);
        used += n;
        return n;
    }
    // Sets flags[i]; returns whether it was clear. It is recorded then,
    // unless level is 0, which is never undone. One comparison of the
    // level on the usual path, where its segment is open already.
    [[gnu::always_inline]] bool set(int level, uint8_t *flags, uint32_t i) {
        if (flags[i]) return false;
        flags[i] = 1;
        if (level != stackLevel) {
            if (level == 0) return true;
            if (level > stackLevel) {
                marks.push_back({level, used});
                stackLevel = level;
            }
        }
        if (used == room) grow(used + 1);
        entries[used++] = i;
        return true;
    }
    void undo(int level, uint8_t *flags) {
        if (level >= stackLevel) return;
        while (!marks.empty() && marks.back().level > level) {
            size_t start = marks.back().start;
            assert(start <= used);
            for (size_t k = start; k < used; ++k) flags[entries[k]] = 0;
            used = start;
            marks.pop_back();
        }
        stackLevel = marks.empty() ? -1 : marks.back().level;
    }
    // The indices set and not undone, oldest first.
    const uint32_t *begin() const { return entries.data(); }
    const uint32_t *end() const { return entries.data() + used; }
    void unwind(uint8_t *flags) {
        for (size_t k = 0; k < used; ++k) flags[entries[k]] = 0;
        clear();
    }
    void clear() {
        used = 0;
        marks.clear();
        stackLevel = -1;
    }

private:
    [[gnu::noinline]] void grow(size_t need) {
        entries.resize(std::max<size_t>({need, 2 * entries.size(), 64}));
        room = entries.size();
    }
    struct Mark {
        int level;
        size_t start;
    };
    std::vector<uint32_t> entries;  // [0, used) in use
    size_t used = 0, room = 0;  // room: entries.size()
    std::vector<Mark> marks;
    int stackLevel = -1;
};

// First-in first-out queue of (value, atom) derivations; the storage is
// reused once the queue runs dry.
class QUEUE {
public:
    struct Item {
        uint8_t value;
        uint32_t atom;
    };
    void push(uint8_t value, unsigned atom) { items.push_back({value, uint32_t(atom)}); }
    bool empty() const { return head == items.size(); }
    Item pop() {
        assert(!empty());
        Item it = items[head++];
        if (head == items.size()) {
            items.clear();
            head = 0;
        }
        return it;
    }
    void clear() {
        items.clear();
        head = 0;
    }
    size_t size() const { return items.size() - head; }

private:
    POD_VECTOR<Item> items;
    size_t head = 0;
};

// Components awaiting an unfounded-set computation, each at most once.
class NoDupComponentQueue {
public:
    void push(unsigned k) {
        if (queued.size() <= k) queued.resize(size_t(k) + 1, 0);
        if (queued[k]) return;
        queued[k] = 1;
        items.push_back(k);
    }
    bool empty() const { return head == items.size(); }
    unsigned pop() {
        assert(!empty());
        unsigned k = items[head++];
        assert(queued[k]);
        queued[k] = 0;
        if (head == items.size()) {
            items.clear();
            head = 0;
        }
        return k;
    }
    void clear() {
        for (size_t i = head; i < items.size(); ++i) queued[items[i]] = 0;
        items.clear();
        head = 0;
    }
    void reserve(unsigned components) { queued.resize(components, 0); }

private:
    std::vector<unsigned> items;
    size_t head = 0;
    std::vector<uint8_t> queued;
};
