// What the generator prints itself: -det, -wf and the statistics.
#include <gtest/gtest.h>

#include <iostream>

#include "gen_fixture.h"

using namespace gentest;

namespace {

// Diverts std::cout into a string for as long as the object lives. The member out is declared
// before old, so its buffer already exists when the constructor swaps it in.
struct Capture {
    std::ostringstream out;
    std::streambuf *old;
    Capture() : old(std::cout.rdbuf(out.rdbuf())) {}
    // Runs before out is destroyed; without it std::cout would keep a pointer to a dead buffer.
    ~Capture() { std::cout.rdbuf(old); }
};

// A generator together with the arguments it is given. The member g comes last because members are
// built in declaration order: bound, base, seq and comb must be ready before its constructor takes
// them, and they outlive it.
struct Made {
    unsigned maxModels = 0;
    COST bound, base;
    std::vector<unsigned> seq, comb;
    MODEL_GENERATOR g;
    // The comma expression in the initialiser of g calls sizeTables() before the generator's
    // constructor runs. The vector comb gets one zero per entry of the sequence.
    Made(const Program &p, int flags = MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK,
         std::vector<unsigned> sequence = defaultSequence())
        : bound(p.levels, COST::NO_BOUND),
          base(p.levels, 0),
          seq(sequence),
          comb(sequence.size(), 0),
          g((sizeTables(), p.rules), p.constraints, p.weak, nullptr, nullptr, nullptr, maxModels, &bound, flags,
            nullptr, nullptr, false, &base, !p.weak.empty(), false, false, false, p.levels, 0, seq, comb) {}
};

// Made is built before Capture, so only what detcons prints is caught. The returned string is a
// copy, taken before std::cout is restored.
std::string detcons(const Program &p, bool wf) {
    Made m(p);
    Capture c;
    m.g.detcons(wf);
    return c.out.str();
}

}  // namespace

// The sets are printed in the order of the ground-atom table; names that no
// other test uses keep that the order of first use here.
TEST(Detcons, WellFoundedAndDeterministicConsequences) {
    EXPECT_EQ(detcons(Program("dc_p :- not dc_q. dc_q :- not dc_p."), true), "True: {}\nUndefined: {dc_p, dc_q}\n");
    // The constraint requires dc_p, whose only rule needs dc_r, so both are deterministic
    // consequences. The well-founded result leaves all three atoms undefined.
    Program p(":- not dc_p. dc_p :- dc_r. dc_r v dc_s.");
    EXPECT_EQ(detcons(p, false), "{dc_p, dc_r}\n");
    EXPECT_EQ(detcons(p, true), "True: {}\nUndefined: {dc_p, dc_r, dc_s}\n");
    // dc_d heads no rule, so it is false and dc_c follows; false atoms appear in neither set.
    EXPECT_EQ(detcons(Program("dc_a. dc_b :- dc_a. dc_c :- dc_b, not dc_d."), true),
              "True: {dc_a, dc_b, dc_c}\nUndefined: {}\n");
    // Inconsistent: nothing at all.
    EXPECT_EQ(detcons(Program("a. :- a."), false), "");
}

TEST(Detcons, AnAtomInNoRuleIsFalseFromTheStart) {
    // With z false a follows, which defeats the body of b.
    Program p("a :- not z. b :- not a.");
    Made m(p);
    Capture c;
    m.g.detcons(false);
    EXPECT_EQ(c.out.str(), "{a}\n");
}

TEST(Statistics, NeverSearchedAndFailedWellFounded) {
    int saved = OptionStatsLevel;
    OptionStatsLevel = 1;
    {
        // run() is not called here, so the report is that of a generator without a search.
        Program none;
        Made m(none, MODEL_GENERATOR::MODEL_CHECK);
        std::ostringstream s, t;
        m.g.printStatistics(s);
        EXPECT_EQ(s.str(),
                  "Maximum recursion level   : n/a (initial partial model check failed)\n"
                  "Answer sets printed       : 0\n");
        m.g.printTimers(t);
        EXPECT_EQ(t.str(),
                  "Model Generator time      : 0.000000\n"
                  "Model Checker time        : 0.000000\n"
                  " Total Model Check time   : 0.000000\n"
                  " Partial Model Check time : 0.000000\n");
    }
    {
        // The fact violates the constraint before any choice is made.
        Program p("a. :- a.");
        Made m(p);
        m.g.run();
        std::ostringstream s;
        m.g.printStatistics(s);
        EXPECT_EQ(s.str(),
                  "Maximum recursion level   : n/a (inconsistency in well-founded computation)\n"
                  "Answer sets printed       : 0\n");
    }
    OptionStatsLevel = saved;
}

TEST(Statistics, FullReportAfterASearch) {
    int saved = OptionStatsLevel;
    OptionStatsLevel = 2;
    // Two independent pairs give 2 x 2 = 4 candidates, and choosing one atom of a pair settles the
    // other.
    Program p("a :- not b. b :- not a. c :- not d. d :- not c.");
    Made m(p);
    m.g.run();
    std::ostringstream s;
    m.g.printStatistics(s);
    OptionStatsLevel = saved;
    std::string out = s.str();
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(out.rfind("Maximum recursion level   : 2\n", 0), 0u) << out;
    EXPECT_NE(out.find("         Reached level   1: 2 times\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Choice Points             : "), std::string::npos);
    EXPECT_NE(out.find("Partial checks backtracking: 0\n"), std::string::npos);
    EXPECT_NE(out.find("Answer set candidates     : 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\nAnswer sets printed       : 0\n"), std::string::npos);
}

// The run ends the process, so EXPECT_EXIT executes it in a child and matches the message on
// standard error.
TEST(Heuristic, InvalidIndexInASearchEndsTheRun) {
    Program p("a :- not b. b :- not a.");
    EXPECT_EXIT(
        {
            Made m(p, MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK, {17});
            m.g.run();
        },
        ::testing::ExitedWithCode(1), "17: Invalid heuristic comparison index.");
}
