// The grounder's own interpretations. Every atom that grounding derives gets
// a dense id in one hash table; an interpretation (I, Delta or NF) keeps one
// byte per id (absent, positive or undefined) and per predicate the ids of its
// atoms. Membership is one hash lookup; an atom that turns from undefined to
// positive keeps its id, so index entries stay valid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/atomset.h"

enum GPart : uint8_t { GP_POSITIVE = 1, GP_UNDEFINED = 2 };

class ATOMTABLE {
public:
    static constexpr unsigned NONE = 0xffffffffu;

    ATOMTABLE() = default;
    ATOMTABLE(const ATOMTABLE &) = delete;
    ATOMTABLE &operator=(const ATOMTABLE &) = delete;
    ~ATOMTABLE() { releaseBelow(count, true); }

    static uint32_t hashOf(const ATOM &a) { return uint32_t(ATOM_hasher()(a)); }
    unsigned find(const ATOM &a) const { return find(a, hashOf(a)); }
    unsigned find(const ATOM &a, uint32_t hash) const;
    // The id of the atom, interning a copy when it is new.
    unsigned intern(const ATOM &a) { return intern(a, hashOf(a)); }
    unsigned intern(const ATOM &a, uint32_t hash);
    const ATOM &atom(unsigned id) const { return chunks[id >> CHUNK_BITS][id & CHUNK_MASK]; }
    ATOM &atom(unsigned id) { return chunks[id >> CHUNK_BITS][id & CHUNK_MASK]; }
    unsigned size() const { return count; }
    // Order of two atoms of one predicate.
    bool less(unsigned a, unsigned b) const { return (atom(a) != atom(b)) < 0; }

    // For handing the atoms over: forgets the hash index (find and intern
    // may not be used afterwards), and gives back the storage of every
    // chunk wholly below an id.
    void dropIndex();
    void releaseBelow(unsigned id, bool all = false);
    static constexpr unsigned CHUNK_BITS = 15;

private:
    static constexpr unsigned CHUNK_MASK = (1u << CHUNK_BITS) - 1;
    void grow();
    // Atoms live in large chunks mapped straight from the system, so that
    // a chunk given back lowers the process's memory at once.
    std::vector<ATOM *> chunks;
    unsigned count = 0;
    unsigned released = 0;  // chunks given back
    std::vector<std::pair<uint32_t, uint32_t>> slots;  // (hash, id + 1); 0 = free
    size_t mask = 0;
};

// One interpretation over the table's atoms.
class GSTORE {
public:
    explicit GSTORE(ATOMTABLE &t) : table(&t) {}

    uint8_t status(unsigned id) const { return id < st.size() ? st[id] : 0; }
    uint8_t status(const ATOM &a) const {
        unsigned id = table->find(a);
        return id == ATOMTABLE::NONE ? 0 : status(id);
    }
    bool isPositive(const ATOM &a) const { return status(a) == GP_POSITIVE; }
    bool isUndefined(const ATOM &a) const { return status(a) == GP_UNDEFINED; }

    enum { ALREADY = 0, INSERTED = 1, MOVED = 2 };
    // Makes the atom positive: the id and whether it was new, moved from
    // the undefined part, or positive already.
    std::pair<unsigned, int> addPositive(unsigned id, unsigned pred) {
        uint8_t &s = slot(id);
        if (s == GP_POSITIVE) return {id, ALREADY};
        ++version;
        if (s == GP_UNDEFINED) {
            s = GP_POSITIVE;
            ++positives;
            --undefineds;
            return {id, MOVED};
        }
        s = GP_POSITIVE;
        ++positives;
        list(pred).push_back(id);
        return {id, INSERTED};
    }
    std::pair<unsigned, int> addPositive(const ATOM &a) { return addPositive(table->intern(a), a.getIndex()); }
    // Adds an atom in neither part; whether it was new.
    bool addUndefined(unsigned id, unsigned pred) {
        uint8_t &s = slot(id);
        if (s) return false;
        ++version;
        s = GP_UNDEFINED;
        ++undefineds;
        list(pred).push_back(id);
        return true;
    }
    bool addUndefined(const ATOM &a) { return addUndefined(table->intern(a), a.getIndex()); }

    // The ids of a predicate's atoms, both parts, in atom order once sort() ran.
    const std::vector<unsigned> &get(unsigned p) const { return p < preds.size() ? preds[p] : empty(); }
    // The predicates that have atoms here, in the order of their first atom:
    // a store is cleared and walked in the time of what it holds, not of
    // the whole program.
    const std::vector<unsigned> &usedPredicates() const { return used; }
    void clear() {
        for (unsigned p : used) {
            for (unsigned id : preds[p]) st[id] = 0;
            preds[p].clear();
        }
        used.clear();
        positives = undefineds = 0;
        ++version;
    }
    // Orders every predicate's ids by their atoms.
    void sort() {
        for (unsigned p : used) {
            std::vector<unsigned> &l = preds[p];
            if (l.size() > 1) std::sort(l.begin(), l.end(), [this](unsigned a, unsigned b) { return table->less(a, b); });
        }
    }
    // Room for the lists of n predicates, so that they are not moved as
    // predicates arrive one by one.
    void reservePredicates(unsigned n) { preds.reserve(n); }
    // Changes with every change of the content.
    uint64_t changes() const { return version; }
    bool hasPositive() const { return positives != 0; }
    bool hasUndefined() const { return undefineds != 0; }
    const ATOMTABLE &atoms() const { return *table; }

    static const std::vector<unsigned> &empty() {
        static const std::vector<unsigned> &e = *new std::vector<unsigned>;
        return e;
    }

protected:
    uint8_t &slot(unsigned id) {
        if (id >= st.size()) st.resize(std::max<size_t>(id + 1, st.size() * 2), 0);
        return st[id];
    }
    std::vector<unsigned> &list(unsigned p) {
        if (p >= preds.size()) preds.resize(p + 1);
        if (preds[p].empty()) used.push_back(p);
        return preds[p];
    }
    ATOMTABLE *table;
    std::vector<uint8_t> st;
    std::vector<std::vector<unsigned>> preds;
    std::vector<unsigned> used;  // the predicates whose list is not empty
    uint64_t version = 0;
    size_t positives = 0;
    size_t undefineds = 0;
};

// The interpretation I: its per-predicate lists are kept sorted lazily, since
// new atoms arrive only between two instantiations.
class ISTORE : public GSTORE {
public:
    explicit ISTORE(ATOMTABLE &t) : GSTORE(t) {}

    // The ids of a predicate in atom order.
    const std::vector<unsigned> &sorted(unsigned p) {
        if (p >= preds.size()) return empty();
        if (sortedUpTo.size() < preds.size()) sortedUpTo.resize(preds.size(), 0);
        if (sortedUpTo[p] < preds[p].size()) settle(p);
        return preds[p];
    }
    void clearUndefined();
    // Hands every atom over to an interpretation.
    void moveInto(INTERPRET &out);

private:
    void settle(unsigned p);
    std::vector<size_t> sortedUpTo;
};
