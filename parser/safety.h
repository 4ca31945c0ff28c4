// Safety of rules, bodies and weights, and the finite-domain check.
#pragma once

#include "core/rules.h"

// Some literal of the conjunction binds the variable.
bool Saves(const CONJUNCTION &body, const TERM &variable);
bool isSafe(const CONJUNCTION &body);
bool isSafe(const RULE &rule);
bool safeWeights(const TERM &weight, const TERM &level, const CONJUNCTION &body);

#include "core/depgraph.h"

// Refuses recursive rules whose built-ins could create new values without end.
bool checkFinitenessSafety(const NONGROUND_DEPGRAPH &graph);
// The first such rule (null when there is none), without a message; `grows`
// tells whether setting #maxint would bound it.
const RULE *nonTerminatingRule(const NONGROUND_DEPGRAPH &graph, bool &grows);
bool isBlocked(const TERM &variable, const RULE &rule, const NONGROUND_DEPGRAPH &graph);
