// The pipeline's steps that belong to other subsystems, as the driver calls them.
#pragma once

#include "core/cost.h"

class MODEL_GENERATOR;

void selectReasoningMode();
void InheritanceRewriting();
void BasicRewriting(bool &builtinsUsed, bool &aggregatesUsed, bool keepHeads);
void ProjectionRewritingStep();
bool SubsumptionCheckingStep();
void Magic(bool aggregatesUsed, unsigned queryConstraints);
// Grounds the program; false when it has no answer set or grounding failed
// (then `error` tells which).
bool GroundProgram(bool builtinsUsed, bool instantiate, bool &error);
void printGroundingStatistics();
void printDependencyGraphs();
void printFinalStatistics(MODEL_GENERATOR *generator);
void afterGrounding();
// violatedLeft: a weak constraint that grounding left is violated.
void answerWithoutRules(const COST &postGroundingCost, bool violatedLeft);
void search(const COST &costBound, const COST &postGroundingCost, bool aggregatesUsed, unsigned levels);
