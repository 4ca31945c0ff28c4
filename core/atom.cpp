/*
 * Enters predicate names in a process-wide table, holds an atom as a predicate index plus
 * arguments or an aggregate, and interns atoms under dense numbers. An atom built by name first
 * goes through enterPredicate, which checks arity and kind, and then copies its arguments into its
 * own storage. GATOM::intern hashes an atom, probes an open-addressed table and stores a copy if
 * no equal atom is there, so equal atoms share a number. Setting frozen stops new entries while
 * known atoms still resolve.
 */
#include "core/atom.h"
#include "core/hash.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "core/aggregate_hooks.h"
#include "core/exit.h"

PREDICATE_NAMES &ATOM::Predicates = *new PREDICATE_NAMES;
bool GATOM::frozen = false;

// ---------------------------------------------------------------- predicates

bool PREDICATE_NAMES::hiddenName(std::string_view name) {
    auto starts = [&](std::string_view p) { return name.substr(0, p.size()) == p; };
    return starts("\"_") || starts("aux#") || starts("#") || starts("__") || starts("magic#");
}

// The second value is false on a clash of arity or kind, with the index still valid. An entry of
// kind PT_UNDEF takes the first definite kind: p with arity 2 entered as PT_UNDEF and then as
// PT_EDB becomes PT_EDB, after which PT_IDB is refused. Asking with PT_UNDEF matches whatever kind
// is stored.
std::pair<unsigned, bool> PREDICATE_NAMES::add(std::string_view name, unsigned arity, TYPE kind) {
    auto [index, inserted] = names.add(name);
    if (inserted) {
        // Pushed in step with the name table, so that one index serves all of them.
        arities.push_back(arity);
        types.push_back(kind);
        // A built-in such as #function_pack would match the '#' prefix, so its kind exempts it.
        hidden.push_back(kind != PT_BUILTIN && hiddenName(name));
        return {index, true};
    }
    if (arities[index] != arity) return {index, false};
    if (kind == PT_UNDEF || kind == types[index]) return {index, true};
    if (types[index] == PT_UNDEF) {
        types[index] = kind;
        return {index, true};
    }
    return {index, false};
}

// ---------------------------------------------------------------- atoms

static bool variableArityBuiltin(std::string_view name) {
    return name == "#function_pack" || name == "#function_unpack";
}

static unsigned enterPredicate(std::string_view name, unsigned arity, PREDICATE_NAMES::TYPE kind) {
    auto [index, ok] = ATOM::Predicates.add(name, arity, kind);
    // A query takes the index even when its arity or kind differs from the entry.
    if (ok || kind == PREDICATE_NAMES::PT_QUERY) return index;
    if (ATOM::Predicates.getArity(index) != arity) {
        // The function-term built-ins serve every arity.
        if (ATOM::Predicates.getType(index) == PREDICATE_NAMES::PT_BUILTIN && variableArityBuiltin(name))
            return index;
        std::cout.flush();
        std::cerr << std::string(name) << ", first used with arity " << ATOM::Predicates.getArity(index)
                  << ", now seen with arity " << arity << "." << std::endl;
        PlainExit(1);
    }
    InternalError("ATOM constructor");
}

// Overwrites n and the payload without freeing them, so the atom must own nothing at this point.
// Three arguments stay in place, a fourth moves all of them to a heap block; with count 0, a may
// be null.
void ATOM::assignArgs(const TERM *a, unsigned count) {
    n = count;
    if (count <= INLINE_ARGS) {
        for (unsigned i = 0; i < count; ++i) p.inl[i] = a[i];
    } else {
        p.heap = static_cast<TERM *>(std::malloc(sizeof(TERM) * count));
        if (!p.heap) OutOfMemory();
        std::memcpy(static_cast<void *>(p.heap), a, sizeof(TERM) * count);
    }
}

// n says which payload member is live. The flag is tested first because AGG_FLAG is also greater
// than INLINE_ARGS and would send an aggregate to free. Clearing n makes a second call do nothing.
void ATOM::release() {
    if (n & AGG_FLAG) {
        if (p.agg) aggregateAtomDelete(p.agg);
    } else if (n > INLINE_ARGS) {
        std::free(p.heap);
    }
    n = 0;
    p.heap = nullptr;
}

void ATOM::copyFrom(const ATOM &o) {
    pred = o.pred;
    if (o.n & AGG_FLAG) {
        n = AGG_FLAG;
        p.agg = o.p.agg ? aggregateAtomCopy(*o.p.agg) : nullptr;
    } else {
        assignArgs(o.args(), o.n);
    }
}

ATOM::ATOM(const char *name, const std::vector<TERM> *a, PREDICATE_NAMES::TYPE kind)
    : ATOM(std::string_view(name), a ? a->data() : nullptr, a ? unsigned(a->size()) : 0, kind) {}

ATOM::ATOM(std::string_view name, const TERM *a, unsigned count, PREDICATE_NAMES::TYPE kind) : n(0) {
    pred = enterPredicate(name, count, kind);
    assignArgs(a, count);
}

ATOM::ATOM(const ATOM &o) : n(0) { copyFrom(o); }

// One pass over the top-level arguments: a bound variable is replaced, its value is not
// substituted again, and function terms are copied unopened. With s[0] = a and s[1] null, p(X0,X1)
// becomes p(a,X1). s must reach the highest variable number among the arguments.
ATOM::ATOM(const ATOM &a, const TERM *s) : pred(a.pred), n(0) {
    if (a.n & AGG_FLAG) {
        n = AGG_FLAG;
        p.agg = a.p.agg ? aggregateAtomInstance(*a.p.agg, s) : nullptr;
        return;
    }
    assignArgs(a.args(), a.n);
    TERM *t = args();
    for (unsigned i = 0; i < n; ++i)
        if (t[i].type == TERM_VARIABLE && s[t[i].value].type != TERM_NULLCONST) t[i] = s[t[i].value];
}

ATOM &ATOM::operator=(const ATOM &o) {
    if (this != &o) {
        release();
        copyFrom(o);
    }
    return *this;
}

// A function term counts as non-ground whatever it holds, and so does an aggregate atom without a
// payload.
bool ATOM::isGround() const {
    if (isAggregate()) return p.agg && aggregateAtomIsGround(*p.agg);
    for (const TERM &t : *this)
        if (t.type == TERM_VARIABLE || t.type == TERM_FUNCTION) return false;
    return true;
}

void ATOM::setParams(const std::vector<TERM> *a) {
    n = 0;
    p.heap = nullptr;
    if (a) assignArgs(a->data(), unsigned(a->size()));
}

void ATOM::setAggregate(const AGGREGATEATOM *agg) {
    n = AGG_FLAG;
    p.agg = agg ? aggregateAtomCopy(*agg) : nullptr;
}

bool ATOM::getAtomByPredName(std::string_view name, const std::vector<TERM> *a, ATOM &out) {
    auto [index, found] = Predicates.find(name);
    if (!found) return false;
    out = ATOM(index, a ? a->data() : nullptr, a ? unsigned(a->size()) : 0);
    return true;
}

std::string complementaryName(const char *name) {
    if (name[0] == '-') return std::string(name + 1);
    return std::string("-") + name;
}

bool COUNTERPARTS::operator()(unsigned pred) {
    if (pred >= known.size()) known.resize(pred + 1, UNKNOWN);
    if (known[pred] == UNKNOWN)
        known[pred] = ATOM::Predicates.find(complementaryName(ATOM::Predicates.getName(pred))).second ? YES : NO;
    return known[pred] == YES;
}

bool ATOM::getComplementary(const std::vector<TERM> *a, ATOM &out) const {
    return getAtomByPredName(complementaryName(getName()), a, out);
}

bool ATOM::occursComplementary() const { return Predicates.find(complementaryName(getName())).second; }

int compareAggregateAtoms(const ATOM &a, const ATOM &b) {
    if (a.isAggregate() && b.isAggregate()) return aggregateAtomCompare(a.getAggregate(), b.getAggregate());
    return a.isAggregate() ? 1 : -1;
}

std::ostream &operator<<(std::ostream &out, const ATOM &a) {
    if (a.isAggregate()) {
        aggregateAtomPrint(out, a.getAggregate());
        return out;
    }
    out << a.getName();
    unsigned n = a.getArity();
    if (n) {
        out << '(';
        const TERM *t = a.args();
        for (unsigned i = 0; i < n; ++i) {
            if (i) out << ',';
            out << t[i];
        }
        out << ')';
    }
    return out;
}

size_t ATOM_hasher::operator()(const ATOM &a) const {
    uint64_t h = mix64(a.getIndex() + 0x100000001b3ULL);
    if (a.isAggregate()) return size_t(mix64(h ^ aggregateAtomHash(a.getAggregate())));
    unsigned n = a.getArity();
    const TERM *t = a.args();
    for (unsigned i = 0; i < n; ++i) {
        uint64_t x = (uint64_t(uint32_t(t[i].type)) << 32) | t[i].value;
        h = mix64(h ^ (x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)));
    }
    return size_t(h);
}

// ---------------------------------------------------------------- ground atoms

GATOM::Table &GATOM::table() {
    static Table &t = *new Table;
    return t;
}

// Sizes are powers of two from 1024, so that hash & mask picks a slot. Entries move by their
// stored hash, without reading the atoms.
void GATOM::grow(Table &t) {
    size_t cap = t.slots.empty() ? 1024 : t.slots.size() * 2;
    std::vector<std::pair<uint32_t, uint32_t>, BigAllocator<std::pair<uint32_t, uint32_t>>> fresh(cap, {0, 0});
    size_t mask = cap - 1;
    for (const auto &s : t.slots) {
        if (!s.second) continue;
        size_t i = s.first & mask;
        while (fresh[i].second) i = (i + 1) & mask;
        fresh[i] = s;
    }
    t.slots.swap(fresh);
    t.mask = mask;
}

std::pair<unsigned, bool> GATOM::lookup(const ATOM &a) {
    Table &t = table();
    // Without slots the mask is 0 and the probe would read slot 0 of an empty array.
    if (t.slots.empty()) return {0, false};
    uint32_t h = uint32_t(ATOM_hasher()(a));
    for (size_t i = h & t.mask;; i = (i + 1) & t.mask) {
        const auto &s = t.slots[i];
        if (!s.second) return {0, false};
        if (s.first == h && sameAtom(t.atoms[s.second - 1], a)) return {s.second - 1, true};
    }
}

unsigned GATOM::intern(const ATOM &a) {
    Table &t = table();
    // Done before probing, since growth moves the slots and would leave i pointing at the wrong
    // one. At most half the slots fill, so a probe meets a free one: 1024 slots hold 512 atoms,
    // and the next call doubles them.
    if ((t.atoms.size() + 1) * 2 > t.slots.size()) grow(t);
    uint32_t h = uint32_t(ATOM_hasher()(a));
    size_t i = h & t.mask;
    for (;; i = (i + 1) & t.mask) {
        const auto &s = t.slots[i];
        if (!s.second) break;
        if (s.first == h && sameAtom(t.atoms[s.second - 1], a)) return s.second - 1;
    }
    if (frozen) InternalError("freeze violation");
    unsigned index = unsigned(t.atoms.size());
    t.atoms.push_back(a);
    t.slots[i] = {h, index + 1};
    return index;
}

std::ostream &operator<<(std::ostream &out, const GATOM &a) { return out << a.getAtom(); }
