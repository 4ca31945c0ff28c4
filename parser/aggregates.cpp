#include "parser/aggregates.h"

#include <climits>
#include <memory>
#include <string>

#include "parser/parser_state.h"

static void report(const std::string &message) {
    yyerror(message.c_str());
    ++parser_errors;
}

static const char *const kindNames[] = {"#any", "#avg", "#count", "#max", "#min", "#sum", "#times"};

GUARD standardizeGuard(const TERM &t, bool inclusive, bool isLower) {
    if (t.type != TERM_VARIABLE && t.type != TERM_INTEGER) {
        report("A guard should be a number or a variable");
        return {TERM("#invalid_guard#"), true};
    }
    if (t.type == TERM_VARIABLE || inclusive) return {t, inclusive};
    if (isLower) return {TERM(t.getInt() + 1, 0), true};
    if (t.getInt() == 0) {
        report("Upper guard should be greater than 0");
        return {TERM("#invalid_guard#"), true};
    }
    return {TERM(t.getInt() - 1, 0), true};
}

ATOM newAggregate(const GUARD &, const GUARD &, AGGREGATEPRED *pred) {
    std::unique_ptr<AGGREGATEPRED> p(pred);
    // Aggregate functions are not available yet: every kind is refused.
    report(std::string("Unsupported aggregate predicate ") + kindNames[p->kind]);
    return ATOM(kindNames[p->kind], nullptr, PREDICATE_NAMES::PT_UNDEF);
}

void standardizeBody(CONJUNCTION &) {}

void aggregateSubstitute(AGGREGATEATOM &, const TERM &, const TERM &) {}
bool aggregateHasVariables(const AGGREGATEATOM &) { return false; }

static const TERM noGuard;
static const CONJUNCTION noConjunction;
bool aggregateIsAssignment(const AGGREGATEATOM &) { return false; }
const TERM &aggregateLowerGuard(const AGGREGATEATOM &) { return noGuard; }
const TERM &aggregateUpperGuard(const AGGREGATEATOM &) { return noGuard; }
const CONJUNCTION &aggregateConjunction(const AGGREGATEATOM &) { return noConjunction; }
