#include "driver/callbacks.h"

#include <iostream>

#include "core/exit.h"
#include "core/options.h"
#include "core/program.h"
#include "driver/output.h"
#include "driver/query.h"

ModelCallback ModelCallbackOfMode = nullptr;
ModelCallback CheckCallbackOfMode = nullptr;
FrontendHook CallbackAfterParsing = nullptr;
FrontendHook CallbackAfterGrounding = nullptr;

static bool weakConstraints(const MODEL_GENERATOR *g) {
    return g && (g->hasGroundWeakConstraints || g->hasNongroundWeakConstraints);
}

bool DatalogCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model) {
    if (!OptionSilent && g && g->printed != 0) std::cout << '\n';
    if (weakConstraints(g)) {
        if (g->optimumFound && !g->costBoundGiven)
            std::cout << "Best model: ";
        else if (g->traceWeakConstraints)
            std::cout << "Current model [maybe not optimal]: ";
    }
    printModel(interpretation, model);
    std::cout << '\n';
    if (g && g->optimumFound) g->countPrinted();
    if (weakConstraints(g)) {
        std::cout << "Cost ([Weight:Level]): ";
        if (model && costHasLevels(model->cost))
            printCost(std::cout, model->cost);
        else
            std::cout << "<0>";
        std::cout << '\n';
        WriteCompleteLinesPromptly();
    }
    return true;
}

// The verdict on a ground query, settled by the answer set that evidences it.
static void printGroundVerdict(const char *verdict, bool blankLine, MODEL_GENERATOR *g, const INTERPRET *interpretation,
                               const GINTERPRET *model) {
    printQueryAsRead(std::cout);
    std::cout << verdict;
    if (OptionPrintModelExplicit) {
        std::cout << ", evidenced by ";
        printModel(interpretation, model);
    }
    std::cout << '\n';
    if (blankLine) std::cout << '\n';
    WriteCompleteLinesPromptly();
    QueryAnswered = true;
    if (g) g->countPrinted();
}

// Only optimal answer sets count (every answer set counts when there are no
// weak constraints); under -wctrace the others arrive too, before the
// optimum is known, and count for nothing: a cautious query would stop the
// search on them. From the first one that counts, the search looks only
// for answer sets that change the answers: brave, those with an answer not
// yet collected (the open atoms are the rest); cautious, those without one
// of the remaining candidates (the open atoms).
static bool counts(const MODEL_GENERATOR *g) { return g->optimumFound; }

bool BraveCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model) {
    if (IsQueryGround) {
        printGroundVerdict(" is bravely true", !OptionSilent, g, interpretation, model);
        return false;
    }
    if (!g || !model) {
        delete QueryI;
        QueryI = new GINTERPRET(FALSE);
        return true;
    }
    if (!counts(g)) return true;
    if (g->computed == 1 || !QueryI) {
        delete QueryI;
        QueryI = new GINTERPRET(FALSE);
    }
    for (unsigned i = 0; i < model->size() && i < QueryI->size(); ++i)
        if (model->isTrue(i)) QueryI->values[i] = TRUE_FROM_UNDEFINED;
    auto [pred, found] = ATOM::Predicates.find("#query");
    std::vector<unsigned> open;
    if (found)
        for (unsigned i = 0; i < QueryI->size(); ++i)
            if (!QueryI->isTrue(i) && GATOM(i).getPredicate() == pred) open.push_back(i);
    // Every answer collected: no answer set can add one.
    if (open.empty()) return false;
    g->watchAnswers(ANSWER_WATCH::BRAVE, std::move(open));
    return true;
}

bool CautiousCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model) {
    if (IsQueryGround) {
        printGroundVerdict(" is cautiously false", false, g, interpretation, model);
        return false;
    }
    if (!g || !model) {
        delete QueryI;
        QueryI = new GINTERPRET(FALSE);
        return true;
    }
    if (!counts(g)) return true;
    if (g->computed == 1 || !QueryI) {
        delete QueryI;
        QueryI = new GINTERPRET(TRUE_FROM_UNDEFINED);
    }
    auto [pred, found] = ATOM::Predicates.find("#query");
    std::vector<unsigned> open;
    for (unsigned i = 0; i < model->size() && i < QueryI->size(); ++i) {
        if (!found || GATOM(i).getPredicate() != pred) continue;
        if (!model->isTrue(i))
            QueryI->values[i] = FALSE;
        else if (QueryI->isTrue(i))
            open.push_back(i);
    }
    if (open.empty()) return false;
    g->watchAnswers(ANSWER_WATCH::CAUTIOUS, std::move(open));
    return true;
}
