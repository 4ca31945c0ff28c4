// Rule construction: what the grammar's actions call. Arguments passed as
// owning pointers are consumed.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/program.h"
#include "core/rules.h"
#include "parser/construct_types.h"

// These tables are references, so the includers of this header share the one object each is bound
// to, and no code can rebind them later.
extern std::unordered_map<std::string, TERM> &NamedConstants;
extern int MaxIntegerSeen;
extern LOCAL_VARIABLES &LocalVariables;
extern FTERM_TABLE &FTermTable;

// Terms
TERM newTERM(const char *text);
TERM *termFromName(char *name);
TERM *termFromNumber(char *digits);
TERM *anonymousTerm();
TERM *maxintTerm();
TERM *functionTerm(char *name, std::vector<TERM> *args);
TERM *negatedTerm(TERM *t);
// b and c default to null, so newTERMS(a, b) passes a null third term and one signature serves
// lists of one to three.
std::vector<TERM> *newTERMS(TERM *a, TERM *b = nullptr, TERM *c = nullptr);
TERM *maxintForBuiltin();
// long long is wider than the int in MaxIntegerSeen, so a value such as 3000000000 still arrives
// whole where int has 32 bits.
void checkNewNumber(long long value);

// Atoms and literals
ATOM *newAtom(char *name, std::vector<TERM> *args);
ATOM *newNegativeATOM(char *name, std::vector<TERM> *args);
LITERAL *newBuiltinLiteral(const char *builtinName, std::vector<TERM> *args);
LITERAL *newIntLiteral(std::vector<TERM> *args);
void addBodyLiteral(CONJUNCTION *body, LITERAL *lit);

// Aggregates
AGGREGATEPRED *newAggregatePred(int kind, std::vector<TERM> *terms, CONJUNCTION *body);
LITERAL *aggregateLiteral(TERM *lower, bool lowerInclusive, AGGREGATEPRED *agg, TERM *upper, bool upperInclusive);
LITERAL *aggregateAssignment(TERM *guard, AGGREGATEPRED *agg);

// Statements
std::vector<RULE> *makeRule(DISJUNCTION *head, CONJUNCTION *body);
std::vector<RULE> *handleRangeFact(bool negated, char *name, TERM *lower, TERM *upper);
// Takes the vector that makeRule and handleRangeFact return; being consumed here, it must not be
// read or deleted afterwards.
void placeRules(std::vector<RULE> *rules, bool strict);
// The rule comes by non-const reference: a temporary does not bind to it, and the caller's object
// may be changed.
void newRule(RULE &rule);
// A predicate that rules define: its facts so far become rules.
void makePredicateIDB(unsigned pred);
void addConstraint(CONJUNCTION *body);
WEIGHTSPEC *weightSpec(int type, TERM *weight, TERM *level);
TERM *weightNumber(char *integerPart, char *fraction);
TERM *weightName(char *name);
TERM *levelNumber(char *digits);
void addWeakConstraint(CONJUNCTION *body, WEIGHTSPEC *spec);
void setQuery(CONJUNCTION *body);
void defineConstant(char *name, char *value, bool isName);
void defineMaxint(TERM *t);
bool checkWC(int type);

// Objects
void beginObject(char *name, std::vector<unsigned> *parents);
void endObject();
// Parents are object numbers. The ancestor walk in rewrite/inheritance.cpp asserts that each is
// below the object's own number, so object 3 may name 0 to 2 and not itself.
void appendParent(std::vector<unsigned> *parents, char *name);

// Database statements
void odbcImport(char *db, char *user, char *password, char *select, char *predicate, char *types);
void odbcExportStatement(char *db, char *user, char *password, char *a, char *b, char *deleteCondition);
char *typeSpec(char *keyword, char *types);
char *joinTypes(char *types, char *next);

// Shared with the rewritings and the front-ends
void rewriteFunctions(DISJUNCTION *head, CONJUNCTION *body);
// Rewrites the function terms of a body, keeping the statement's table.
void rewriteFunctionsInBody(CONJUNCTION *body);
void bindTermOfBuiltinEquality(DISJUNCTION *head, CONJUNCTION *body);
bool addBuiltin(const ATOM &atom, class BUILTIN_TYPE *object);
void resetStatement();
