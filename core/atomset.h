// Ordered atom sets, per-predicate atom sets, interpretations and ground atom sets.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "core/pool.h"
#include "core/rules.h"

struct ATOM_less {
    bool operator()(const ATOM &a, const ATOM &b) const { return (a != b) < 0; }
};

// Iterators stay valid while other atoms are inserted or erased.
class ATOMSET : public std::set<ATOM, ATOM_less, PoolAllocator<ATOM>> {
public:
    typedef std::set<ATOM, ATOM_less, PoolAllocator<ATOM>> base;

    // A cursor over the atoms of one predicate.
    class FIND_RESULT {
    public:
        FIND_RESULT() = default;
        FIND_RESULT(unsigned predicate, base::const_iterator at, const ATOMSET *s)
            : pred(predicate), cur(at), set(s) {}
        bool atEnd() const { return !set || cur == set->end(); }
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
            if (cur != set->end() && cur->getIndex() != pred) cur = set->end();
        }
        const ATOM &operator*() const { return *cur; }
        const ATOM *operator->() const { return &*cur; }
        base::const_iterator position() const { return cur; }
        unsigned predicate() const { return pred; }
        const char *getName() const { return ATOM::Predicates.getName(pred); }
        const ATOMSET *getSet() const { return set; }

    private:
        unsigned pred = ATOM::NO_PREDICATE;
        base::const_iterator cur{};
        const ATOMSET *set = nullptr;
    };

    FIND_RESULT find(const ATOM &a) const;
    // The atoms of a predicate, from the first one.
    FIND_RESULT findPredicate(unsigned pred) const;
    bool contains(const ATOM &a) const { return base::find(a) != end(); }
};

// One atom set per predicate; a predicate beyond the vector has no atoms.
class VATOMSET {
public:
    std::pair<ATOMSET::const_iterator, bool> add(const ATOM &a);
    std::pair<ATOMSET::const_iterator, bool> add(ATOM &&a);
    // Adds an atom known to order after every atom of its predicate's set.
    void appendSorted(ATOM &&a) {
        grow();
        ATOMSET &s = sets[a.getIndex()];
        s.emplace_hint(s.end(), std::move(a));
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
