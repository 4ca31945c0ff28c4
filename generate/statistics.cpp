// The generator's lines of the final statistics.
#include <iomanip>

#include "core/options.h"
#include "generate/generate.h"

#include "check/check.h"

namespace {

// Both arguments need usec in 0 to 999999, so one borrow is enough: 3 s 200000 us less 1 s 700000
// us gives 2 s and -500000 us, then 1 s 500000 us. The first is taken by value, so the caller's
// timer keeps its reading.
TIMER minus(TIMER a, const TIMER &b) {
    a.sec -= b.sec;
    a.usec -= b.usec;
    if (a.usec < 0) {
        a.usec += 1000000;
        a.sec -= 1;
    }
    return a;
}

// One carry is enough for the same reason: 1 s 600000 us and 2 s 700000 us make 3 s 1300000 us,
// then 4 s 300000 us.
TIMER plus(TIMER a, const TIMER &b) {
    a.sec += b.sec;
    a.usec += b.usec;
    if (a.usec > 999999) {
        a.usec -= 1000000;
        a.sec += 1;
    }
    return a;
}

}  // namespace

void MODEL_GENERATOR::printStatistics(std::ostream &out) const {
    out << "Maximum recursion level   : ";
    // Tested before maxLevel, which also stays 0 when a first run fails here, as the search is
    // never entered. The search starts at level 1, so a maxLevel of 4 prints as 3.
    if (wellFoundedFailed)
        out << "n/a (inconsistency in well-founded computation)";
    else if (maxLevel == 0)
        out << "n/a (initial partial model check failed)";
    else
        out << maxLevel - 1;
    out << '\n';
    if (maxLevel > 0 && !wellFoundedFailed) {
        if (OptionStatsLevel > 1) {
            unsigned long sum = 0;
            // Entry i counts the visits to level i + 1. Entry 0, the root, is left out because no
            // choice leads to it; each other visit follows a choice that propagated without
            // conflict, so the sum is the number of consistent choices.
            for (unsigned i = 1; i + 1 <= maxLevel; ++i) {
                unsigned visits = i < levelVisits.size() ? levelVisits[i] : 0;
                out << "         Reached level " << std::setw(3) << i << ": " << visits << " times\n";
                sum += visits;
            }
            out << "=> Consistent choices     : " << unsigned(sum) << '\n';
            out << "Inconsistent choices      : " << inconsistentChoices << '\n';
        }
        out << "Choice Points             : " << choicePoints << '\n';
    }
    if (OptionStatsLevel > 1) {
        out << "Lookaheads performed      : " << lookaheadsPerformed << '\n';
        out << " Inconsistent lookaheads  : " << inconsistentLookaheads << '\n';
        out << " Pruning lookaheads       : " << pruningLookaheads << '\n';
        // Counted once per level entered, at its first branch that propagates without conflict.
        out << "Choice Points (internal)  : " << internalChoicePoints << '\n';
        out << "Partial checks forwards   : " << forwardChecks << '\n';
        out << "         forwards (failed): " << failedForwardChecks << '\n';
        out << "Partial checks backtracking: " << backtrackChecks << '\n';
        out << "      backtracking (quick): " << quickChecks << '\n';
        out << "Answer set candidates     : " << candidates << '\n';
        out << "Total model checks        : " << checks << '\n';
        out << "Answer sets computed      : " << computed << '\n';
        out << '\n';
    }
    out << "Answer sets printed       : " << printed << '\n';
}

void (*ModelCheckerStatsHook)() = ModelCheckerStats;

void MODEL_GENERATOR::printTimers(std::ostream &out) const {
    // These three timers run inside totalTimer and never overlap each other, so no time is
    // subtracted twice: 10 s in total with 2, 1 and 3 s leaves 4 s.
    TIMER generator = minus(minus(minus(totalTimer, modelCheckTimer), partialCheckTimer), callbackTimer);
    out << "Model Generator time      : " << generator << '\n';
    if (OptionStatsLevel > 1) {
        out << " DS Initialisation        : " << initTimer << '\n';
        out << " Depgraph                 : " << depgraphTimer << '\n';
        out << " Well-founded computation : " << wellFoundedTimer << '\n';
        out << " PT computation           : " << ptTimer << '\n';
        // Already taken off the generator time above, so this is no share of it.
        out << " Frontend callbacks       : " << callbackTimer << '\n';
    }
    out << "Model Checker time        : " << plus(partialCheckTimer, modelCheckTimer) << '\n';
    if (flags & MODEL_CHECK) {
        out << " Total Model Check time   : " << modelCheckTimer << '\n';
        out << " Partial Model Check time : " << partialCheckTimer << '\n';
        if (OptionStatsLevel > 1) {
            out << "  Quick Partial Check time: " << quickCheckTimer << '\n';
            // The hook is not given the stream, so the buffered lines must go out before it writes
            // its own.
            out.flush();
            if (ModelCheckerStatsHook) ModelCheckerStatsHook();
        }
    }
}
