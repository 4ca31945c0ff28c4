// Diagnosis front-end: hypotheses and observations, the diagnosis program
// built over the theory, and the printing of diagnoses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/rules.h"

class MODEL_GENERATOR;
class INTERPRET;
class GINTERPRET;

struct WEIGHTEDATOM {
    ATOM atom;
    uint64_t weight = 0;  // 0: unweighted
};

// Hypothesis i (from 1) is diagH[i-1].
extern std::vector<WEIGHTEDATOM> &diagH;
extern std::vector<LITERAL> &diagO;
// False while reading hypotheses, true while reading observations.
extern bool diagParseLiterals;

// Reads one hypotheses or observations file; every message counts in
// parser_errors. The parser's result: 0, 1 after a grammar error, 2 when
// its stack is exhausted.
int diagParseFile(FILE *f, bool observations);
int diagyyparse();
// The line of the last statement's full stop, where its messages point.
extern int diagStatementLine;
void diagyyerror(const char *message);

// Grammar actions; they consume their owning arguments.
ATOM *diagAtom(char *name, std::vector<TERM> *args);
TERM *diagStringTerm(char *text);
TERM *diagIntegerTerm(unsigned value);
void diagStatement(LITERAL *literal, bool weighted, unsigned weight);

// Makes the atom's predicate IDB; facts it had in EDB become rules.
void setAtomIDB(const ATOM &atom);

// Adds the diagnosis program of the chosen variant to the store; refusals
// end the run with status 1.
void CreateDiagnosis(std::vector<RULE> &idb, std::vector<CONSTRAINT> &constraints,
                     std::vector<WEAKCONSTRAINT> &wconstraints, const std::vector<WEIGHTEDATOM> &hypotheses,
                     const std::vector<LITERAL> &observations);
void CreateGeneralRule(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses);
void CreateGeneralGuess(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses);
void CreateSingleErrorGuess(std::vector<RULE> &idb, const std::vector<WEIGHTEDATOM> &hypotheses);

// Prints the diagnosis of an answer set, unless an earlier answer set of the
// run had the same one.
bool DiagCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model);

// Sets of hypotheses, each kept once as its sorted indices in one pool: no
// node or allocation per set.
class DIAGNOSIS_SET {
public:
    // Whether the set (sorted, without repeats) was new; it is then kept.
    bool insert(const std::vector<uint32_t> &sorted);
    size_t size() const { return count; }

private:
    static constexpr uint64_t FREE = ~uint64_t(0);
    uint64_t hashAt(uint64_t place) const;
    bool sameAt(uint64_t place, const std::vector<uint32_t> &sorted) const;
    void grow();
    std::vector<uint32_t> pool;   // per set: its size, then its indices
    std::vector<uint64_t> slots;  // a set's place in the pool, or FREE
    size_t count = 0;
};

// Subset-minimal diagnoses: one world per hypothesis, in which it is dropped.
void RewritePos(std::vector<RULE> &idb, size_t theoryRules, const std::vector<WEIGHTEDATOM> &hypotheses,
                const std::vector<LITERAL> &observations, std::vector<CONSTRAINT> &constraints,
                size_t theoryConstraints);

// Shared by the encodings.
namespace diag {
// The string constant naming hypothesis (or world) i.
TERM number(size_t i);
ATOM auxAtom(const char *name, std::vector<TERM> args);
LITERAL lit(ATOM atom, bool negative = false);
RULE rule(std::vector<ATOM> head, std::vector<LITERAL> body, bool hasBody = true);
void addConstraint(std::vector<CONSTRAINT> &constraints, std::vector<LITERAL> body);
// Prints the message on standard error and ends the run with status 1.
[[noreturn]] void refuse(const char *message);
extern const char *const AB, *const SOL, *const NOT_SOL, *const SOL1, *const HYP, *const EQ, *const FACT,
    *const ISNTSOL, *const SUCC, *const NOTOBS;
}  // namespace diag
