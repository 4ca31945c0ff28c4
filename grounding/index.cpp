#include "grounding/index.h"

#include "core/program.h"
#include "grounding/grounding.h"

DBDICTIONARY::DBDICTIONARY(unsigned n) : valid(n, 0), rows(size_t(n) * COLUMNS, 0.0) { pairs.reserve(11); }

void DBDICTIONARY::grow(unsigned pred) {
    if (pred < valid.size()) return;
    valid.resize(pred + 1, 0);
    rows.resize(size_t(pred + 1) * COLUMNS, 0.0);
}

void DBDICTIONARY::computeSelectivity(const ATOM &pattern, bool recursive, const GSTORE *delta) {
    unsigned p = pattern.getIndex();
    grow(p);
    valid[p] = 1;
    unsigned columns[COLUMNS];
    unsigned n = 0;
    for (unsigned j = 0; j < pattern.getArity() && j < COLUMNS; ++j)
        if (pattern.getParam(j).type == TERM_VARIABLE) columns[n++] = j;
    if (n == 0) return;
    double *row = &rows[size_t(p) * COLUMNS];
    auto count = [&](const ATOM &a) {
        for (unsigned k = 0; k < n; ++k) {
            unsigned j = columns[k];
            if (j >= a.getArity()) continue;
            uint64_t key = (uint64_t(a.getParam(j).value) << 6) | j;
            if (pairs.insert(key).second) row[j] += 1.0;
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

double DBDICTIONARY::getSelectivity(const ATOM &pattern, bool recursive, unsigned column, const GSTORE *delta) {
    unsigned p = pattern.getIndex();
    if (!isValid(p)) computeSelectivity(pattern, recursive, delta);
    // Positions beyond the row are unknown.
    if (column >= COLUMNS) return 0.0;
    return rows[size_t(p) * COLUMNS + column];
}

void DBDICTIONARY::clear(unsigned pred) {
    if (pred >= valid.size()) return;
    valid[pred] = 0;
    std::fill(rows.begin() + size_t(pred) * COLUMNS, rows.begin() + size_t(pred + 1) * COLUMNS, 0.0);
}

void DBDICTIONARY::clear() {
    std::fill(valid.begin(), valid.end(), 0);
    std::fill(rows.begin(), rows.end(), 0.0);
}
