// Process-wide option settings, written by the command line. A few can also
// be given in the input, so the readers of the input write them too: a
// program's #maxint sets MaxInteger (parser/construct.cpp); a planning file's
// noConcurrency and securePlan set maxActions and FPlan, and the planning
// translation fixes maxPlanLength to the length it settles on, so that the
// plan checks and printers read one value (frontends/plan/). The driver fills
// in the default heuristic sequences when the command line gave none.
#pragma once

#include <set>
#include <string>
#include <vector>

// The values of OptionFrontend: plain answer sets, a reasoning mode or a front-end.
enum FRONTEND_MODE : int {
    FRONTEND_NONE = 0,
    FRONTEND_BRAVE = 1,
    FRONTEND_CAUTIOUS = 2,
    FRONTEND_DIAG_ABDUCTIVE = 3,
    FRONTEND_DIAG_REITER = 4,
    FRONTEND_SQL = 5,
    FRONTEND_PLAN_C = 6,
    FRONTEND_PLAN_K = 7
};
// The values of FDiag: which diagnoses the diagnosis front-ends look for.
enum DIAG_MODE : int { DIAG_ALL = 0, DIAG_MINIMAL = 1, DIAG_SINGLE_ERROR = 2, DIAG_MINIMAL_COST = 3 };
// The bits of FPlan; none is set with -FPc.
enum PLAN_MODE : int { PLAN_NONE = 0, PLAN_SECURE = 1, PLAN_OPTIMISTIC = 2, PLAN_INTERACTIVE = 4 };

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
