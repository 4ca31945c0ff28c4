// The query: its conversion before rewriting and the verdicts at the end.
#pragma once

#include "core/rules.h"

class GINTERPRET;

// Prepares the query; false when the run cannot go on. Adds the number of
// constraints it creates to `constraints`.
bool HandleQuery(unsigned &constraints);

// SafeExit's verdicts of brave and cautious reasoning.
void printPendingVerdicts();
void releaseQuery();
// The query as its verdicts show it.
void printQueryAsRead(std::ostream &out);
void printQueryAnswers(const GINTERPRET *queryI);

extern GINTERPRET *QueryI;
extern bool QueryAnswered;
