#include "driver/stages.h"

#include <iostream>

#include "core/options.h"
#include "core/program.h"
#include "driver/cmdline.h"
#include "driver/output.h"
#include "core/depgraph.h"
#include "core/exit.h"
#include "core/timer.h"
#include "grounding/ground_store.h"
#include "grounding/grounding.h"
#include "parser/safety.h"

void addDefaultObject() {
    OID o;
    o.name = TERM("#defaultobject");
    o.facts = &EDB;
    o.rules = &IDB;
    ObjectIDs.push_back(o);
}

void selectReasoningMode() {}

void InheritanceRewriting() {}

void BasicRewriting(bool &builtinsUsed, bool &aggregatesUsed, bool) {
    auto scan = [&](const CONJUNCTION &body) {
        for (const LITERAL &l : body) {
            if (l.atom.isAggregate()) aggregatesUsed = true;
            else if (l.atom.getType() == PREDICATE_NAMES::PT_BUILTIN) builtinsUsed = true;
        }
    };
    for (const RULE &r : IDB)
        if (r.body) scan(*r.body);
    for (const CONSTRAINT &c : Constraints) scan(c);
    for (const WEAKCONSTRAINT &c : WConstraints) scan(c);
}

void ProjectionRewritingStep() {}
bool SubsumptionCheckingStep() { return true; }
void Magic(bool, unsigned) {}

bool GroundProgram(bool builtinsUsed, bool instantiate, bool &error) {
    error = false;
    if (OptionGroundingProp && IsIDBGround && IsConstraintsGround && IsWConstraintsGround && IsQueryGround &&
        !builtinsUsed)
        return GroundPropositionalInput(instantiate);
    timer[5].start();
    NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
    timer[5].stop();
    if (OptionFiniteCheck && !checkFinitenessSafety(graph)) SafeExit(1);
    GROUNDING grounder(graph, instantiate);
    grounder.init();
    grounder.status = 0;
    return grounder.Ground(error);
}

void printGroundingStatistics() {}
void printDependencyGraphs() {}
void printFinalStatistics(MODEL_GENERATOR *) {}
void afterGrounding() {}

void answerWithoutRules(const COST &postGroundingCost) {
    if (OptionFrontend == 0) {
        if (!WConstraints.empty()) std::cout << "Best model: ";
        printModel(&I, nullptr);
        std::cout << '\n';
        if (!WConstraints.empty()) {
            std::cout << "Cost ([Weight:Level]): ";
            if (!ViolatedWConstraints.empty())
                printCost(std::cout, postGroundingCost);
            else
                std::cout << "<0>";
            std::cout << '\n';
        }
    }
}

void search(const COST &, const COST &, bool) {}
