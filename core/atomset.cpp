#include "core/atomset.h"

unsigned GATOMSET::SIZE = 0;

ATOMSET::FIND_RESULT ATOMSET::findPredicate(unsigned pred) const {
    // Atoms order by predicate first and an atom without arguments orders first.
    ATOM probe(pred, nullptr, 0);
    auto it = lower_bound(probe);
    if (it != end() && it->getIndex() != pred) it = end();
    return FIND_RESULT(pred, it, this);
}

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
    // Atoms often arrive in order: try the end first.
    if (s.empty() || (*s.rbegin() != a) < 0) return {s.emplace_hint(s.end(), std::move(a)), true};
    return s.insert(std::move(a));
}

ATOMSET::FIND_RESULT VATOMSET::findPredicate(unsigned pred) const {
    if (pred >= sets.size()) return ATOMSET::FIND_RESULT(pred, emptySet().end(), &emptySet());
    const ATOMSET &s = sets[pred];
    return ATOMSET::FIND_RESULT(pred, s.begin(), &s);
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

size_t VATOMSET::count() const {
    size_t n = 0;
    for (const ATOMSET &s : sets) n += s.size();
    return n;
}
