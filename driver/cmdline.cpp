/*
 * Turns the program's arguments into global option variables and the shared Settings object, and
 * prints the banner, license and usage texts. ParseCommandLine walks the arguments once and hands
 * options to a table of names and small actions, some of which call the list and number parsers
 * here. CheckCommandLine belongs after it, because it tests combinations that are known only when
 * the whole line has been read. Both return true to go on; on false they have put an exit status
 * in their reference argument. Values that are checked and found malformed draw a warning, while
 * an unknown option ends the parse.
 */
#include "driver/cmdline.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>

#include "core/exit.h"
#include "core/options.h"

#ifndef ZEKO_BUILD_TAG
// Used when the build does not define the tag itself; a definition from outside must be something
// a stream can print.
#define ZEKO_BUILD_TAG "dev"
#endif

// A reference to a heap object rather than a static object, so no destructor runs for it at exit
// and it stays usable while other statics are torn down.
DriverSettings &Settings = *new DriverSettings;

// ---------------------------------------------------------------- texts

static const char *licenseText() {
    // Static because the function returns a pointer into this string: the pointer stays valid
    // after the return, and the text is put together only on the first call.
    static const std::string text =
        "ZEKO is copyright (C) 2026 the ZEKO developers. All rights reserved.\n"
        "\n"
        "You may use this program free of charge for research, teaching and any\n"
        "other non-commercial purpose, and you may pass on unchanged copies of it\n"
        "together with this notice. Any other use, and any distribution of\n"
        "changed copies, needs the written permission of the copyright holders.\n"
        "\n"
        "For questions, bug reports and permission requests, please write to\n"
        "<" + std::string(ContactAddress()) + ">.\n"
        "\n"
        "THIS PROGRAM IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS\n"
        "OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF\n"
        "MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.\n"
        "IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY\n"
        "CLAIM, DAMAGES OR OTHER LIABILITY ARISING FROM, OUT OF OR IN CONNECTION\n"
        "WITH THE PROGRAM OR ITS USE.\n";
    return text.c_str();
}

static std::string compilerIdentification() {
#if defined(__clang__)
    // Clang has to be tested first, since it defines __GNUC__ as well and would otherwise be
    // reported as gcc.
    return "clang " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
           std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
    return "gcc " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
           std::to_string(__GNUC_PATCHLEVEL__);
#else
    return "unknown 0";
#endif
}

// The prefix goes in front of the first line only, so a caller that needs more lines puts the line
// breaks into the prefix. The longer text depends on OptionVerbosity at the time of the call, so
// -v has an effect only if it was parsed before.
void printLogo(const char *prefix) {
    std::cout << prefix << "ZEKO [build " << ZEKO_BUILD_TAG << "/" << __DATE__ << "   "
              << compilerIdentification() << "]\n\n";
    if (OptionVerbosity) {
        // The first three paragraphs, without the blank lines between them.
        unsigned dropped = 0;
        // True when the character before was a printed newline. A second newline in a row is then
        // a blank line: it is counted and left out. With the third one the loop ends, so the
        // warranty paragraph is not reached.
        bool afterNewline = false;
        for (const char *c = licenseText(); *c && dropped < 3; ++c) {
            if (*c == '\n' && afterNewline) {
                ++dropped;
                afterNewline = false;
                continue;
            }
            afterNewline = *c == '\n';
            std::cout << *c;
        }
        std::cout << '\n';
    }
}

void printLicense(std::ostream &out) { out << licenseText() << '\n'; }

// One entry for each output line. The null entry is a placeholder for a line built at print time,
// not an end mark, so the array must be walked by its size and entries may follow the null.
static const char *const longUsage[] = {
    "Frontends:",
    "",
    "-FD           Abductive diagnosis",
    "-FDmin        Abductive diagnosis, subset minimal",
    "-FDsingle     Abductive diagnosis, single error",
    "-FDmincost    Abductive diagnosis with Penalization",
    "-FR           Reiter's diagnosis",
    "-FRmin        Reiter's diagnosis, subset minimal",
    "-FRsingle     Reiter's diagnosis, single error",
    "-FP           Planning with \"K\" Action Language",
    "-FPopt        ...find optimistic plans in batch mode",
    "-FPsec        ...find secure plans in batch mode",
    "-FPc          Planning with \"C\" Action Language",
    "-FPcheck=<n>  Secure Check method <n>. Currently implemented: 1,2",
    "-FPsoundcheck=<n>    A sound secure check method.    ",
    "-FPcompletecheck=<n> A complete secure check method. ",
    "-planlength=<N> Maximum plan length for planning frontend",
    "-planminactions=<N> Minimum number of actions per time",
    "-planmaxactions=<N> Maximum number of actions per time",
    nullptr,  // the plan cache line, with its default
    "-FS           SQL3",
    "",
    "General Options:",
    "",
    "--            Also read input from stdin.",
    "-brave        Perform brave reasoning.",
    "-cautious     Perform cautious reasoning.",
    "-costbound=<N,..,N> Compute the models with cost <= <N,..,N> (N=_ indicates that no bound is required).",
    "-det          Compute the deterministic consequences.",
    "-wf, --well-founded Compute the well-founded model.",
    "-instantiate  Only ground and print the instantiation.",
    "-n=<n>        Compute at most <n> stable models (-n=0 and -n=all give all).",
    "-N=<N>        Limit integers to [0,<N>].",
    "-wait         Before terminating, wait until Return is pressed.",
    "-finitecheck  Perform finite domain check.",
    "-nofinitecheck Skip finite domain check.",
    "",
    "Output Options:",
    "",
    "-filter=X[,Y[,...] Output only instances of the specified predicate(s).",
    " -pfilter=X[,Y[,...]",
    "              Output only positive instances of the specified predicate(s).",
    "-facts        Include facts as part of the output.",
    " -nofacts     Don't include facts as part of the output.",
    "-license      Print the license of this program.",
    "-silent       Suppress the startup banner and blank lines.",
    "-stats        Print statistics and timings regarding the computation.",
    "-v            Be a bit more verbose than usual.",
    "-wctrace      Print all (possibly not optimal) models ",
    "              during computation of weak constraints.",
    "--print-model Print (partial) model in presence of query.",
    "",
    "Optimizations:",
    "",
    "-OMS[-]       Magic Sets Rewriting.",
    "-ODMS[-]      Disjunctive Magic Sets Rewriting.",
    "-OODMS[-]     Optimized Disjunctive Magic Sets Rewriting.",
    "-OS[-]        Input subsumption checking.",
    "-O0           Disable all optimizations.",
    "-OR[-]        Input rewriting.",
    "-ORb[-]       Basic input rewriting.",
    "-ORp[-]       Projection rewriting.",
    "-ORdr[-]      Rewriting deletes rules whose body is",
    "              always false.",
    "-OGp[-]       Use special grounder for propositional input.",
    "-OGo(0|1|2)   Grounding performs (no|simple|advanced)",
    "              dynamic body reordering.",
    "-OGs          Grounding employs semi-naive evaluation.",
    "-OH[-]        Heuristics.",
    "-OM-          Special Model Checker mode. Not for general use!",
    "-OPf[-]       Partial model checking ``forwards''.",
    "",
    "Default options: -OR -ORdr -OGp -OGo2 -OGs -OH",
    "",
};

// WhoAmI must be set before this is called, as ParseCommandLine does first of all. The short form
// serves for errors, the long one for -help.
void printUsage(std::ostream &out, bool longForm) {
    out << "usage: " << WhoAmI << " {FRONTEND} {OPTIONS} [filename [filename [...]]]\n\n";
    if (!longForm) {
        out << "Specify -help for more detailed usage information.\n\n";
        return;
    }
    for (const char *line : longUsage) {
        if (line)
            out << line << '\n';
        else
            out << "-plancache=<N>  Size of the plan cache (number of plans, defaults to " << 10000 << ")\n";
    }
}

// ---------------------------------------------------------------- list parsers

// Digits at the start of `s`, as an unsigned number (wrapping), no message.
static unsigned uncheckedUnsigned(const char *s) {
    // Stops at the first other character without reporting it: \"12x\" gives 12 and \"all\" gives
    // 0. Being unsigned, the value wraps modulo 2^32, so 4294967297 gives 1.
    uint32_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*s))) v = v * 10 + uint32_t(*s++ - '0');
    return v;
}

// Unsigned conversion as formatted input does it: blanks skipped, a sign
// accepted, negative values wrapping. False when no number stands there.
static bool readUnsigned(const char *s, uint32_t &v) {
    const char *q = s;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    if (*q == '+' || *q == '-') ++q;
    // This test is what tells a missing number from a real 0, because strtoull returns 0 for both.
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // spoil a good value.
    errno = 0;
    unsigned long long x = std::strtoull(s, nullptr, 10);
    v = uint32_t(x);
    // Only a number too large for 64 bits is clamped to the maximum. One that fits there keeps its
    // low 32 bits, so 4294967296 becomes 0, and -1 becomes 4294967295.
    if (errno == ERANGE) v = UINT32_MAX;
    return true;
}

// Moves past the number that readUnsigned has just converted, since that function does not say
// where it stopped. It passes over digits only, not over blanks or a sign.
static const char *skipDigits(const char *s) {
    while (std::isdigit(static_cast<unsigned char>(*s))) ++s;
    return s;
}

// Splits at commas and adds to what the set already holds, so repeated options accumulate and
// duplicate names collapse. \"p,q\" gives p and q. A trailing comma or an empty list adds nothing,
// but an empty piece before a comma, as in \"p,,q\", is stored as an empty name.
void ParseFilteredPredicates(const char *list, std::set<std::string> &names) {
    const char *start = list;
    for (const char *c = list;; ++c) {
        if (*c == ',') {
            names.insert(std::string(start, c));
            start = c + 1;
        } else if (*c == '\0') {
            if (c != start) names.insert(std::string(start, c));
            return;
        }
    }
}

// Skips nameLength characters of arg and reads comma-separated numbers. It stops with a warning at
// the first bad piece but keeps the numbers before it: \"3,x\" leaves 3. Nothing is cleared first,
// so a repeated option appends, and the warning about an empty specification looks at the whole
// vector, not just at this argument.
void ParseHeuristicSpecification(const char *arg, size_t nameLength, std::vector<unsigned> &out) {
    const char *c = arg + nameLength;
    while (*c) {
        uint32_t v;
        if (!readUnsigned(c, v)) {
            std::cerr << "Warning: Heuristic specification is bad: '" << c << "'\n";
            break;
        }
        out.push_back(v);
        c = skipDigits(c);
        if (*c == ',') {
            ++c;
            if (!*c) {
                std::cerr << "Warning: Heuristic specification terminated by comma.\n";
                break;
            }
        } else if (*c) {
            std::cerr << "Warning: Heuristic specification contains a bad delimiter: '" << *c << "'\n";
            break;
        }
    }
    if (out.empty()) std::cerr << "Warning: Empty heuristic specification. Using default heuristic.\n";
}

// Reads one bound per position, with _ standing for a position without a bound: \"_,3\" appends
// NO_LEVEL_BOUND and then 3. The placeholder has to be stored, not skipped, or the later bounds
// would move to other positions.
void ParseCostBound(const char *c, std::vector<unsigned> &out) {
    while (*c) {
        if (*c == '_') {
            out.push_back(NO_LEVEL_BOUND);
            ++c;
        } else {
            uint32_t v;
            if (!readUnsigned(c, v)) {
                std::cerr << "Warning: costbound specification is bad: '" << c << "'\n";
                break;
            }
            out.push_back(v);
            if (v != UINT32_MAX) c = skipDigits(c);
        }
        if (*c == ',') {
            ++c;
            if (!*c) {
                std::cerr << "Warning: costbound specification terminated by comma.\n";
                break;
            }
        } else if (*c) {
            std::cerr << "Warning: Heuristic specification contains a bad delimiter: '" << *c << "'\n";
            break;
        }
    }
    if (out.empty()) std::cerr << "Warning: Empty costbound specification. Using default costbound.\n";
    // Set even if no bound could be read, so -costbound= with an empty list still counts as given
    // when CheckCommandLine looks for a clash with -wctrace.
    OptionCostBound = true;
}

// The return value says only whether arg begins with prefix, not whether the number was good. A
// bad number draws a warning and leaves target as it was. Nothing after the prefix counts as 0, so
// \"-N=\" sets MaxInteger to 0.
bool parseIntegerOption(const char *prefix, const char *arg, int &target) {
    size_t n = std::strlen(prefix);
    if (std::strncmp(prefix, arg, n) != 0) return false;
    const char *rest = arg + n;
    bool valid;
    long long v = 0;
    if (!*rest) {
        valid = true;
    } else {
        char *endp = nullptr;
        errno = 0;
        v = std::strtoll(rest, &endp, 10);
        // Each test rejects something strtoll lets through: no digits at all, trailing text as in
        // \"12x\", overflow, and leading blanks. A plus sign still passes, so \"+5\" gives 5. The
        // upper limit makes the later cast to int lossless wherever int has 32 bits.
        valid = endp != rest && *endp == '\0' && errno != ERANGE && v >= 0 && v <= 999999999 &&
                !std::isspace(static_cast<unsigned char>(rest[0]));
    }
    if (valid)
        target = int(v);
    else
        std::cerr << "Argument to " << prefix << "<n> must be an integer between " << 0 << " and " << 999999999
                  << " (inclusive) - ignored.\n";
    return true;
}

// Checks are numbered from 1 for the user and from 0 inside: \"2\" stores 1. The digit test comes
// first because strtoul would accept blanks and signs, and it also ensures that endp is set before
// it is read.
static void planningCheck(const char *rest, int &target, const char *message) {
    char *endp = nullptr;
    bool valid = false;
    if (std::isdigit(static_cast<unsigned char>(*rest))) {
        unsigned long v = std::strtoul(rest, &endp, 10);
        if (*endp == '\0' && v >= 1 && v <= 2) {
            target = int(v) - 1;
            valid = true;
        }
    }
    if (!valid) std::cerr << message << '\n';
    // Done for a rejected number too: naming a check selects secure planning in any case, and
    // target then keeps its earlier value.
    OptionFrontend = FRONTEND_PLAN_K;
    FPlan = PLAN_SECURE;
}

// ---------------------------------------------------------------- the loop

namespace {
// A name ending in '=' takes a value and is matched as a prefix; other names must match in full.
// The action receives the text after the name, which is empty for a full match.
struct Option {
    const char *name;
    std::function<void(const char *rest)> apply;
};
}  // namespace

// The action gets only the text after the name, but parseIntegerOption wants the whole argument,
// so the pointer is moved back by the length of the prefix. This is valid only if prefix equals
// the table name. Target is captured by reference and prefix as a pointer, so both must live as
// long as the table.
static std::function<void(const char *)> intOption(const char *prefix, int &target) {
    return [prefix, &target](const char *rest) { parseIntegerOption(prefix, rest - std::strlen(prefix), target); };
}

// Works at its place in the command line: \"-O0 -OR\" ends with rewriting on, \"-OR -O0\" with it
// off. Rule deletion is the exception, being switched on here; -ORdr- after -O0 turns it off.
static void disableAll() {
    OptionDisjunctiveMagicSets = OptionSubsumptionCheckingAfterDMS = OptionOptimizedDisjunctiveMagicSets = false;
    OptionSubsumptionChecking = OptionBasicRewrite = OptionProjectionRewrite = false;
    OptionGroundingProp = OptionGroundingSemiNaive = OptionUseHeuristics = OptionPartialChecksForwards = false;
    OptionGroundingReorder = 0;
    OptionRewriteDeleteRules = true;
}

// Built on the first call and then reused. The search takes the first match, so a full name that
// begins with a prefix entry has to stand before it, as \"-n=all\" does before \"-n=\". Actions
// run in command-line order, so for plain switches the last one wins.
static const std::vector<Option> &optionTable() {
    static const std::vector<Option> table = {
        {"-brave", [](const char *) { OptionFrontend = FRONTEND_BRAVE; }},
        {"-FB", [](const char *) { OptionFrontend = FRONTEND_BRAVE; }},
        {"-cautious", [](const char *) { OptionFrontend = FRONTEND_CAUTIOUS; }},
        {"-FC", [](const char *) { OptionFrontend = FRONTEND_CAUTIOUS; }},
        {"-FD", [](const char *) { OptionFrontend = FRONTEND_DIAG_ABDUCTIVE; FDiag = DIAG_ALL; }},
        {"-FDmin", [](const char *) { OptionFrontend = FRONTEND_DIAG_ABDUCTIVE; FDiag = DIAG_MINIMAL; }},
        {"-FDsingle", [](const char *) { OptionFrontend = FRONTEND_DIAG_ABDUCTIVE; FDiag = DIAG_SINGLE_ERROR; }},
        {"-FDmincost", [](const char *) { OptionFrontend = FRONTEND_DIAG_ABDUCTIVE; FDiag = DIAG_MINIMAL_COST; }},
        {"-FR", [](const char *) { OptionFrontend = FRONTEND_DIAG_REITER; FDiag = DIAG_ALL; }},
        {"-FRmin", [](const char *) { OptionFrontend = FRONTEND_DIAG_REITER; FDiag = DIAG_MINIMAL; }},
        {"-FRsingle", [](const char *) { OptionFrontend = FRONTEND_DIAG_REITER; FDiag = DIAG_SINGLE_ERROR; }},
        {"-FS", [](const char *) { OptionFrontend = FRONTEND_SQL; }},
        {"-FPc", [](const char *) { OptionFrontend = FRONTEND_PLAN_C; FPlan = PLAN_NONE; }},
        {"-FP", [](const char *) { OptionFrontend = FRONTEND_PLAN_K; FPlan = PLAN_INTERACTIVE; }},
        {"-FPopt", [](const char *) { OptionFrontend = FRONTEND_PLAN_K; FPlan = PLAN_OPTIMISTIC; }},
        {"-FPsec", [](const char *) { OptionFrontend = FRONTEND_PLAN_K; FPlan = PLAN_SECURE; }},
        {"-FPcheck=",
         [](const char *r) {
             planningCheck(r, FPcheck, "-FPcheck Ignored - Implemented checks are 1 and 2. Check defaults to FPcheck=1.");
         }},
        {"-FPsoundcheck=",
         [](const char *r) { planningCheck(r, FPsoundcheck, "-FPsoundcheck Ignored - Implemented checks are 1 and 2."); }},
        {"-FPcompletecheck=",
         [](const char *r) {
             planningCheck(r, FPcompletecheck, "-FPcompletecheck Ignored - Implemented checks are 1 and 2.");
         }},
        {"-planlength=", intOption("-planlength=", maxPlanLength)},
        {"-planminactions=", intOption("-planminactions=", minActions)},
        {"-planmaxactions=", intOption("-planmaxactions=", maxActions)},
        {"-plancache=", intOption("-plancache=", planCacheSize)},
        {"-n=all", [](const char *) { Settings.numberOfModels = 0; }},
        {"-n=", [](const char *r) { Settings.numberOfModels = uncheckedUnsigned(r); }},
        {"-N=", intOption("-N=", MaxInteger)},
        {"-costbound=", [](const char *r) { ParseCostBound(r, Settings.costBound); }},
        {"-finitecheck", [](const char *) { OptionFiniteCheck = true; }},
        {"-nofinitecheck", [](const char *) { OptionFiniteCheck = false; }},
        {"-filter=", [](const char *r) { ParseFilteredPredicates(r, PredFilter); }},
        {"-pfilter=", [](const char *r) { ParseFilteredPredicates(r, PredPFilter); }},
        {"-facts", [](const char *) { OptionPrintFacts = true; }},
        {"-nofacts", [](const char *) { OptionPrintFacts = false; }},
        {"-satlike", [](const char *) { OptionPrintSATlike = true; }},
        {"-wctrace", [](const char *) { OptionTraceComputationWC = true; }},
        {"-silent", [](const char *) { OptionSilent = true; }},
        {"--print-model", [](const char *) { OptionPrintModelExplicit = true; }},
        {"-v", [](const char *) { OptionVerbosity = 1; }},
        {"--negpts", [](const char *) { OptionUseOldPTs = true; }},
        {"--pospts", [](const char *) { OptionUseOldPTs = false; }},
        {"--ptcache=", [](const char *r) { OptionPTCacheSize = int(uncheckedUnsigned(r)); }},
        {"--complpt", [](const char *) { OptionHeuristicsConsiderComplementaryPT = true; }},
        {"--nocomplpt", [](const char *) { OptionHeuristicsConsiderComplementaryPT = false; }},
        {"--combinecomplpt=", [](const char *r) { OptionHeuristicsCombineComplementaryPT = int(uncheckedUnsigned(r)); }},
        {"--canchoosecomplpt", [](const char *) { OptionHeuristicsCanChooseComplementaryPT = true; }},
        {"--cannotchoosecomplpt", [](const char *) { OptionHeuristicsCanChooseComplementaryPT = false; }},
        {"--GUS", [](const char *) { OptionComputeGUS = true; }},
        {"--noGUS", [](const char *) { OptionComputeGUS = false; }},
        {"--heuristic=", [](const char *r) { ParseHeuristicSpecification(r, 0, HeuristicSequence); }},
        {"--cheuristic=", [](const char *r) { ParseHeuristicSpecification(r, 0, HeuristicSequenceChecker); }},
        {"--combineheuristic=", [](const char *r) { ParseHeuristicSpecification(r, 0, HeuristicCombinationSequence); }},
        {"-stats", [](const char *) { OptionStatsLevel = 1; }},
        {"-stats++", [](const char *) { OptionStatsLevel = 2; }},
        {"-stats-grounding++", [](const char *) { OptionStatsGrounding = true; }},
        {"-OS", [](const char *) { OptionSubsumptionChecking = true; }},
        {"-OS-", [](const char *) { OptionSubsumptionChecking = false; }},
        {"-OR", [](const char *) { OptionBasicRewrite = OptionProjectionRewrite = true; }},
        {"-OR-", [](const char *) { OptionBasicRewrite = OptionProjectionRewrite = false; }},
        {"-ORb", [](const char *) { OptionBasicRewrite = true; }},
        {"-ORb-", [](const char *) { OptionBasicRewrite = false; }},
        {"-ORp", [](const char *) { OptionProjectionRewrite = true; }},
        {"-ORp-", [](const char *) { OptionProjectionRewrite = false; }},
        {"-ORdr", [](const char *) { OptionRewriteDeleteRules = true; }},
        {"-ORdr-", [](const char *) { OptionRewriteDeleteRules = false; }},
        {"-OGp", [](const char *) { OptionGroundingProp = true; }},
        {"-OGp-", [](const char *) { OptionGroundingProp = false; }},
        {"-OGo0", [](const char *) { OptionGroundingReorder = 0; }},
        {"-OGo1", [](const char *) { OptionGroundingReorder = 1; }},
        {"-OGo2", [](const char *) { OptionGroundingReorder = 2; }},
        {"-OGs", [](const char *) { OptionGroundingSemiNaive = true; }},
        {"-OGs-", [](const char *) { OptionGroundingSemiNaive = false; }},
        {"-OH", [](const char *) { OptionUseHeuristics = true; }},
        {"-OH-", [](const char *) { OptionUseHeuristics = false; }},
        {"-OMm=", [](const char *r) { OptionModelCheckMode = uncheckedUnsigned(r); }},
        {"-OPf", [](const char *) { OptionPartialChecksForwards = true; }},
        {"-OPf-", [](const char *) { OptionPartialChecksForwards = false; }},
        {"-wait", [](const char *) { OptionWait = true; }},
        {"-O0", [](const char *) { disableAll(); }},
        {"-OMS", [](const char *) { OptionMagicSetsExplicit = OptionOptimizedDisjunctiveMagicSets = true; }},
        {"-OMS-",
         [](const char *) {
             // Clears more than -OMS sets: the plain disjunctive variant and its subsumption check
             // go too. OptionMagicSetsExplicit is left alone, so it still records an earlier
             // request.
             OptionDisjunctiveMagicSets = OptionSubsumptionCheckingAfterDMS = OptionOptimizedDisjunctiveMagicSets = false;
         }},
        {"-ODMS", [](const char *) { OptionMagicSetsExplicit = OptionDisjunctiveMagicSets = true; }},
        {"-ODMS-", [](const char *) { OptionDisjunctiveMagicSets = OptionSubsumptionCheckingAfterDMS = false; }},
        {"-ODMS+",
         [](const char *) {
             // Differs from -ODMS by also turning on the subsumption check after the rewriting;
             // -ODMS- clears both.
             OptionMagicSetsExplicit = OptionDisjunctiveMagicSets = OptionSubsumptionCheckingAfterDMS = true;
         }},
        {"-OODMS", [](const char *) { OptionMagicSetsExplicit = OptionOptimizedDisjunctiveMagicSets = true; }},
        {"-OODMS-", [](const char *) { OptionOptimizedDisjunctiveMagicSets = false; }},
        {"-det", [](const char *) { Settings.det = true; }},
        {"-wf", [](const char *) { Settings.wf = true; }},
        {"--well-founded", [](const char *) { Settings.wf = true; }},
        {"-instantiate", [](const char *) { Settings.instantiate = true; }},
        {"--", [](const char *) { Settings.readStdin = true; }},
        {"--depgraph", [](const char *) { Settings.depgraph = true; }},
        {"-OM-", [](const char *) { Settings.noModelCheck = true; }},
        {"--print-edb", [](const char *) { Settings.printBits |= PRINT_EDB; }},
        {"--print-idb", [](const char *) { Settings.printBits |= PRINT_IDB; }},
        {"--print-gidb", [](const char *) { Settings.printBits |= PRINT_GIDB; }},
        {"--print-constraints", [](const char *) { Settings.printBits |= PRINT_CONSTRAINTS; }},
        {"--print-gconstraints", [](const char *) { Settings.printBits |= PRINT_GCONSTRAINTS; }},
        {"--print-wconstraints", [](const char *) { Settings.printBits |= PRINT_WCONSTRAINTS; }},
        {"--print-gwconstraints", [](const char *) { Settings.printBits |= PRINT_GWCONSTRAINTS; }},
        {"--print-interpret", [](const char *) { Settings.printBits |= PRINT_INTERPRET; }},
    };
    return table;
}

// Returns false only if no entry matches, so an option with a bad value still counts as known. For
// \"-N=10\" the entry \"-N=\" matches as a prefix and its action gets \"10\"; \"-statsx\" matches
// nothing, since \"-stats\" must be equal.
static bool applyOption(const char *arg) {
    for (const Option &o : optionTable()) {
        size_t n = std::strlen(o.name);
        bool prefix = n > 0 && o.name[n - 1] == '=';
        if (prefix ? std::strncmp(arg, o.name, n) == 0 : std::strcmp(arg, o.name) == 0) {
            o.apply(arg + n);
            return true;
        }
    }
    return false;
}

// Returns false when the program should end, with status 0 after -license or -help and -1 after an
// unknown option. On true, status is not touched. Options take effect as they are met, so those
// before the stopping argument have already been applied.
bool ParseCommandLine(int argc, char **argv, int &status) {
    WhoAmI = argc > 0 && argv[0] ? argv[0] : "zeko";
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] != '-') {
            // File names are only counted here, not stored. An empty argument counts as a file
            // too, as its first character is not a dash.
            ++Settings.inputFiles;
            continue;
        }
        if (!std::strcmp(arg, "-license")) {
            printLogo("");
            printLicense(std::cout);
            status = 0;
            return false;
        }
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "-help")) {
            printLogo("");
            printUsage(std::cout, true);
            status = 0;
            return false;
        }
        if (!applyOption(arg)) {
            printLogo("");
            printUsage(std::cerr, false);
            status = -1;
            return false;
        }
    }
    return true;
}

// Prints the banner, so call it once. Returning false means there is nothing to read; on true,
// status is not touched. The input test comes before the option clashes, so a line without input
// gets the usage text even if its options also conflict.
bool CheckCommandLine(int &status) {
    if (Settings.instantiate)
        printLogo("% Instantiation generated by\n% ");
    else if (!OptionSilent)
        printLogo("");
    if (Settings.inputFiles == 0 && !Settings.readStdin) {
        // With -v and no input, the banner and license paragraphs are taken as the result asked
        // for, hence status 0.
        if (OptionVerbosity) {
            status = 0;
        } else {
            // The banner went to another stream than the usage text, so it is written out first to
            // keep the order on a terminal.
            std::cout.flush();
            printUsage(std::cerr, false);
            status = -1;
        }
        return false;
    }
    // Brave and cautious reasoning count as front-ends here, because their options set
    // OptionFrontend too: \"-det -brave\" is refused just like \"-det -FS\".
    if (Settings.det && OptionFrontend != FRONTEND_NONE) {
        std::cerr << "Option -det is not applicable for front-ends.\n";
        SafeExit(1);
    }
    if (Settings.wf && OptionFrontend != FRONTEND_NONE) {
        std::cerr << "Option -wf (--well-founded) is not applicable for front-ends.\n";
        SafeExit(1);
    }
    // Tested here and not in the option actions, because the two may come in either order on the
    // command line.
    if (OptionTraceComputationWC && OptionCostBound) {
        std::cerr << "Options -costbound and -wctrace are not applicable "
                  << "together.\n";
        SafeExit(1);
    }
    return true;
}
