// Selectivity estimates and argument indices of the grounder.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/atomset.h"
#include "grounding/interpretations.h"

// Where a literal's candidates come from.
enum CONSIDER_INTERPRETATION { CI_I = 0, CI_DELTA = 1, CI_BOTH = 2 };
// A part of the interpretations: EDB, I positive, I undefined, Delta positive, Delta undefined.
enum PART_OF_INTERPRET { PART_EDB = 0, PART_I_POS = 1, PART_I_UNDEF = 2, PART_DELTA_POS = 3, PART_DELTA_UNDEF = 4 };
enum TYPECLAUSE { TC_RULE = 0, TC_CONSTRAINT = 1, TC_WEAK = 2 };

class GROUNDING;

// Distinct values per argument position, per predicate.
class DBDICTIONARY {
public:
    static constexpr unsigned COLUMNS = 60;

    explicit DBDICTIONARY(unsigned nPredicates);
    void computeSelectivity(const ATOM &pattern, bool recursive, const GSTORE *delta);
    double getSelectivity(const ATOM &pattern, bool recursive, unsigned column, const GSTORE *delta);
    // The row as it stands, without computing it.
    double peek(unsigned pred, unsigned column) const {
        return pred < valid.size() && column < COLUMNS ? rows[pred * COLUMNS + column] : 0.0;
    }
    bool isValid(unsigned pred) const { return pred < valid.size() && valid[pred]; }
    void clear(unsigned pred);
    void clear();

    GROUNDING *owner = nullptr;

private:
    void grow(unsigned pred);
    std::vector<uint8_t> valid;
    std::vector<double> rows;
    std::unordered_set<uint64_t> pairs;
};

// One argument index of a predicate: per argument, per kind of store, a hash
// map from the argument's value to the entries with that value, in the order
// they were entered. Entries of I and Delta carry their part, so the positive
// and the undefined part share one map.
class INDEX_TYPE {
public:
    enum KIND { ON_EDB = 1, ON_I = 2, ON_I_DELTANF = 3 };
    typedef std::unordered_map<TERM, std::vector<const ATOM *>, TERM_hasher, TERM_equal> EDBMAP;
    typedef std::unordered_map<TERM, std::vector<unsigned>, TERM_hasher, TERM_equal> STOREMAP;

    INDEX_TYPE(unsigned predicate, unsigned arity, KIND kind)
        : pred(predicate), kind(kind), argState(arity, 0), edb(kind == ON_EDB ? arity : 0),
          iMaps(kind == ON_EDB ? 0 : arity), deltaMaps(kind == ON_I_DELTANF ? arity : 0) {}

    KIND getIndexType() const { return kind; }
    unsigned predicate() const { return pred; }

    unsigned pred;
    KIND kind;
    // 0 empty; 1 EDB filled; 2 parts of I filled; 3 parts of I and Delta filled.
    std::vector<int> argState;
    std::vector<EDBMAP> edb;
    std::vector<STOREMAP> iMaps;
    std::vector<STOREMAP> deltaMaps;

    void clearDeltaMaps() {
        for (STOREMAP &m : deltaMaps) m.clear();
        for (int &s : argState)
            if (s == 3) s = 2;
    }
};
