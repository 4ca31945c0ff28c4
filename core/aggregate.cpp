// Aggregate atoms: until the aggregate functions exist no aggregate atom
// can be built, so reaching any of these is an internal error.
#include "core/aggregate_hooks.h"
#include "core/atom.h"
#include "core/exit.h"

AGGREGATEATOM *aggregateAtomCopy(const AGGREGATEATOM &) { InternalError("aggregate copy"); }
AGGREGATEATOM *aggregateAtomInstance(const AGGREGATEATOM &, const TERM *) { InternalError("aggregate instance"); }
void aggregateAtomDelete(AGGREGATEATOM *) {}
int aggregateAtomCompare(const AGGREGATEATOM &, const AGGREGATEATOM &) { InternalError("aggregate compare"); }
uint32_t aggregateAtomHash(const AGGREGATEATOM &) { return 0; }
void aggregateAtomPrint(std::ostream &, const AGGREGATEATOM &) {}
bool aggregateAtomIsGround(const AGGREGATEATOM &) { return false; }
unsigned aggregateInnerPredicate(const AGGREGATEATOM &) { return ATOM::NO_PREDICATE; }
unsigned aggregateGroundSetSize(const AGGREGATEATOM &) { return 0; }
unsigned aggregateGroundSetAtom(const AGGREGATEATOM &, unsigned) { return 0; }
