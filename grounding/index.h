// Selectivity estimates and argument indices of the grounder.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/atomset.h"
#include "core/keyset.h"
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
        return pred < slot.size() && slot[pred] != NO_SLOT && column < COLUMNS
                   ? rows[size_t(slot[pred]) * COLUMNS + column]
                   : 0.0;
    }
    bool isValid(unsigned pred) const { return pred < valid.size() && valid[pred]; }
    void clear(unsigned pred);
    void clear();
    // clear(p) for every p below solved.size() that is not solved; walks
    // only the rows that are valid.
    void clearUnsolved(const std::vector<uint8_t> &solved);

    // The figures are counted as atoms arrive, not by a scan per row:
    // every atom entered into the owner's I must be noted here, and a
    // change of I in any other way must be followed by forgetCounts.
    void noteAtomInI(unsigned pred, const ATOM &a) {
        if (pred < slot.size() && slot[pred] != NO_SLOT && distinct[slot[pred]].tracked && !distinct[slot[pred]].edb)
            countAtom(distinct[slot[pred]], a);
    }
    void forgetCounts();
    // Releases what was kept for counting a predicate's values in I, once
    // no atom of it will arrive.
    void forgetCounts(unsigned pred);

    GROUNDING *owner = nullptr;

private:
    // The distinct (value, position) pairs of one predicate's atoms in I
    // (for an EDB predicate, in EDB), and the figures over I and Delta for
    // the Delta they were last counted with.
    struct DISTINCT {
        bool tracked = false;
        bool edb = false;  // counted in EDB, which grounding does not change
        unsigned columns = 0;
        size_t atoms = 0;  // atoms counted
        KEYSET seen;
        std::vector<unsigned> count;
        const GSTORE *delta = nullptr;
        uint64_t deltaChanges = 0;
        size_t deltaAtIAtoms = 0;
        std::vector<unsigned> withDelta;
    };
    static uint64_t key(const ATOM &a, unsigned column) { return (uint64_t(a.getParam(column).value) << 6) | column; }
    // Rows and counts exist only for the predicates asked about: a
    // program of many predicates pays for the ones it orders bodies by.
    static constexpr unsigned NO_SLOT = ~0u;
    unsigned slotOf(unsigned pred);
    double *row(unsigned pred) { return &rows[size_t(slotOf(pred)) * COLUMNS]; }
    void countAtom(DISTINCT &d, const ATOM &a);
    const std::vector<unsigned> &figures(const ATOM &pattern, bool recursive, const GSTORE *delta);
    void scanRow(const ATOM &pattern, bool recursive, const GSTORE *delta, double *row);
    std::vector<uint8_t> valid;
    std::vector<unsigned> slot;  // per predicate
    std::vector<double> rows;    // COLUMNS per slot
    std::vector<unsigned> validList;  // predicates whose row became valid since the last clearUnsolved
    std::vector<uint8_t> listed;      // per predicate: in validList
    std::vector<DISTINCT> distinct;   // per slot
    std::vector<unsigned> slotPred;   // per slot, its predicate
    KEYSET scratch;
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
    bool deltaListed = false;  // in the grounder's list of indices to empty of Delta

    // A refinement of one argument's map by further bound arguments, for
    // literals bound on several of them: each list is the part of a list of
    // the `primary` map whose atoms agree on every argument of `args`, in
    // that list's order. A lookup so meets the atoms that match in the order
    // the primary map gives them, and few that do not. Lists are keyed by a
    // hash of the values at `args`; atoms of a colliding key fail the match.
    struct COMPOSITE {
        unsigned primary;
        uint64_t args;  // argument positions, the primary's among them
        bool edbFilled = false, iFilled = false, deltaFilled = false;
        std::unordered_map<uint64_t, std::vector<const ATOM *>> edb;
        std::unordered_map<uint64_t, std::vector<unsigned>> iMap, deltaMap;
    };
    std::deque<COMPOSITE> composites;  // stays in place while cells read its lists
    // The hash of an atom's values at the positions of `args`.
    static uint64_t compositeKey(const TERM *values, uint64_t args);
    // Whether an atom has every position of `args`.
    static bool coversArgs(const ATOM &a, uint64_t args) { return a.getArity() >= 64u - unsigned(__builtin_clzll(args)); }

    void clearDeltaMaps() {
        for (STOREMAP &m : deltaMaps) m.clear();
        for (int &s : argState)
            if (s == 3) s = 2;
        for (COMPOSITE &c : composites) {
            c.deltaMap.clear();
            c.deltaFilled = false;
        }
    }
};
