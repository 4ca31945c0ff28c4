// Hooks through which propagation reaches the aggregate reasoning. Until
// aggregate atoms take part in the search they change nothing.
#include "generate/generate.h"

void MODEL_GENERATOR::updateAggregatesLinearStructures(unsigned) {}

bool MODEL_GENERATOR::PropagateInAggregate(unsigned, GINTERPRET &, bool) { return true; }

bool MODEL_GENERATOR::PropagateMustBeTrueAggregate(unsigned, GINTERPRET &) { return true; }

bool MODEL_GENERATOR::PropagateFalseAggregate(unsigned, GINTERPRET &) { return true; }
