// Ordered atom sets, per-predicate atom sets, interpretations and ground atom sets.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "core/rules.h"

struct ATOM_less {
    bool operator()(const ATOM &a, const ATOM &b) const { return (a != b) < 0; }
};

// An ordered set of atoms in one sorted array. Atoms are appended and the
// array is put in order (and rid of repeats) when it is next read, so that
// building a set costs one sort, not one tree insertion per atom. Positions
// stay valid while the set is only read.
class ATOMSET {
public:
    typedef std::vector<ATOM>::const_iterator const_iterator;

    // A cursor over the atoms of one predicate.
    class FIND_RESULT {
    public:
        FIND_RESULT() = default;
        FIND_RESULT(unsigned predicate, size_t at, const ATOMSET *s) : pred(predicate), cur(at), set(s) {}
        bool atEnd() const { return !set || cur >= set->atoms.size(); }
        FIND_RESULT operator++(int) {
            FIND_RESULT old = *this;
            advance();
            return old;
        }
        FIND_RESULT &operator++() {
            advance();
            return *this;
        }
        void advance() {
            ++cur;
            if (cur < set->atoms.size() && set->atoms[cur].getIndex() != pred) cur = set->atoms.size();
        }
        const ATOM &operator*() const { return set->atoms[cur]; }
        const ATOM *operator->() const { return &set->atoms[cur]; }
        size_t position() const { return cur; }
        unsigned predicate() const { return pred; }
        const char *getName() const { return ATOM::Predicates.getName(pred); }
        const ATOMSET *getSet() const { return set; }

    private:
        unsigned pred = ATOM::NO_PREDICATE;
        size_t cur = 0;
        const ATOMSET *set = nullptr;
    };

    const_iterator begin() const {
        settle();
        return atoms.begin();
    }
    const_iterator end() const {
        settle();
        return atoms.end();
    }
    size_t size() const {
        settle();
        return atoms.size();
    }
    bool empty() const { return atoms.empty(); }
    bool contains(const ATOM &a) const;
    // Adds a copy; the position of the new atom until the set is next changed,
    // and false when the set is in order and holds the atom already (a repeat
    // appended out of order is dropped when the set is next read).
    std::pair<const_iterator, bool> insert(const ATOM &a);
    std::pair<const_iterator, bool> insert(ATOM &&a);
    // Appends an atom known to order after every atom of the set.
    void appendSorted(ATOM &&a) {
        atoms.push_back(std::move(a));
        if (sorted + 1 == atoms.size()) ++sorted;
    }
    void reserve(size_t n) { atoms.reserve(n); }
    // Takes over atoms in order and without repeats.
    void adoptSorted(std::vector<ATOM> &&v);
    size_t erase(const ATOM &a);
    void clear() {
        std::vector<ATOM>().swap(atoms);
        sorted = 0;
    }

    FIND_RESULT find(const ATOM &a) const;
    // The atoms of a predicate, from the first one.
    FIND_RESULT findPredicate(unsigned pred) const;

private:
    template <class A>
    std::pair<const_iterator, bool> put(A &&a);
    // Sorts what was added since the last read and drops repeats.
    void settle() const {
        if (sorted != atoms.size()) order();
    }
    void order() const;
    mutable std::vector<ATOM> atoms;
    mutable size_t sorted = 0;  // atoms[0, sorted) are in order, without repeats
};

// One atom set per predicate; a predicate beyond the vector has no atoms.
class VATOMSET {
public:
    std::pair<ATOMSET::const_iterator, bool> add(const ATOM &a);
    std::pair<ATOMSET::const_iterator, bool> add(ATOM &&a);
    // Adds an atom known to order after every atom of its predicate's set.
    void appendSorted(ATOM &&a) {
        grow();
        sets[a.getIndex()].appendSorted(std::move(a));
    }
    void reserve(unsigned pred, size_t n) {
        grow();
        if (pred < sets.size()) sets[pred].reserve(n);
    }
    // Takes over a predicate's atoms, in order and without repeats.
    void adoptSorted(unsigned pred, std::vector<ATOM> &&v) {
        if (v.empty()) return;
        grow();
        sets[pred].adoptSorted(std::move(v));
    }
    ATOMSET::FIND_RESULT find(const ATOM &a) const;
    ATOMSET::FIND_RESULT findPredicate(unsigned pred) const;
    bool contains(const ATOM &a) const;
    bool remove(const ATOM &a);
    void clear();
    void clearPredicate(unsigned pred) {
        if (pred < sets.size()) sets[pred].clear();
    }
    size_t size() const { return sets.size(); }
    const ATOMSET &getSet(unsigned pred) const { return pred < sets.size() ? sets[pred] : emptySet(); }
    bool empty() const;
    size_t count() const;

    template <class F>
    void foreach(F &&f) const {
        for (const ATOMSET &s : sets)
            for (const ATOM &a : s) f(a);
    }

    static const ATOMSET &emptySet();

private:
    void grow();
    std::deque<ATOMSET> sets;
};

struct AtomPrinter {
    std::ostream &out;
    void operator()(const ATOM &a) const { out << a << ' '; }
};

struct InterpretAtomAsRulePrinter {
    std::ostream &out;
    void operator()(const ATOM &a) const { out << a << ".\n"; }
};

class INTERPRET {
public:
    VATOMSET positive;
    VATOMSET undefined;

    void findInPositivePart(const ATOM &a, ATOMSET::FIND_RESULT &out) const { out = positive.find(a); }
    void findInUndefinedPart(const ATOM &a, ATOMSET::FIND_RESULT &out) const { out = undefined.find(a); }
    bool isTrue(const LITERAL &l) const {
        if (!l.negative) return positive.contains(l.atom);
        return !positive.contains(l.atom) && !undefined.contains(l.atom);
    }
    std::pair<ATOMSET::const_iterator, bool> addPositive(const ATOM &a) {
        undefined.remove(a);
        return positive.add(a);
    }
    std::pair<ATOMSET::const_iterator, bool> addUndefined(const ATOM &a) { return undefined.add(a); }
    void clear() {
        positive.clear();
        undefined.clear();
    }
};

// A set of ground atoms: one flag per ground atom.
class GATOMSET {
public:
    static unsigned SIZE;

    GATOMSET() : flags(SIZE, 0) {}
    bool contains(const GATOM &a) const { return flags[a.getIndex()] != 0; }
    bool contains(unsigned i) const { return flags[i] != 0; }
    void add(const GATOM &a) { flags[a.getIndex()] = 1; }
    void add(unsigned i) { flags[i] = 1; }
    void remove(const GATOM &a) { flags[a.getIndex()] = 0; }
    void remove(unsigned i) { flags[i] = 0; }
    void reset() { std::fill(flags.begin(), flags.end(), 0); }
    size_t size() const { return flags.size(); }
    bool operator<(const GATOMSET &o) const { return flags < o.flags; }
    bool operator==(const GATOMSET &o) const { return flags == o.flags; }

private:
    std::vector<uint8_t> flags;
};
