// Look-ahead DPLL solver for the clause sets of the stability check.
#pragma once

#include <vector>

#include "core/atomset.h"
#include "core/rules.h"

// Decides the clauses over the variables `atoms`: a rule gives the clause of
// its head atoms and its negated body atoms (the body literals' own negation
// is not looked at), a constraint the clause of its negated body atoms.
// Atoms outside `atoms` count as false. When satisfiable and `model` is not
// null, model[a] becomes 1 exactly for the atoms of `atoms` true in the
// solution found; otherwise `model` is left alone. Not reentrant.
bool run_satz(const std::vector<GRULE> &rules, const std::vector<GCONSTRAINT> &constraints, const GATOMSET &atoms,
              GATOMSET *model);

// After run_satz answered satisfiable: the atoms true in the solution found,
// in increasing order (what `model` received).
void satz_true_atoms(std::vector<unsigned> &out);

// Figures of the last instance, for statistics: variables, clauses, clauses
// left open by the initial unit propagation, propagation probes of the search.
extern int NB_VAR;
extern int INIT_NB_CLAUSE;
extern int NB_CLAUSE;
extern long long NB_SEARCH;
