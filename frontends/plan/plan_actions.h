// What the planning grammar's actions call. Owning pointers are consumed.
#pragma once

#include <string>

#include "frontends/plan/plan.h"

// Declares two layers of calls for the grammar: helpers that turn scanned texts into terms, atoms
// and literals, and stmt functions that take the finished pieces and return nothing.
struct KCONDITIONS;

char *copyString(const char *s);
char *numberText(char *digits);
char *maxintText();
char *timeTerm();
char *costName(char *name);
std::string *costText(char *cost, char *level);
int queryLength(char *digits);

KATOM *newKATOM(char *name, bool negated, KPARAMS *params);
void pushTerm(KPARAMS *params, char *term);
KLITERAL *nafLiteral(KATOM *atom);
KLITERAL *builtin(const char *op, char *a, char *b, char *c);

// KCONDITIONS travels by value, so a caller needs its full definition; this header only names the
// type.
void stmtCaused(KATOM *head, KCONDITIONS c);
void stmtFact(KATOM *atom);
void stmtNonexecutable(KLITERALS *literals, KCONDITIONS c);
void stmtForbidden(KLITERALS *literals, KLITERALS *after);
void stmtExecutable(KATOM *head, KCONDITIONS c);
void stmtInertial(KLITERALS *literals, KCONDITIONS c);
void stmtTotal(KATOM *head, KCONDITIONS c);
void stmtDefault(KLITERALS *literals);
void stmtNoConcurrency();
void stmtSecurePlan();
