// Values the grammar hands to the rule construction.
#pragma once

#include <vector>

#include "core/rules.h"

struct WEIGHTSPEC {
    TERM weight;
    TERM level;
};

// The parser's description of an aggregate: its kind, the aggregated terms
// and the conjunction.
struct AGGREGATEPRED {
    unsigned kind = 0;
    std::vector<TERM> vars;
    CONJUNCTION conj;
};
