// Process-wide option settings; the command line is their only writer
// (except where a reader notes otherwise).
#pragma once

#include <set>
#include <string>
#include <vector>

extern int OptionFrontend;
extern int FDiag;
extern int FPlan;
extern int FPcheck;
extern int FPsoundcheck;
extern int FPcompletecheck;
extern int maxPlanLength;
extern int minActions;
extern int maxActions;
extern int planCacheSize;
extern int MaxInteger;
extern bool OptionCostBound;
extern bool OptionFiniteCheck;
extern std::set<std::string> &PredFilter;
extern std::set<std::string> &PredPFilter;
extern bool OptionPrintFacts;
extern bool OptionPrintSATlike;
extern bool OptionTraceComputationWC;
extern bool OptionSilent;
extern bool OptionPrintModelExplicit;
extern int OptionVerbosity;
extern bool OptionUseOldPTs;
extern int OptionPTCacheSize;
extern bool OptionHeuristicsConsiderComplementaryPT;
extern int OptionHeuristicsCombineComplementaryPT;
extern bool OptionHeuristicsCanChooseComplementaryPT;
extern bool OptionComputeGUS;
extern std::vector<unsigned> &HeuristicSequence;
extern std::vector<unsigned> &HeuristicSequenceChecker;
extern std::vector<unsigned> &HeuristicCombinationSequence;
extern int OptionStatsLevel;
extern bool OptionStatsGrounding;
extern bool OptionDisjunctiveMagicSets;
extern bool OptionSubsumptionCheckingAfterDMS;
extern bool OptionOptimizedDisjunctiveMagicSets;
extern bool OptionMagicSetsExplicit;
extern bool OptionSubsumptionChecking;
extern bool OptionBasicRewrite;
extern bool OptionProjectionRewrite;
extern bool OptionRewriteDeleteRules;
extern bool OptionGroundingProp;
extern int OptionGroundingReorder;
extern bool OptionGroundingSemiNaive;
extern bool OptionUseHeuristics;
extern unsigned OptionModelCheckMode;
extern bool OptionPartialChecksForwards;
extern bool OptionWait;
extern std::string &WhoAmI;

extern const char *const heuristicSequenceDefault;
extern const char *const heuristicSequenceCheckerDefault;
