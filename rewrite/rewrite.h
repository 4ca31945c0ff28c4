// Rewritings of the parsed program before grounding: simplification by
// undefined predicates, projection of local variables, renaming of hidden
// predicates and subsumption checking. All of them edit the given vectors
// in place; auxiliary rules go to the end of the rule vector.
#pragma once

#include <vector>

#include "core/rules.h"

// Drops rules and constraints over predicates that nothing defines, turns
// rules whose head is refuted by their own negative body into constraints,
// and tells whether built-ins and aggregates occur. An emptied constraint
// body ends the run (no answer set).
void BasicRewriting(std::vector<RULE> &rules, std::vector<CONSTRAINT> &constraints,
                    std::vector<WEAKCONSTRAINT> &weakConstraints, bool &builtinsUsed, bool &aggregatesUsed,
                    bool keepHeads);

// Projects the local variables out of every rule present at entry.
void ProjectionRewriting(std::vector<RULE> &rules);
// The same for every constraint; the auxiliary rules go to `rules`.
void ProjectionRewriting(std::vector<CONSTRAINT> &constraints, std::vector<RULE> &rules);
// Rewrites rules[index] (isRule) or (*constraints)[index].
void Project(unsigned index, bool isRule, std::vector<RULE> &rules, std::vector<CONSTRAINT> *constraints);

// Gives every hidden predicate a name "pred<k>", skipping names already taken.
void RenameHiddenPredicates();

// True when r1 subsumes r2 (a sound, greedy test).
bool subsumes(const RULE &r1, const RULE &r2);
// Tests `rule` (not an element of `rules`) against rules[first, last): true
// as soon as one of them subsumes it; range rules that it subsumes are
// removed (order kept).
bool subsumption(const RULE &rule, std::vector<RULE> &rules, size_t first, size_t last);
// Removes every rule that another rule of the vector subsumes; of two equal
// rules the later one stays. Always true.
bool SubsumptionCheckingRewriting(std::vector<RULE> &rules);
