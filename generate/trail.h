// Undo stacks and queues of the model generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Saves (address, old value) pairs tagged with the search level that made
// the change; undoing to a level writes back everything saved above it.
// The level tags are kept apart from the values, so values of any width
// serve levels of any depth.
template <class T>
class STACK {
public:
    // Saves the current value at `address` for undo at `level`.
    void push(int level, T *address) {
        if (level > stackLevel) {
            marks.push_back({level, entries.size()});
            stackLevel = level;
        }
        entries.push_back({address, *address});
    }
    // Writes back every value saved above `level`.
    void undo(int level) {
        if (level >= stackLevel) return;
        while (!marks.empty() && marks.back().level > level) {
            size_t start = marks.back().start;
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

private:
    struct Entry {
        T *address;
        T old;
    };
    struct Mark {
        int level;
        size_t start;
    };
    std::vector<Entry> entries;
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
    std::vector<Item> items;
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
        unsigned k = items[head++];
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
