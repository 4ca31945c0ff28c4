#include "parser/aggregates.h"

#include <climits>
#include <memory>
#include <string>

#include "core/aggregate.h"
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

static void substituteTerm(TERM &t, const TERM &from, const TERM &to) {
    if (t.identical(from)) t = to;
}

void aggregateSubstitute(AGGREGATEATOM &a, const TERM &from, const TERM &to) {
    substituteTerm(a.lowerGuard, from, to);
    substituteTerm(a.upperGuard, from, to);
    AGGREGATEFUNCTION &f = a.getFunction();
    if (f.conj.empty()) return;
    ATOM &first = f.conj[0].atom;
    if (first.isAggregate()) return;
    for (unsigned i = 0; i < first.getArity(); ++i) substituteTerm(first.getParam(i), from, to);
}

bool aggregateHasVariables(const AGGREGATEATOM &a) {
    if (a.lowerGuard.type == TERM_VARIABLE || a.upperGuard.type == TERM_VARIABLE) return true;
    const AGGREGATEFUNCTION &f = a.getFunction();
    for (const TERM &t : f.vars)
        if (t.type == TERM_VARIABLE) return true;
    for (const LITERAL &l : f.conj)
        for (const TERM &t : l.atom)
            if (t.type == TERM_VARIABLE) return true;
    return false;
}

bool aggregateIsAssignment(const AGGREGATEATOM &a) { return a.assignment; }
const TERM &aggregateLowerGuard(const AGGREGATEATOM &a) { return a.lowerGuard; }
const TERM &aggregateUpperGuard(const AGGREGATEATOM &a) { return a.upperGuard; }
const CONJUNCTION &aggregateConjunction(const AGGREGATEATOM &a) { return a.getFunction().conj; }
