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
