#include "grounding/index.h"

#include <algorithm>
#include <cassert>

#include "core/hash.h"
#include "core/program.h"
#include "grounding/grounding.h"

DBDICTIONARY::DBDICTIONARY(unsigned n) : valid(n, 0), slot(n, NO_SLOT), listed(n, 0) { pairs.reserve(11); }

// Slots are handed out in the order predicates are first asked about. A new slot may reallocate
// rows and distinct, so pointers and references into them hold only until the next new predicate.
unsigned DBDICTIONARY::slotOf(unsigned pred) {
    if (pred >= valid.size()) {
        valid.resize(pred + 1, 0);
        slot.resize(pred + 1, NO_SLOT);
        listed.resize(pred + 1, 0);
    }
    if (slot[pred] == NO_SLOT) {
        slot[pred] = unsigned(distinct.size());
        distinct.emplace_back();
        slotPred.push_back(pred);
        rows.resize(rows.size() + COLUMNS, 0.0);
    }
    return slot[pred];
}

// A column's count rises only for a value new to it: values 4, 7, 4 give count 2 while atoms
// reaches 3. The key keeps the column in its six low bits, enough for COLUMNS = 60.
void DBDICTIONARY::countAtom(DISTINCT &d, const ATOM &a) {
    assert(a.getArity() >= d.columns);
    for (unsigned j = 0; j < d.columns; ++j)
        if (d.seen.insert(key(a, j))) ++d.count[j];
    ++d.atoms;
}

void DBDICTIONARY::forgetCounts() {
    for (DISTINCT &d : distinct) d = DISTINCT();
}

// A fresh DISTINCT is untracked, so noteAtomInI skips the predicate and the next figures call
// counts its atoms from the store again.
void DBDICTIONARY::forgetCounts(unsigned pred) {
    if (pred < slot.size() && slot[pred] != NO_SLOT) distinct[slot[pred]] = DISTINCT();
}

// Per column, the number of distinct values among the atoms that a scan of
// the predicate for this row would read.
const std::vector<unsigned> &DBDICTIONARY::figures(const ATOM &pattern, bool recursive, const GSTORE *delta) {
    unsigned p = pattern.getIndex();
    DISTINCT &d = distinct[slotOf(p)];
    const bool edb = pattern.getType() == PREDICATE_NAMES::PT_EDB;
    if (!d.tracked) {
        d = DISTINCT();
        d.edb = edb;
        d.columns = std::min(pattern.getArity(), COLUMNS);
        d.count.assign(d.columns, 0);
        if (edb) {
            for (const ATOM &a : EDB.getSet(p)) countAtom(d, a);
        } else {
            const ATOMTABLE &t = owner->Istore.atoms();
            for (unsigned id : owner->Istore.get(p)) countAtom(d, t.atom(id));
        }
        // A solved predicate's row, once valid, stays so until the end:
        // its values need not be kept for a later count.
        d.tracked = edb || !owner->isSolved(p) || (recursive && delta);
        if (!d.tracked) {
            d.seen = KEYSET();
            return d.count;
        }
    }
    assert(d.edb == edb && d.columns == std::min(pattern.getArity(), COLUMNS));
    assert(edb ? d.atoms == EDB.getSet(p).size() : d.atoms == owner->Istore.get(p).size());
    if (edb || !recursive || !delta) return d.count;
    if (d.delta != delta || d.deltaChanges != delta->changes() || d.deltaAtIAtoms != d.atoms) {
        // The values of Delta not in I yet, once per Delta.
        d.withDelta = d.count;
        const ATOMTABLE &t = owner->Istore.atoms();
        for (unsigned id : delta->get(p)) {
            const ATOM &a = t.atom(id);
            for (unsigned j = 0; j < d.columns; ++j) {
                uint64_t k = key(a, j);
                if (!d.seen.contains(k) && scratch.insert(k)) ++d.withDelta[j];
            }
        }
        scratch.clear();
        d.delta = delta;
        d.deltaChanges = delta->changes();
        d.deltaAtIAtoms = d.atoms;
    }
    return d.withDelta;
}

// The row as a scan of the atoms finds it.
void DBDICTIONARY::scanRow(const ATOM &pattern, bool recursive, const GSTORE *delta, double *row) {
    unsigned p = pattern.getIndex();
    unsigned columns[COLUMNS];
    unsigned n = 0;
    for (unsigned j = 0; j < pattern.getArity() && j < COLUMNS; ++j)
        if (pattern.getParam(j).type == TERM_VARIABLE) columns[n++] = j;
    auto count = [&](const ATOM &a) {
        for (unsigned k = 0; k < n; ++k) {
            unsigned j = columns[k];
            if (j >= a.getArity()) continue;
            if (pairs.insert(key(a, j)).second) row[j] += 1.0;
        }
    };
    if (pattern.getType() == PREDICATE_NAMES::PT_EDB) {
        for (const ATOM &a : EDB.getSet(p)) count(a);
    } else {
        const ATOMTABLE &t = owner->Istore.atoms();
        for (unsigned id : owner->Istore.get(p)) count(t.atom(id));
        if (recursive && delta)
            for (unsigned id : delta->get(p)) count(t.atom(id));
    }
    pairs.clear();
}

void DBDICTIONARY::computeSelectivity(const ATOM &pattern, bool recursive, const GSTORE *delta) {
    unsigned p = pattern.getIndex();
    // This must come first: it runs slotOf, which grows valid and listed to cover p. The slot then
    // exists when figures asks for it, so the pointer survives that call.
    double *row = this->row(p);
    valid[p] = 1;
    if (!listed[p]) {
        listed[p] = 1;
        validList.push_back(p);
    }
#ifndef NDEBUG
    double expected[COLUMNS];
    std::copy(row, row + COLUMNS, expected);
    scanRow(pattern, recursive, delta, expected);
#endif
    const std::vector<unsigned> &f = figures(pattern, recursive, delta);
    // Positions the pattern holds a constant at keep their figure.
    for (unsigned j = 0; j < f.size(); ++j)
        if (pattern.getParam(j).type == TERM_VARIABLE) row[j] += double(f[j]);
#ifndef NDEBUG
    for (unsigned j = 0; j < COLUMNS; ++j) assert(row[j] == expected[j]);
#endif
}

double DBDICTIONARY::getSelectivity(const ATOM &pattern, bool recursive, unsigned column, const GSTORE *delta) {
    unsigned p = pattern.getIndex();
    // A valid row is used as it stands, whatever pattern or Delta is passed; new figures show only
    // after the row was cleared.
    if (!isValid(p)) computeSelectivity(pattern, recursive, delta);
    // Positions beyond the row are unknown.
    if (column >= COLUMNS) return 0.0;
    return peek(p, column);
}

// The row is zeroed as well as invalidated because computeSelectivity adds to what it finds there.
void DBDICTIONARY::clear(unsigned pred) {
    if (pred >= valid.size()) return;
    valid[pred] = 0;
    if (slot[pred] != NO_SLOT) std::fill_n(&rows[size_t(slot[pred]) * COLUMNS], COLUMNS, 0.0);
}

void DBDICTIONARY::clearUnsolved(const std::vector<uint8_t> &solved) {
#ifndef NDEBUG
    // Every valid row that may have to be cleared is listed.
    for (unsigned p : slotPred) assert(!valid[p] || listed[p] || p >= solved.size() || solved[p]);
#endif
    // The whole list is emptied: solved predicates leave it with their rows still valid.
    for (unsigned p : validList) {
        listed[p] = 0;
        if (p < solved.size() && !solved[p]) clear(p);
    }
    validList.clear();
}

void DBDICTIONARY::clear() {
    std::fill(valid.begin(), valid.end(), 0);
    std::fill(rows.begin(), rows.end(), 0.0);
    std::fill(listed.begin(), listed.end(), 0);
    validList.clear();
}

// Values are mixed in from the lowest position up, each step removing the lowest set bit: args
// 0b101 reads values[0], then values[2]. The result depends on that order.
uint64_t INDEX_TYPE::compositeKey(const TERM *values, uint64_t args) {
    uint64_t h = 0x51ed270b27c3f5a9ULL;
    for (uint64_t m = args; m; m &= m - 1) {
        const TERM &t = values[__builtin_ctzll(m)];
        h = mix64(h ^ ((uint64_t(uint32_t(t.type)) << 32) | t.value));
    }
    return h;
}
