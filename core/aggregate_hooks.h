// What atoms need of aggregate atoms; defined with the aggregates.
#pragma once

#include <cstdint>
#include <ostream>

#include "core/term.h"

class AGGREGATEATOM;

AGGREGATEATOM *aggregateAtomCopy(const AGGREGATEATOM &a);
AGGREGATEATOM *aggregateAtomInstance(const AGGREGATEATOM &a, const TERM *substitution);
void aggregateAtomDelete(AGGREGATEATOM *a);
int aggregateAtomCompare(const AGGREGATEATOM &a, const AGGREGATEATOM &b);
uint32_t aggregateAtomHash(const AGGREGATEATOM &a);
void aggregateAtomPrint(std::ostream &out, const AGGREGATEATOM &a);
bool aggregateAtomIsGround(const AGGREGATEATOM &a);

// Predicate of the first literal of the aggregate's conjunction (the node of an
// aggregate literal in a non-ground dependency graph); ATOM::NO_PREDICATE
// when the conjunction is empty.
unsigned aggregateInnerPredicate(const AGGREGATEATOM &a);

// Calls f(element atom index) for every element of a ground aggregate's set.
template <class F>
void aggregateForEachElement(const AGGREGATEATOM &a, F &&f);

// Number of elements of a ground aggregate's set and the atom of element i.
unsigned aggregateGroundSetSize(const AGGREGATEATOM &a);
unsigned aggregateGroundSetAtom(const AGGREGATEATOM &a, unsigned i);

template <class F>
void aggregateForEachElement(const AGGREGATEATOM &a, F &&f) {
    unsigned n = aggregateGroundSetSize(a);
    for (unsigned i = 0; i < n; ++i) f(aggregateGroundSetAtom(a, i));
}
