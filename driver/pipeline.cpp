#include "driver/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/stat.h>

#include "core/cost.h"
#include "core/exit.h"
#include "core/ginterpret.h"
#include "core/options.h"
#include "core/program.h"
#include "core/timer.h"
#include "driver/cmdline.h"
#include "driver/output.h"
#include "driver/query.h"
#include "driver/stages.h"
#include "frontends/diag/diag.h"
#include "frontends/plan/plan.h"
#include "frontends/sql/sql.h"
#include "grounding/ground_program.h"
#include "parser/construct.h"
#include "parser/parser_state.h"

namespace {

// What the driver keeps between the steps.
struct Run {
    bool builtinsUsed = false;
    bool aggregatesUsed = false;
    unsigned queryConstraints = 0;
    bool groundingFailed = false;
    bool groundingError = false;
    COST costBound;
    COST postGroundingCost;
    bool violatedLeft = false;  // a weak constraint left by grounding counts
    unsigned levels = 0;
};

Run run;

// The whole name may be the suffix: ".sql" is an SQL file.
bool endsWith(const char *name, const char *suffix) {
    size_t n = std::strlen(name), s = std::strlen(suffix);
    return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

// A directory opens but cannot be read, and a closed standard input is no
// stream at all: both are reported like a missing file.
bool readableStream(FILE *f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
}

// An input that cannot be read is an input error: the others are still
// read, then the run ends on the parser errors.
void reportUnreadableInput() {
    parser_line = 0;
    parseError("can't open input");
}

void readInputs(int argc, char **argv) {
    bool sqlFileRead = false;
    for (int i = 1; i < argc; ++i) {
        const char *name = argv[i];
        if (name[0] == '-') continue;
        parser_file = name;
        parser_line = 0;
        FILE *f = std::fopen(name, "r");
        if (f && !readableStream(f)) {
            std::fclose(f);
            f = nullptr;
        }
        if (!f) {
            reportUnreadableInput();
            continue;
        }
        if (OptionVerbosity) std::cout << "Reading \"" << name << "\"\n";
        parser_line = 1;
        if (endsWith(name, ".hyp") || endsWith(name, ".obs")) {
            diagParseFile(f, endsWith(name, ".obs"));
        } else if (endsWith(name, ".sql")) {
            if (OptionFrontend != FRONTEND_SQL) {
                std::cout.flush();
                std::cerr << "SQL frontend not selected.\n";
                PlainExit(1);
            }
            // A second file would restart the answer predicate of the first.
            if (sqlFileRead) {
                std::fclose(f);
                std::cout.flush();
                std::cerr << "Only one SQL file can be given.\n";
                PlainExit(1);
            }
            sqlFileRead = true;
            sqlParseFile(f);
        } else if (endsWith(name, ".plan")) {
            if (OptionFrontend != FRONTEND_PLAN_C && OptionFrontend != FRONTEND_PLAN_K) {
                std::cout.flush();
                std::cerr << "No planning frontend selected.\n";
                PlainExit(1);
            }
            planScannerSetFile(f);
            // A parser stack overflow abandons the rest of the file: count it.
            if (planyyparse() == 2) ++parser_errors;
            planScannerRelease();
        } else {
            scannerSetFile(f);
            runParser();
            scannerRelease();
        }
        std::fclose(f);
        if (OptionVerbosity) std::cout << '\n';
    }
    if (Settings.readStdin) {
        parser_file = "";
        if (!readableStream(stdin)) return reportUnreadableInput();
        parser_line = 1;
        scannerSetFile(stdin);
        runParser();
        scannerRelease();
    }
}

// The constraints that keep p and -p apart.
void trueNegationConstraints() {
    bool clash = false;
    for (unsigned neg : NegativeAtoms) {
        const char *negName = ATOM::Predicates.getName(neg);
        auto [pos, found] = ATOM::Predicates.find(negName + 1);
        unsigned n = ATOM::Predicates.getArity(neg);
        if (found && ATOM::Predicates.getArity(pos) != n) {
            std::cout.flush();
            std::cerr << ATOM::Predicates.getName(pos) << " and " << negName << " seen with different arities ("
                      << ATOM::Predicates.getArity(pos) << " and " << n << ", respectively)." << std::endl;
            clash = true;
            continue;
        }
        std::vector<TERM> args;
        if (n > 0) {
            IsConstraintsGround = false;
            for (unsigned k = 0; k < n; ++k) args.push_back(TERM::variable(k));
        }
        if (!found || ATOM::Predicates.getType(neg) == PREDICATE_NAMES::PT_UNDEF ||
            ATOM::Predicates.getType(pos) == PREDICATE_NAMES::PT_UNDEF)
            continue;
        CONJUNCTION body;
        body.add(LITERAL(ATOM(pos, args), false));
        body.add(LITERAL(ATOM(neg, args), false));
        Constraints.emplace_back(std::move(body), true);
    }
    if (clash) SafeExit(1);
}

void databaseStatements() {
    if (ODBC_Imports.empty() && ODBC_Exports.empty()) return;
    std::cout.flush();
    std::cerr << "This build of ZEKO does not support ODBC.\n";
    if (!ODBC_Imports.empty()) std::cerr << "Ignoring #import statements.\n";
    if (!ODBC_Exports.empty()) std::cerr << "Ignoring #export statements.\n";
    if (!OptionSilent) std::cerr << '\n';
}

void printProgram() {
    unsigned bits = Settings.printBits;
    if (bits & PRINT_EDB) printEDB(std::cout);
    if (bits & PRINT_IDB) printIDB(std::cout);
    if (bits & PRINT_CONSTRAINTS) printConstraints(std::cout);
    if (bits & PRINT_WCONSTRAINTS) printWConstraints(std::cout);
}

void printGroundProgram() {
    unsigned bits = Settings.printBits;
    if (bits & PRINT_GIDB) {
        printGroundRules(std::cout);
        std::cout << '\n';
    }
    if (bits & PRINT_GCONSTRAINTS) {
        printGroundConstraints(std::cout);
        std::cout << '\n';
    }
    if (bits & PRINT_GWCONSTRAINTS) {
        printGroundWeakConstraints(std::cout);
        std::cout << '\n';
    }
    if (bits & PRINT_INTERPRET) printInterpretation(std::cout);
}

// Weak-constraint levels may lie far apart (up to 999999999): costs keep
// one entry per level in use and printing fills in the others.
unsigned compressLevels() {
    unsigned top = MaxWeakConstraintLevel;
    std::vector<unsigned> used;
    for (const auto *v : {&GroundWConstraints, &ViolatedWConstraints})
        for (const GWEAKCONSTRAINT &w : *v) used.push_back(unsigned(w.level.getInt()));
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (used.size() == top) return top;
    CostLevels.compressed = true;
    CostLevels.printed = top;
    CostLevels.original = used;
    for (auto *v : {&GroundWConstraints, &ViolatedWConstraints})
        for (GWEAKCONSTRAINT &w : *v) {
            auto at = std::lower_bound(used.begin(), used.end(), unsigned(w.level.getInt()));
            w.level = TERM(int(at - used.begin()) + 1, 0);
        }
    return unsigned(used.size());
}

// The search is skipped when grounding left no rule.
bool answeredWithoutRules() {
    return GroundIDB.empty() && !Settings.wf && !Settings.instantiate && !Settings.depgraph && !run.groundingFailed;
}

// What grounding leaves of a body is undecided; with no rules left all of
// its atoms are false, so only a body of negative literals holds.
bool violatedWithoutRules(const GCONSTRAINT &body) { return body.firstNegative() == 0; }

bool constraintViolatedWithoutRules() {
    return std::any_of(GroundConstraints.begin(), GroundConstraints.end(), violatedWithoutRules);
}

// Whether some level from `from` to `to` bounds its weight above 0: the
// levels past the list are not bounded at all.
bool boundAboveZeroBetween(unsigned from, unsigned to) {
    const std::vector<unsigned> &list = Settings.costBound;
    if (to > list.size()) return true;
    for (unsigned level = from; level <= to; ++level)
        if (list[level - 1] != 0) return true;
    return false;
}

// The bound of each level in use. A level that no weak constraint uses
// costs 0, and costs are compared from the highest level down: a bound above
// 0 there accepts every cost that ties the bound on the levels above it,
// which the level in use next below it says by bounding nothing.
COST compressedCostBound(unsigned levels) {
    COST bound(levels, COST::NO_BOUND);
    for (unsigned i = 0; i < levels; ++i) {
        unsigned original = CostLevels.compressed ? CostLevels.original[i] : i + 1;
        if (CostLevels.compressed) {
            unsigned next = i + 1 < levels ? CostLevels.original[i + 1] : CostLevels.printed + 1;
            if (original + 1 < next && boundAboveZeroBetween(original + 1, next - 1)) continue;
        }
        if (original > Settings.costBound.size()) continue;
        uint32_t b = Settings.costBound[original - 1];
        if (b == NO_LEVEL_BOUND) continue;
        bound[i] = WEIGHT(b) * 1000u;
    }
    return bound;
}

// The cost that grounding already decided, against the bound.
void checkPostGroundingCost() {
    unsigned levels = compressLevels();
    run.levels = levels;
    run.costBound = compressedCostBound(levels);
    run.postGroundingCost = COST(levels, 0);
    for (const GWEAKCONSTRAINT &w : ViolatedWConstraints) {
        run.postGroundingCost.add(unsigned(w.level.getInt()), weightOf(w.weight.getInt()));
        if (run.postGroundingCost > run.costBound) SafeExit(1);
    }
    // Without ground rules the answer set is the interpretation left by
    // grounding, so the weak constraints still open are decided as well.
    if (!answeredWithoutRules() || constraintViolatedWithoutRules()) return;
    for (const GWEAKCONSTRAINT &w : GroundWConstraints) {
        if (!violatedWithoutRules(w)) continue;
        run.postGroundingCost.add(unsigned(w.level.getInt()), weightOf(w.weight.getInt()));
        run.violatedLeft = true;
        if (run.postGroundingCost > run.costBound) SafeExit(1);
    }
}

void finalWords(int status) {
    if (status == 0) printPendingVerdicts();
    if (OptionWait) {
        std::cout << '\n';
        std::cout.flush();
        std::string line;
        std::getline(std::cin, line);
        if (line.size() > 1024) line.resize(1024);
    }
    releaseQuery();
}

}  // namespace

void runParser() {
    // A parser stack overflow abandons the rest of the input: count it.
    if (yyparse() == 2) ++parser_errors;
}

void RunPipeline(int argc, char **argv) {
    SafeExitHook = finalWords;

    // 1-5: read every input.
    EnterStage(RunStage::READING);
    timer[T_TOTAL].start();
    timer[T_PARSING].start();
    addDefaultObject();
    ParserStateInternal = false;
    readInputs(argc, argv);
    ParserStateInternal = true;
    if (parser_errors) {
        std::cout.flush();
        std::cerr << "Aborting due to parser errors." << std::endl;
        SafeExit(1);
    }

    // 6-12: the program is complete.
    EnterStage(RunStage::REWRITING);
    ObjectsExist = ObjectIDs.size() > 1;
    if (StrictRulesExist && !ObjectsExist) {
        std::cout.flush();
        std::cerr << "Error: Strict rules used without objects." << std::endl;
        SafeExit(1);
    }
    if (OptionFrontend > FRONTEND_CAUTIOUS || ObjectsExist)
        IsIDBGround = IsConstraintsGround = IsWConstraintsGround = false;
    selectReasoningMode();
    trueNegationConstraints();
    if (!HandleQuery(run.queryConstraints)) SafeExit(1);
    if (ObjectsExist) InheritanceRewriting();
    timer[T_PARSING].stop();
    databaseStatements();

    // 13-17: rewriting.
    timer[T_REWRITE_BASIC].start();
    BasicRewriting(run.builtinsUsed, run.aggregatesUsed, Settings.wf);
    timer[T_REWRITE_BASIC].stop();
    if (OptionProjectionRewrite) {
        timer[T_REWRITE_PROJECTION].start();
        ProjectionRewritingStep();
        timer[T_REWRITE_PROJECTION].stop();
    }
    if (OptionSubsumptionChecking) {
        timer[T_SUBSUMPTION].start();
        bool ok = SubsumptionCheckingStep();
        timer[T_SUBSUMPTION].stop();
        if (!ok) SafeExit(1);
    }
    if (OptionDisjunctiveMagicSets || OptionOptimizedDisjunctiveMagicSets) Magic(run.aggregatesUsed, run.queryConstraints);
    printProgram();

    // 18-20: grounding.
    EnterStage(RunStage::GROUNDING);
    timer[T_INSTANTIATION].start();
    if (OptionGroundingReorder < 2 && run.builtinsUsed) {
        std::cout.flush();
        std::cerr << "Options -OGo0 and -OGo1 are not applicable if builtins"
                  << " are used." << std::endl;
        SafeExit(1);
    }
    run.groundingFailed = !GroundProgram(run.builtinsUsed, Settings.instantiate, run.groundingError);
    timer[T_INSTANTIATION].stop();
    if (!run.groundingError) printGroundProgram();

    // 21-23: what grounding decided.
    checkPostGroundingCost();
    GATOM::frozen = true;
    GINTERPRET::SIZE = GATOMSET::SIZE = GATOM::size();
    if (OptionStatsLevel > 0) printGroundingStatistics();
    if (Settings.depgraph) {
        // A grounding error is not hidden behind the dump's status 0.
        if (run.groundingError) SafeExit(1);
        printDependencyGraphs();
        PlainExit(0);
    }
    if (Settings.instantiate) {
        // Nothing is searched, so there is no verdict to give.
        QueryAnswered = true;
        // A grounding error leaves a partial instantiation: none is shown.
        if (!run.groundingError) printInstantiation(std::cout);
        // A running stopwatch would print as a timing error.
        timer[T_TOTAL].stop();
        if (OptionStatsLevel > 0) printFinalStatistics(nullptr);
        SafeExit(run.groundingError ? 1 : 0);
    }
    if (run.groundingFailed) {
        timer[T_TOTAL].stop();
        if (OptionStatsLevel > 0) printFinalStatistics(nullptr);
        SafeExit(run.groundingError ? 1 : 0);
    }

    // 24-29: search.
    afterGrounding();
    // The SQL answer is read from what grounding decided.
    if (OptionFrontend == FRONTEND_SQL && !GroundIDB.empty()) {
        std::cout.flush();
        std::cerr << "The SQL front-end needs a program that grounding decides." << std::endl;
        SafeExit(1);
    }
    if (answeredWithoutRules()) {
        if (constraintViolatedWithoutRules()) SafeExit(0);
        timer[T_TOTAL].stop();
        answerWithoutRules(run.postGroundingCost, run.violatedLeft);
        if (OptionStatsLevel > 0) printFinalStatistics(nullptr);
        SafeExit(0);
    }
    EnterStage(RunStage::SEARCH);
    search(run.costBound, run.postGroundingCost, run.aggregatesUsed, run.levels);
    SafeExit(0);
}
