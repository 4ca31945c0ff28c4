/*
 * Keeps atoms in a sorted array with an unsorted tail, and groups such arrays by predicate in
 * VATOMSET. Inserts append and may leave sorted short of the array's size; settle then calls order
 * before the next search, so const reads can move atoms and end earlier iterators. Searches and
 * erase rely on that order, in which the atoms of a predicate lie together.
 */
#include <algorithm>
#include "core/atomset.h"

// The flag count a GATOMSET takes when it is built; it has to be set first, since existing sets do
// not follow a later change.
unsigned GATOMSET::SIZE = 0;

void ATOMSET::order() const {
    ATOM_less less;
    auto mid = atoms.begin() + long(sorted);
    // A tail already in order is merged, anything else is sorted first.
    if (!std::is_sorted(mid, atoms.end(), less)) std::sort(mid, atoms.end(), less);
    // Skipped when the tail starts at or after the last ordered atom. With a,c ordered and d,b
    // added, the tail becomes b,d and the merge gives a,b,c,d; repeats end up adjacent, as unique
    // needs.
    if (sorted && mid != atoms.end() && less(*mid, *(mid - 1))) std::inplace_merge(atoms.begin(), mid, atoms.end(), less);
    atoms.erase(std::unique(atoms.begin(), atoms.end(), [](const ATOM &a, const ATOM &b) { return (a != b) == 0; }),
                atoms.end());
    if (atoms.capacity() > atoms.size() + atoms.size() / 4 + 16) atoms.shrink_to_fit();
    sorted = atoms.size();
}

bool ATOMSET::contains(const ATOM &a) const {
    settle();
    return std::binary_search(atoms.begin(), atoms.end(), a, ATOM_less());
}

// Looks the atom up before storing it, so that a repeat is never copied.
template <class A>
std::pair<ATOMSET::const_iterator, bool> ATOMSET::put(A &&a) {
    if (sorted == atoms.size()) {
        if (atoms.empty() || (atoms.back() != a) < 0) {
            atoms.push_back(std::forward<A>(a));
            ++sorted;
            return {atoms.end() - 1, true};
        }
        // The atom is not above the last one here, so lower_bound stops before the end and can be
        // dereferenced.
        auto it = std::lower_bound(atoms.begin(), atoms.end(), a, ATOM_less());
        if ((*it != a) == 0) return {it, false};
    }
    atoms.push_back(std::forward<A>(a));
    return {atoms.end() - 1, true};
}

std::pair<ATOMSET::const_iterator, bool> ATOMSET::insert(const ATOM &a) { return put(a); }

std::pair<ATOMSET::const_iterator, bool> ATOMSET::insert(ATOM &&a) { return put(std::move(a)); }

void ATOMSET::adoptSorted(std::vector<ATOM> &&v) {
    if (atoms.empty()) {
        atoms = std::move(v);
        sorted = atoms.size();
        return;
    }
    // Merged with what the set holds when it is next read.
    atoms.reserve(atoms.size() + v.size());
    for (ATOM &a : v) atoms.push_back(std::move(a));
    std::vector<ATOM>().swap(v);
}

size_t ATOMSET::erase(const ATOM &a) {
    settle();
    auto it = std::lower_bound(atoms.begin(), atoms.end(), a, ATOM_less());
    if (it == atoms.end() || (*it != a) != 0) return 0;
    atoms.erase(it);
    --sorted;
    return 1;
}

ATOMSET::FIND_RESULT ATOMSET::findPredicate(unsigned pred) const {
    settle();
    // Atoms order by predicate first and an atom without arguments orders first.
    ATOM probe(pred, nullptr, 0);
    size_t at = size_t(std::lower_bound(atoms.begin(), atoms.end(), probe, ATOM_less()) - atoms.begin());
    // Landing on another predicate means there are no atoms of this one: with predicates 2,2,5 a
    // search for 3 stops at position 2 and becomes 3, the end.
    if (at < atoms.size() && atoms[at].getIndex() != pred) at = atoms.size();
    return FIND_RESULT(pred, at, this);
}

// Only the predicate of a is used; contains looks for the whole atom.
ATOMSET::FIND_RESULT ATOMSET::find(const ATOM &a) const { return findPredicate(a.getIndex()); }

const ATOMSET &VATOMSET::emptySet() {
    static const ATOMSET &empty = *new ATOMSET;
    return empty;
}

void VATOMSET::grow() {
    while (sets.size() < ATOM::Predicates.size()) sets.emplace_back();
}

std::pair<ATOMSET::const_iterator, bool> VATOMSET::add(const ATOM &a) {
    grow();
    return sets[a.getIndex()].insert(a);
}

std::pair<ATOMSET::const_iterator, bool> VATOMSET::add(ATOM &&a) {
    grow();
    ATOMSET &s = sets[a.getIndex()];
    return s.insert(std::move(a));
}

ATOMSET::FIND_RESULT VATOMSET::findPredicate(unsigned pred) const {
    if (pred >= sets.size()) return ATOMSET::FIND_RESULT(pred, 0, &emptySet());
    const ATOMSET &s = sets[pred];
    return s.findPredicate(pred);
}

ATOMSET::FIND_RESULT VATOMSET::find(const ATOM &a) const { return findPredicate(a.getIndex()); }

bool VATOMSET::contains(const ATOM &a) const {
    unsigned p = a.getIndex();
    return p < sets.size() && sets[p].contains(a);
}

bool VATOMSET::remove(const ATOM &a) {
    unsigned p = a.getIndex();
    return p < sets.size() && sets[p].erase(a) > 0;
}

void VATOMSET::clear() {
    for (ATOMSET &s : sets) s.clear();
}

bool VATOMSET::empty() const {
    for (const ATOMSET &s : sets)
        if (!s.empty()) return false;
    return true;
}

// Counts atoms after repeats are dropped, whereas size() counts the per-predicate sets.
size_t VATOMSET::count() const {
    size_t n = 0;
    for (const ATOMSET &s : sets) n += s.size();
    return n;
}
