#include "driver/query.h"

#include <iostream>

#include "core/aggregate.h"
#include "core/ginterpret.h"
#include "core/options.h"
#include "core/program.h"
#include "core/varset.h"
#include "driver/output.h"
#include "grounding/ground_program.h"
#include "parser/aggregates.h"

GINTERPRET *QueryI = nullptr;
bool QueryAnswered = false;

namespace {

// The variables of the query as a whole: the arguments of its ordinary
// literals and the guards of its aggregates. Variables that only an
// aggregate's set holds are the aggregate's own.
class QUERY_VARIABLES {
public:
    explicit QUERY_VARIABLES(const CONJUNCTION &query) {
        for (const LITERAL &l : query) {
            if (!l.atom.isAggregate()) {
                for (const TERM &t : l.atom) note(t);
                continue;
            }
            const AGGREGATEATOM &agg = l.atom.getAggregate();
            note(agg.lowerGuard);
            note(agg.upperGuard);
        }
    }
    bool has(const TERM &t) const { return t.type == TERM_VARIABLE && mine.contains(t.value); }
    // Above the largest variable number of the query.
    unsigned end() const { return mine.size(); }

private:
    void note(const TERM &t) {
        if (t.type == TERM_VARIABLE) mine.insert(t.value);
    }
    VARSET mine;
};

// Whether the literal holds a variable of the query. An aggregate does when
// a guard is a variable or its set shares a variable with the rest of the
// query; then it must stay in the query's rule, where that variable is bound.
bool hasVariable(const LITERAL &l, const QUERY_VARIABLES &vars) {
    if (!l.atom.isAggregate()) {
        for (const TERM &t : l.atom)
            if (t.type == TERM_VARIABLE) return true;
        return false;
    }
    const AGGREGATEATOM &agg = l.atom.getAggregate();
    if (vars.has(agg.lowerGuard) || vars.has(agg.upperGuard)) return true;
    for (const LITERAL &k : agg.getFunction().conj)
        if (!k.atom.isAggregate())
            for (const TERM &t : k.atom)
                if (vars.has(t)) return true;
    return false;
}

// A constraint made of query literals; one whose aggregate has variables of
// its own is not for the propositional grounder.
void addQueryConstraint(CONJUNCTION body, unsigned &constraints) {
    for (const LITERAL &l : body)
        if (l.atom.isAggregate() && aggregateHasVariables(l.atom.getAggregate())) IsConstraintsGround = false;
    Constraints.emplace_back(std::move(body), true);
    ++constraints;
}

}  // namespace

bool HandleQuery(unsigned &constraints) {
    if (!Query) {
        if (OptionFrontend == FRONTEND_BRAVE || OptionFrontend == FRONTEND_CAUTIOUS) {
            std::cout.flush();
            std::cerr << "No query supplied. Cannot continue." << std::endl;
            return false;
        }
        return true;
    }
    const QUERY_VARIABLES vars(*Query);
    for (const LITERAL &l : *Query)
        if (hasVariable(l, vars)) IsQueryGround = false;
    if (!IsQueryGround && OptionFrontend != FRONTEND_BRAVE && OptionFrontend != FRONTEND_CAUTIOUS) {
        std::cout.flush();
        std::cerr << "Non-ground queries are only supported with brave and cautious reasoning." << std::endl;
        return false;
    }
    if (OptionFrontend == FRONTEND_CAUTIOUS) {
        if (IsQueryGround) {
            addQueryConstraint(*Query, constraints);
            return true;
        }
    } else {
        // Every literal without variables must hold: a constraint, also in
        // a query with variables, whose answers then come from the answer
        // sets (the optimal ones among them) where those literals hold.
        for (const LITERAL &l : *Query) {
            if (hasVariable(l, vars)) continue;
            CONJUNCTION body;
            body.add(LITERAL(l.atom, !l.negative));
            addQueryConstraint(std::move(body), constraints);
        }
        if (IsQueryGround) return true;
    }
    // The answer tuple: the variables of the query in number order. An
    // aggregate's own variables, and numbers no literal holds (such as those
    // of function terms), would stay unbound in it.
    std::vector<TERM> head;
    for (unsigned v = 0; v < vars.end(); ++v)
        if (vars.has(TERM::variable(v))) head.push_back(TERM::variable(v));
    RULE rule;
    rule.head = new DISJUNCTION;
    rule.head->add(ATOM("#query", &head, PREDICATE_NAMES::PT_IDB));
    rule.body = new CONJUNCTION(*Query);
    IDB.push_back(std::move(rule));
    return true;
}

void printQueryAnswers(const GINTERPRET *queryI) {
    auto [pred, found] = ATOM::Predicates.find("#query");
    auto line = [](const ATOM &a) {
        for (unsigned i = 0; i < a.getArity(); ++i) {
            if (i) std::cout << ", ";
            std::cout << a.getParam(i);
        }
        std::cout << '\n';
    };
    if (found)
        for (const ATOM &a : I.positive.getSet(pred)) line(a);
    if (!queryI || !found) return;
    for (unsigned i = 0; i < queryI->size(); ++i) {
        const ATOM &a = GATOM(i).getAtom();
        if (a.getIndex() == pred && queryI->isTrue(i)) line(a);
    }
}

void printPendingVerdicts() {
    if (OptionFrontend != FRONTEND_BRAVE && OptionFrontend != FRONTEND_CAUTIOUS) return;
    if (QueryAnswered || !Query) return;
    if (IsQueryGround) {
        printQueryAsRead(std::cout);
        std::cout << (OptionFrontend == FRONTEND_BRAVE ? " is bravely false." : " is cautiously true.") << '\n';
    } else if (QueryI) {
        printQueryAnswers(QueryI);
    } else {
        std::cout << "No stable model found.\n";
    }
}

void printQueryAsRead(std::ostream &out) {
    if (QueryAsRead.empty())
        printConjunction(out, *Query);
    else
        out << QueryAsRead;
}

void releaseQuery() {
    delete Query;
    Query = nullptr;
    QueryAsRead.clear();
}
