// Aggregate literals in rule bodies: guards, aggregate atoms and the
// standardisation of bodies with aggregates.
#pragma once

#include <vector>

#include "core/rules.h"
#include "parser/construct_types.h"

class AGGREGATEATOM;

struct GUARD {
    TERM term;
    bool inclusive;
};

GUARD standardizeGuard(const TERM &t, bool inclusive, bool isLower);
// Consumes `pred`.
ATOM newAggregate(const GUARD &lower, const GUARD &upper, AGGREGATEPRED *pred);
void standardizeBody(CONJUNCTION &body);

// The steps of standardizeBody.
std::vector<TERM> unboundTermsInConjunction(const LITERAL &l, const CONJUNCTION &k);
bool addLitsToSaveAuxBody(const TERM &x, const CONJUNCTION &body, CONJUNCTION &saving, unsigned i,
                          std::vector<std::vector<unsigned>> &deps, unsigned &counter);
void buildAuxRule(LITERAL &lit, const CONJUNCTION &body, const CONJUNCTION &aux);
bool solveAggrDep(std::vector<std::vector<unsigned>> &deps, unsigned &counter, CONJUNCTION &body,
                  std::vector<std::vector<LITERAL>> &auxBodies, std::vector<CONJUNCTION> &saving);

// Equality binding inside an aggregate literal: guards and the first literal
// of its conjunction.
void aggregateSubstitute(AGGREGATEATOM &a, const TERM &from, const TERM &to);
bool aggregateHasVariables(const AGGREGATEATOM &a);

// What the safety checks read of an aggregate literal.
bool aggregateIsAssignment(const AGGREGATEATOM &a);
const TERM &aggregateLowerGuard(const AGGREGATEATOM &a);
const TERM &aggregateUpperGuard(const AGGREGATEATOM &a);
const CONJUNCTION &aggregateConjunction(const AGGREGATEATOM &a);
