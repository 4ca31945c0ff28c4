#include "driver/query.h"

#include <iostream>

#include "core/options.h"
#include "core/program.h"
#include "driver/output.h"
#include "generate/ginterpret.h"
#include "grounding/ground_store.h"

GINTERPRET *QueryI = nullptr;
bool QueryAnswered = false;

static bool hasVariable(const LITERAL &l) {
    for (const TERM &t : l.atom)
        if (t.type == TERM_VARIABLE) return true;
    return false;
}

bool HandleQuery(unsigned &constraints) {
    if (!Query) {
        if (OptionFrontend == 1 || OptionFrontend == 2) {
            std::cout.flush();
            std::cerr << "No query supplied. Cannot continue." << std::endl;
            return false;
        }
        return true;
    }
    int maxVar = -1;
    for (const LITERAL &l : *Query) {
        if (hasVariable(l)) IsQueryGround = false;
        for (const TERM &t : l.atom)
            if (t.type == TERM_VARIABLE && int(t.value) > maxVar) maxVar = int(t.value);
    }
    if (OptionFrontend != 2) {
        if (OptionFrontend != 1 && !IsQueryGround) {
            std::cout.flush();
            std::cerr << "Non-ground queries are only supported with brave and cautious reasoning." << std::endl;
            return false;
        }
        for (const LITERAL &l : *Query) {
            if (hasVariable(l)) continue;
            CONJUNCTION body;
            body.add(LITERAL(l.atom, !l.negative));
            Constraints.emplace_back(std::move(body), true);
            ++constraints;
        }
        if (IsQueryGround) return true;
    } else if (IsQueryGround) {
        Constraints.emplace_back(*Query, true);
        ++constraints;
        return true;
    }
    std::vector<TERM> vars;
    for (int v = 0; v <= maxVar; ++v) vars.push_back(TERM::variable(unsigned(v)));
    RULE rule;
    rule.head = new DISJUNCTION;
    rule.head->add(ATOM("#query", &vars, PREDICATE_NAMES::PT_IDB));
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
    if (OptionFrontend != 1 && OptionFrontend != 2) return;
    if (QueryAnswered || !Query) return;
    if (IsQueryGround) {
        printConjunction(std::cout, *Query);
        std::cout << (OptionFrontend == 1 ? " is bravely false." : " is cautiously true.") << '\n';
    } else if (QueryI) {
        printQueryAnswers(QueryI);
    } else {
        std::cout << "No stable model found.\n";
    }
}

void releaseQuery() {
    delete Query;
    Query = nullptr;
}
