// The ground interpretation of the model generator: one byte per ground
// atom, with the undo trails of the search.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/cost.h"
#include "core/pod_vector.h"

enum TruthValue : uint8_t {
    UNDEFINED = 0,
    FALSE = 1,
    MUST_BE_TRUE = 2,
    TRUE_FROM_MUST_BE_TRUE = 4,
    TRUE_FROM_UNDEFINED = 8
};

inline bool isTrueValue(uint8_t v) { return v > 3; }
// True or must-be-true.
inline bool isTakenValue(uint8_t v) { return v > 1; }

class GINTERPRET {
public:
    static unsigned SIZE;

    // (atom, previous value); atom -1 marks the start of a level. The tag
    // and the word are the trail's user's: the model generator keeps there
    // why the atom got its new value.
    struct TRAIL_ENTRY {
        int first;
        TruthValue second;
        uint8_t tag;
        uint32_t word;
    };
    // (weak-constraint level, previous weight); (-1, 0) marks a level.
    typedef std::pair<int, WEIGHT> COST_ENTRY;

    GINTERPRET() : values(SIZE, UNDEFINED) {}
    explicit GINTERPRET(TruthValue v) : values(SIZE, v) {}
    GINTERPRET(unsigned size, unsigned levels) : values(size, UNDEFINED), cost(levels) {}

    TruthValue getValue(unsigned atom) const { return TruthValue(values[atom]); }
    bool isTrue(unsigned atom) const { return isTrueValue(values[atom]); }
    bool isFalse(unsigned atom) const { return values[atom] == FALSE; }
    bool isUndefined(unsigned atom) const { return values[atom] == UNDEFINED; }
    bool isMustBeTrue(unsigned atom) const { return values[atom] == MUST_BE_TRUE; }
    // True or must-be-true.
    bool isTaken(unsigned atom) const { return isTakenValue(values[atom]); }
    bool isTotal() const { return mustBeTrueCount == 0 && countUndefined() == 0; }
    unsigned countUndefined() const {
        unsigned n = 0;
        for (uint8_t v : values) n += v == UNDEFINED;
        return n;
    }

    // Does not touch mustBeTrueCount: callers that enter or leave
    // MUST_BE_TRUE adjust it.
    [[gnu::always_inline]] void assign(unsigned atom, TruthValue v, uint8_t tag = 0, uint32_t word = 0) {
        if (recording) trail.push_back({int(atom), TruthValue(values[atom]), tag, word});
        values[atom] = v;
    }
    // Adds a weight at a weak-constraint level (1-based), trailed.
    void addCost(unsigned level, WEIGHT weight) {
        if (recording) costTrail.emplace_back(int(level), cost[level - 1]);
        cost.add(level, weight);
    }
    void pushMarkers() {
        trail.push_back({-1, UNDEFINED, 0, 0});
        costTrail.emplace_back(-1, 0u);
    }
    unsigned size() const { return unsigned(values.size()); }
    // Where the next trail entry goes, in bytes: a position that costs no
    // division by the entry's size.
    uint32_t trailBytes() const {
        return uint32_t(reinterpret_cast<uintptr_t>(trail.data() + trail.size()) -
                        reinterpret_cast<uintptr_t>(trail.data()));
    }

    // Of an enum type, not a character type: a store here does not make the
    // compiler read every other array pointer again.
    std::vector<TruthValue> values;
    unsigned mustBeTrueCount = 0;
    bool recording = false;
    POD_VECTOR<TRAIL_ENTRY> trail;
    std::vector<COST_ENTRY> costTrail;
    COST cost;
};
