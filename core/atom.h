// Predicates, atoms and interned ground atoms.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/big_alloc.h"
#include "core/term.h"

class AGGREGATEATOM;

class PREDICATE_NAMES {
public:
    enum TYPE { PT_UNDEF = 0, PT_EDB = 1, PT_IDB = 2, PT_BUILTIN = 3, PT_AGGREGATE = 4, PT_QUERY = 5 };

    std::pair<unsigned, bool> add(std::string_view name, unsigned arity, TYPE kind);
    std::pair<unsigned, bool> find(std::string_view name) const { return names.find(name); }

    const char *getName(unsigned i) const { return names.getName(i); }
    TYPE getType(unsigned i) const { return types[i]; }
    void setType(unsigned i, TYPE t) { types[i] = t; }
    unsigned getArity(unsigned i) const { return arities[i]; }
    // Only for rewritings that add an argument to every atom of a predicate.
    void setArity(unsigned i, unsigned a) { arities[i] = a; }
    bool isHidden(unsigned i) const { return hidden[i]; }
    unsigned size() const { return names.size(); }
    // Gives predicate i a new printed name (renaming of hidden predicates).
    bool alias(unsigned i, std::string_view name) { return names.alias(i, name); }

    static bool hiddenName(std::string_view name);

private:
    NAMESTABLE names;
    std::vector<TYPE> types;
    std::vector<unsigned> arities;
    std::vector<bool> hidden;
};

// A non-ground (or not yet interned) atom: a predicate and its arguments,
// or an aggregate. Up to three arguments are stored in place.
// The name of a predicate's strong-negation counterpart: "p" <-> "-p".
std::string complementaryName(const char *name);

// Whether a predicate has a strong-negation counterpart, remembered per
// predicate. An answer stays valid while no counterpart of a known predicate
// is added: the rewritings only add names beginning with "__", "magic#" or
// an adornment, and nothing is added after grounding.
class COUNTERPARTS {
public:
    bool operator()(unsigned pred);

private:
    enum STATE : unsigned char { UNKNOWN, NO, YES };
    std::vector<STATE> known;
};

class ATOM {
public:
    static constexpr unsigned INLINE_ARGS = 3;

    ATOM() : pred(NO_PREDICATE), n(0) { p.heap = nullptr; }
    ATOM(const char *name, const std::vector<TERM> *args, PREDICATE_NAMES::TYPE kind);
    ATOM(std::string_view name, const TERM *args, unsigned count, PREDICATE_NAMES::TYPE kind);
    // An atom of a known predicate; nothing is entered in the predicate table.
    ATOM(unsigned predicate, const TERM *args, unsigned count) : pred(predicate), n(0) { assignArgs(args, count); }
    ATOM(unsigned predicate, const std::vector<TERM> &args) : ATOM(predicate, args.data(), unsigned(args.size())) {}
    // Aggregate atom of a known predicate; takes ownership of `agg`.
    ATOM(unsigned predicate, AGGREGATEATOM *agg) : pred(predicate), n(AGG_FLAG) { p.agg = agg; }
    ATOM(const ATOM &o);
    ATOM(ATOM &&o) noexcept : pred(o.pred), n(o.n), p(o.p) {
        o.n = 0;
        o.p.heap = nullptr;
    }
    // Instance under a substitution indexed by variable number (null entries unbound).
    ATOM(const ATOM &a, const TERM *substitution);
    ~ATOM() { release(); }
    ATOM &operator=(const ATOM &o);
    ATOM &operator=(ATOM &&o) noexcept {
        if (this != &o) {
            release();
            pred = o.pred;
            n = o.n;
            p = o.p;
            o.n = 0;
            o.p.heap = nullptr;
        }
        return *this;
    }

    unsigned getIndex() const { return pred; }
    const char *getName() const { return Predicates.getName(pred); }
    PREDICATE_NAMES::TYPE getType() const { return Predicates.getType(pred); }
    unsigned getArity() const { return isAggregate() ? 0 : (n & COUNT_MASK); }
    bool isHidden() const { return Predicates.isHidden(pred); }
    bool isAggregate() const { return (n & AGG_FLAG) != 0; }
    bool isBuiltin() const { return getType() == PREDICATE_NAMES::PT_BUILTIN; }

    unsigned size() const { return getArity(); }
    const TERM *args() const { return (n & COUNT_MASK) <= INLINE_ARGS ? p.inl : p.heap; }
    TERM *args() { return (n & COUNT_MASK) <= INLINE_ARGS ? p.inl : p.heap; }
    const TERM &getParam(unsigned i) const { return args()[i]; }
    TERM &getParam(unsigned i) { return args()[i]; }
    const TERM *begin() const { return isAggregate() ? nullptr : args(); }
    const TERM *end() const { return isAggregate() ? nullptr : args() + getArity(); }
    std::vector<TERM> getParams() const { return isAggregate() ? std::vector<TERM>() : std::vector<TERM>(begin(), end()); }
    bool isGround() const;

    const AGGREGATEATOM &getAggregate() const { return *p.agg; }
    AGGREGATEATOM &getAggregate() { return *p.agg; }

    // Replace the payload without releasing the old one (callers released or moved it).
    void setParams(const std::vector<TERM> *args);
    void setAggregate(const AGGREGATEATOM *agg);
    void setPredicate(unsigned predicate) { pred = predicate; }

    static bool getAtomByPredName(std::string_view name, const std::vector<TERM> *args, ATOM &out);
    bool getComplementary(const std::vector<TERM> *args, ATOM &out) const;
    bool occursComplementary() const;
    // Built-in helpers; defined with the built-ins.
    unsigned getBuiltinID() const;
    bool isBuiltinOutputVar(const TERM &t) const;

    static PREDICATE_NAMES &Predicates;
    static constexpr unsigned NO_PREDICATE = 0xffffffffu;

private:
    static constexpr uint32_t AGG_FLAG = 0x80000000u;
    static constexpr uint32_t COUNT_MASK = 0x7fffffffu;

    void assignArgs(const TERM *args, unsigned count);
    void release();
    void copyFrom(const ATOM &o);

    uint32_t pred;
    uint32_t n;
    union Payload {
        TERM inl[INLINE_ARGS];
        TERM *heap;
        AGGREGATEATOM *agg;
        Payload() : heap(nullptr) {}
    } p;
};

// Three-way comparison of argument lists: lengths first, then term by term.
inline int compare(const TERM *a, unsigned na, const TERM *b, unsigned nb) {
    if (na != nb) return na < nb ? -1 : 1;
    for (unsigned i = 0; i < na; ++i) {
        int c = a[i] != b[i];
        if (c) return c;
    }
    return 0;
}

int compareAggregateAtoms(const ATOM &a, const ATOM &b);

// Three-way comparison of atoms; 0 means equal.
inline int operator!=(const ATOM &a, const ATOM &b) {
    if (a.getIndex() != b.getIndex()) return a.getIndex() < b.getIndex() ? -1 : 1;
    if (a.isAggregate() || b.isAggregate()) return compareAggregateAtoms(a, b);
    return compare(a.args(), a.getArity(), b.args(), b.getArity());
}

// Equality without ordering, for hash tables.
inline bool sameAtom(const ATOM &a, const ATOM &b) {
    if (a.getIndex() != b.getIndex()) return false;
    if (a.isAggregate() || b.isAggregate()) return (a != b) == 0;
    unsigned n = a.getArity();
    if (n != b.getArity()) return false;
    const TERM *x = a.args(), *y = b.args();
    for (unsigned i = 0; i < n; ++i)
        if (x[i].type != y[i].type || (x[i].value != y[i].value && x[i].type != TERM_NULLCONST)) return false;
    return true;
}
inline bool operator==(const ATOM &a, const ATOM &b) { return (a != b) == 0; }
inline bool operator<(const ATOM &a, const ATOM &b) { return (a != b) < 0; }
std::ostream &operator<<(std::ostream &out, const ATOM &a);

struct ATOM_hasher {
    size_t operator()(const ATOM &a) const;
};

struct ATOM_equal {
    bool operator()(const ATOM &a, const ATOM &b) const { return (a != b) == 0; }
};

// A ground atom: a dense index into the process-wide ground-atom table.
class GATOM {
public:
    GATOM() : index(0) {}
    explicit GATOM(unsigned i) : index(i) {}
    explicit GATOM(const ATOM &a) : index(intern(a)) {}

    unsigned getIndex() const { return index; }
    const ATOM &getAtom() const { return table().atoms[index]; }
    const ATOM &getTheRealOne() const { return getAtom(); }
    unsigned getPredicate() const { return getAtom().getIndex(); }
    const char *getName() const { return getAtom().getName(); }
    bool isHidden() const { return getAtom().isHidden(); }
    bool isAggregate() const { return getAtom().isAggregate(); }

    bool operator==(const GATOM &o) const { return index == o.index; }
    bool operator!=(const GATOM &o) const { return index != o.index; }
    bool operator<(const GATOM &o) const { return index < o.index; }

    // Interns the atom; its index. Copies the atom only when it is new.
    static unsigned intern(const ATOM &a);
    // Looks the atom up without interning it.
    static std::pair<unsigned, bool> lookup(const ATOM &a);
    static unsigned size() { return unsigned(table().atoms.size()); }
    static bool frozen;

private:
    struct Table {
        std::deque<ATOM> atoms;
        // Open addressing: (hash, index + 1); 0 marks a free slot.
        std::vector<std::pair<uint32_t, uint32_t>, BigAllocator<std::pair<uint32_t, uint32_t>>> slots;
        size_t mask = 0;
    };
    static Table &table();
    static void grow(Table &t);
    unsigned index;
};

std::ostream &operator<<(std::ostream &out, const GATOM &a);

struct GATOM_hasher {
    size_t operator()(const GATOM &a) const { return a.getIndex(); }
};
