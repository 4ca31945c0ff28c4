/*
 * Ties the driver to the other subsystems by running each step on the global program store: the
 * rewritings change IDB and the constraint lists, grounding yields the ground lists, and the run
 * ends in a directly printed model or in a search. The steps share state through globals, so their
 * order matters. The callbacks chosen in selectReasoningMode are used after grounding, when
 * answering without rules and in the search, and afterGrounding leaves the HCF flag that search
 * passes on. search finishes with SafeExit instead of handing control back.
 */
#include "driver/stages.h"

#include <iostream>

#include "core/options.h"
#include "core/program.h"
#include "driver/cmdline.h"
#include "driver/callbacks.h"
#include "driver/output.h"
#include "driver/query.h"
#include "frontends/diag/diag.h"
#include "frontends/plan/plan.h"
#include "frontends/sql/sql.h"
#include "generate/generate.h"
#include "core/aggregate.h"
#include "core/depgraph.h"
#include "core/exit.h"
#include "core/timer.h"
#include "grounding/ground_program.h"
#include "grounding/grounding.h"
#include "parser/safety.h"
#include "rewrite/inheritance.h"
#include "rewrite/magic.h"
#include "rewrite/rewrite.h"

void selectReasoningMode() {
    switch (OptionFrontend) {
    case FRONTEND_BRAVE: ModelCallbackOfMode = BraveCallback; break;
    case FRONTEND_CAUTIOUS: ModelCallbackOfMode = CautiousCallback; break;
    case FRONTEND_DIAG_ABDUCTIVE:
    case FRONTEND_DIAG_REITER:
        // Adds to the same lists that rewriting and grounding work on, so the mode has to be
        // chosen before either of them runs.
        CreateDiagnosis(IDB, Constraints, WConstraints, diagH, diagO);
        ModelCallbackOfMode = DiagCallback;
        break;
    case FRONTEND_SQL: ModelCallbackOfMode = nullptr; break;
    case FRONTEND_PLAN_C:
    case FRONTEND_PLAN_K:
        ModelCallbackOfMode = PlanCallback;
        CheckCallbackOfMode = PlanCallbackCheck;
        CallbackAfterGrounding = PlanCallbackAfterGrounding;
        CallbackAfterParsing = PlanCallbackAfterParsing;
        break;
    default: ModelCallbackOfMode = DatalogCallback; break;
    }
    if (CallbackAfterParsing) CallbackAfterParsing();
}

// The argument selects the rewriting subsystem's overload, so this does not call itself;
// BasicRewriting below works the same way.
void InheritanceRewriting() { ::InheritanceRewriting(ObjectIDs); }

void BasicRewriting(bool &builtinsUsed, bool &aggregatesUsed, bool keepHeads) {
    ::BasicRewriting(IDB, Constraints, WConstraints, builtinsUsed, aggregatesUsed, keepHeads);
}

void ProjectionRewritingStep() {
    if (!IsIDBGround) ProjectionRewriting(IDB);
    // Counted after the rules' own projection, so that only rules added for constraints show: 10
    // here and 12 afterwards means 2 auxiliary rules, and IDB no longer counts as ground.
    const size_t rules = IDB.size();
    if (!IsConstraintsGround) ProjectionRewriting(Constraints, IDB);
    // Auxiliary rules of non-ground constraints are rules with variables.
    if (IDB.size() != rules) IsIDBGround = false;
    RenameHiddenPredicates();
}

bool SubsumptionCheckingStep() { return SubsumptionCheckingRewriting(IDB); }
void Magic(bool aggregatesUsed, unsigned queryConstraints) { MagicSetsRewriting(aggregatesUsed, queryConstraints); }

bool GroundProgram(bool builtinsUsed, bool instantiate, bool &error) {
    error = false;
    // Shortcut for purely propositional input. A single non-ground part or a builtin sends the
    // program through the dependency graph instead, so the ground flags must be current by now.
    if (OptionGroundingProp && IsIDBGround && IsConstraintsGround && IsWConstraintsGround && IsQueryGround &&
        !builtinsUsed)
        return GroundPropositionalInput(instantiate);
    timer[T_DEPGRAPH].start();
    NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
    timer[T_DEPGRAPH].stop();
    if (OptionFiniteCheck && !checkFinitenessSafety(graph)) SafeExit(1);
    // The grounder is built on the graph, which is declared first and therefore destroyed after
    // it.
    GROUNDING grounder(graph, instantiate);
    grounder.init();
    grounder.status = GROUNDING::GS_OK;
    return grounder.Ground(error);
}

// Set by afterGrounding and read by search; false means either not HCF or not tested.
static bool groundProgramHCF = false;

void afterGrounding() {
    if (CallbackAfterGrounding) CallbackAfterGrounding();
    // The test is made only when grounding more than tripled the rules: with 10 rules, 30 ground
    // rules skip it and 31 build the graph. It judges the nonground rules, without constraints.
    if (3 * IDB.size() < GroundIDB.size()) {
        std::vector<CONSTRAINT> none;
        NONGROUND_DEPGRAPH graph(IDB, none, 0x1);
        groundProgramHCF = graph.isHCF();
    } else {
        groundProgramHCF = false;
    }
}

void answerWithoutRules(const COST &postGroundingCost, bool violatedLeft) {
    // Relies on the order of the front-end constants: those after FRONTEND_PLAN_K print the plain
    // model, as does FRONTEND_NONE.
    if (OptionFrontend == FRONTEND_NONE || OptionFrontend > FRONTEND_PLAN_K) {
        if (!WConstraints.empty()) std::cout << "Best model: ";
        printModel(&I, nullptr);
        std::cout << '\n';
        if (!WConstraints.empty()) {
            std::cout << "Cost ([Weight:Level]): ";
            if ((!ViolatedWConstraints.empty() || violatedLeft) && costHasLevels(postGroundingCost))
                printCost(std::cout, postGroundingCost);
            else
                std::cout << "<0>";
            std::cout << '\n';
        }
    } else if (OptionFrontend == FRONTEND_SQL) {
        SQLCallback(&I);
    } else if (ModelCallbackOfMode) {
        // There is no generator or ground model at this point, so a mode's callback must accept
        // null for both, as DiagCallback does.
        ModelCallbackOfMode(nullptr, &I, nullptr);
    }
}

void search(const COST &costBound, const COST &postGroundingCost, bool aggregatesUsed, unsigned levels) {
    if (HeuristicSequence.empty()) ParseHeuristicSpecification(heuristicSequenceDefault, 0, HeuristicSequence);
    if (OptionHeuristicsConsiderComplementaryPT) {
        if (HeuristicCombinationSequence.empty())
            HeuristicCombinationSequence.assign(HeuristicSequence.size(),
                                                unsigned(OptionHeuristicsCombineComplementaryPT));
        // Each heuristic needs its own combination entry; a sequence filled in just above has the
        // right length, so only a given one can fail here.
        if (HeuristicCombinationSequence.size() != HeuristicSequence.size()) {
            std::cout.flush();
            std::cerr << "Length of --heuristic does not match length of --combineheuristic." << std::endl;
            SafeExit(1);
        }
    }
    if (HeuristicSequenceChecker.empty())
        ParseHeuristicSpecification(heuristicSequenceCheckerDefault, 0, HeuristicSequenceChecker);
    // Covers the time up to the generator's start; printFinalStatistics adds the generator's own
    // timers to it.
    timer[T_TOTAL].stop();
    int flags = (groundProgramHCF ? MODEL_GENERATOR::HCF : 0) | (Settings.noModelCheck ? 0 : MODEL_GENERATOR::MODEL_CHECK) |
                (OptionComputeGUS ? MODEL_GENERATOR::GUS : 0);
    auto *g = new MODEL_GENERATOR(GroundIDB, GroundConstraints, GroundWConstraints, Query, &EDB, &I,
                                  Settings.numberOfModels, &costBound, flags, ModelCallbackOfMode,
                                  CheckCallbackOfMode, aggregatesUsed, &postGroundingCost,
                                  !GroundWConstraints.empty() || !ViolatedWConstraints.empty(), !WConstraints.empty(),
                                  OptionTraceComputationWC, OptionCostBound, levels,
                                  AGGREGATEATOM::aggregateFunctionsCount, HeuristicSequence,
                                  HeuristicCombinationSequence);
    if (Settings.det || Settings.wf) {
        g->detcons(Settings.wf);
    } else {
        g->run();
        // The first run can end with a best model that it has not marked as the optimum. For one
        // requested model that stored model is reported directly; otherwise a second run follows
        // with optimumFound set.
        if (!g->optimumFound && g->bestModel) {
            g->optimumFound = true;
            if (Settings.numberOfModels == 1) {
                g->totalTimer.start();
                // Taken before the callback, because the callback may raise the printed count.
                bool first = g->printed == 0;
                if (first) g->firstAnswerTimer.start();
                g->callbackTimer.start();
                if (g->modelCallback) g->modelCallback(g, &I, g->bestModel);
                g->callbackTimer.stop();
                if (first && g->printed == 0) g->firstAnswerTimer.stop();
                g->totalTimer.stop();
            } else {
                g->baseCost = postGroundingCost;
                g->run();
            }
        }
    }
    if (OptionStatsLevel > 0) printFinalStatistics(g);
    delete g;
    SafeExit(0);
}
