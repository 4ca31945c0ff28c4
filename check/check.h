// The stability check of answer-set candidates.
#pragma once

#include <vector>

#include "core/atomset.h"
#include "core/depgraph.h"
#include "core/ginterpret.h"
#include "core/rules.h"

// Whether the candidate (or partial interpretation) I is unfounded-free.
// When an unfounded set is found and `ufset` is given, it receives at least one
// of its atoms and *found becomes true.
bool IsStable(const GINTERPRET &I, const std::vector<GRULE> &rules, bool HCF, GROUND_DEPGRAPH *graph,
              const GATOMSET &assumedTrue, GATOMSET *ufset, bool *found);

// Forgets what the checker keeps about a rule vector (a new program).
void ModelCheckerForget();

// The checker's lines of -stats++.
void ModelCheckerStats();
