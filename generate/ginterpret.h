// The ground interpretation of the model generator.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/cost.h"

enum TruthValue : uint8_t {
    UNDEFINED = 0,
    FALSE = 1,
    MUST_BE_TRUE = 2,
    TRUE_FROM_MUST_BE_TRUE = 4,
    TRUE_FROM_UNDEFINED = 8
};

// Values 4 and 8 both lie above 3, so one comparison accepts either form of true, while
// MUST_BE_TRUE (2) does not count as true.
inline bool isTrueValue(uint8_t v) { return v > 3; }

class GINTERPRET {
public:
    static unsigned SIZE;

    GINTERPRET() : values(SIZE, UNDEFINED) {}
    explicit GINTERPRET(TruthValue v) : values(SIZE, v) {}

    TruthValue getValue(unsigned atom) const { return TruthValue(values[atom]); }
    bool isTrue(unsigned atom) const { return values[atom] > 3; }
    bool isFalse(unsigned atom) const { return values[atom] == FALSE; }
    bool isUndefined(unsigned atom) const { return values[atom] == UNDEFINED; }
    bool isMustBeTrue(unsigned atom) const { return values[atom] == MUST_BE_TRUE; }
    // The old value goes on the trail before it is overwritten, so undoing the trail from its end
    // restores the values even when an atom was assigned twice. mustBeTrueCount is not adjusted
    // here.
    void assign(unsigned atom, TruthValue v) {
        if (recording) trail.emplace_back(int(atom), TruthValue(values[atom]));
        values[atom] = v;
    }
    unsigned size() const { return unsigned(values.size()); }

    std::vector<uint8_t> values;
    unsigned mustBeTrueCount = 0;
    bool recording = false;
    std::vector<std::pair<int, TruthValue>> trail;
    std::vector<std::pair<int, uint32_t>> costTrail;
    COST cost;
};
