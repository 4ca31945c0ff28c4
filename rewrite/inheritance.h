// Flattening of objects with inheritance into one ordinary program: every
// atom of a predicate with a strong-negation counterpart gets the object it
// belongs to as its first argument, and rules whose heads a descendant
// contradicts are switched off by hidden "__ovr" guards.
#pragma once

#include <vector>

#include "core/program.h"

// Rewrites every object (entry 0 is the default object) into EDB, IDB,
// Constraints and WConstraints. Ends the run when the query mentions a
// predicate that gains the object argument.
void InheritanceRewriting(const std::vector<OID> &objects);

// Moves one object's facts and rules into the program store.
void InheritanceRewritingRules(const OID &object);

// Number of the next guarded rule; never reset.
extern int RuleID;
