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
    // Under -wctrace answer sets arrive before the first one is counted.
    if (g->computed == 1 || !QueryI) {
        delete QueryI;
        QueryI = new GINTERPRET(FALSE);
    }
    for (unsigned i = 0; i < model->size() && i < QueryI->size(); ++i)
        if (model->isTrue(i)) QueryI->values[i] = TRUE_FROM_UNDEFINED;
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
    if (g->computed == 1 || !QueryI) {
        delete QueryI;
        QueryI = new GINTERPRET(TRUE_FROM_UNDEFINED);
    }
    auto [pred, found] = ATOM::Predicates.find("#query");
    bool remains = false;
    for (unsigned i = 0; i < model->size() && i < QueryI->size(); ++i) {
        if (!found || GATOM(i).getPredicate() != pred) continue;
        if (!model->isTrue(i))
            QueryI->values[i] = FALSE;
        else if (QueryI->isTrue(i))
            remains = true;
    }
    return remains;
}
