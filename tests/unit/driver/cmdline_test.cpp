/*
 * Checks the parsers of command line values: cost bounds, heuristic lists, filtered predicate
 * names and integer options. They report bad text as warnings on standard error, so the tests
 * capture that stream along with the parsed values. List parsers keep what they read before the
 * bad place, while a rejected integer leaves its target as it was.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/options.h"
#include "driver/cmdline.h"

namespace {

// Parses into a fresh vector, so each result comes from one argument alone. The warnings are
// captured even when err is null, which keeps them out of the test output.
std::vector<unsigned> costs(const char *arg, std::string *err = nullptr) {
    std::vector<unsigned> v;
    ::testing::internal::CaptureStderr();
    ParseCostBound(arg, v);
    std::string e = ::testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return v;
}

TEST(CostBound, Lists) {
    std::string err;
    // An underscore means no bound and is stored as UINT_MAX, keeping its place so that the 2
    // still belongs to the third position.
    EXPECT_EQ(costs("5,_,2", &err), (std::vector<unsigned>{5, UINT_MAX, 2}));
    EXPECT_EQ(err, "");
    EXPECT_EQ(costs("5,", &err), (std::vector<unsigned>{5}));
    EXPECT_EQ(err, "Warning: costbound specification terminated by comma.\n");
    // Reading stops at the bad delimiter: 5 is kept and 6 is never reached.
    EXPECT_EQ(costs("5;6", &err), (std::vector<unsigned>{5}));
    EXPECT_EQ(err, "Warning: Heuristic specification contains a bad delimiter: ';'\n");
    // With nothing read before the bad piece, the warning about an empty list follows the first
    // one.
    EXPECT_EQ(costs("x", &err), (std::vector<unsigned>{}));
    EXPECT_EQ(err,
              "Warning: costbound specification is bad: 'x'\n"
              "Warning: Empty costbound specification. Using default costbound.\n");
    EXPECT_EQ(costs("", &err), (std::vector<unsigned>{}));
    EXPECT_EQ(err, "Warning: Empty costbound specification. Using default costbound.\n");
    // A blank before the digits is read past by the conversion but then met as the delimiter.
    EXPECT_EQ(costs(" 7", &err), (std::vector<unsigned>{7}));
    EXPECT_EQ(err, "Warning: Heuristic specification contains a bad delimiter: ' '\n");
    // A negative number wraps around to "no bound" and its text is not passed.
    EXPECT_EQ(costs("-1", &err), (std::vector<unsigned>{UINT_MAX}));
    EXPECT_EQ(err, "Warning: Heuristic specification contains a bad delimiter: '-'\n");
    EXPECT_EQ(costs("_,_", &err), (std::vector<unsigned>{UINT_MAX, UINT_MAX}));
    // Parsing also sets this global option, which is not put back here.
    EXPECT_TRUE(OptionCostBound);
}

TEST(Heuristics, ListsAppend) {
    std::vector<unsigned> v;
    // The 12 skips "--heuristic=", while a bare list starts at 0. The second call adds to the
    // vector instead of replacing its content.
    ParseHeuristicSpecification("--heuristic=1,2", 12, v);
    ParseHeuristicSpecification("--heuristic=1,2", 12, v);
    EXPECT_EQ(v, (std::vector<unsigned>{1, 2, 1, 2}));
    std::vector<unsigned> d;
    ParseHeuristicSpecification(heuristicSequenceDefault, 0, d);
    EXPECT_EQ(d, (std::vector<unsigned>{0, 2, 4, 15, 37, 7, 8, 9, 10, 11}));
    std::vector<unsigned> w;
    ::testing::internal::CaptureStderr();
    ParseHeuristicSpecification("3,x", 0, w);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning: Heuristic specification is bad: 'x'\n");
    EXPECT_EQ(w, (std::vector<unsigned>{3}));
}

TEST(Filters, Pieces) {
    std::set<std::string> s;
    ParseFilteredPredicates("p,,q", s);
    // An empty piece counts as a name when a comma follows it, so "p,,q" and ",p" yield one, but
    // nothing is added after a trailing comma.
    EXPECT_EQ(s, (std::set<std::string>{"p", "", "q"}));
    std::set<std::string> t;
    ParseFilteredPredicates("p,", t);
    EXPECT_EQ(t, (std::set<std::string>{"p"}));
    std::set<std::string> u;
    ParseFilteredPredicates("", u);
    EXPECT_TRUE(u.empty());
    std::set<std::string> w;
    ParseFilteredPredicates(",p", w);
    EXPECT_EQ(w, (std::set<std::string>{"", "p"}));
}

TEST(IntegerOptions, RangeAndPrefix) {
    int target = 5;
    // The result only tells whether the prefix matched. A matching option with a bad value still
    // returns true, as the rows below show.
    EXPECT_FALSE(parseIntegerOption("-N=", "-M=3", target));
    struct Row {
        const char *arg;
        int expect;
        bool message;
    } rows[] = {
        {"-N=", 0, false},       {"-N=12", 12, false}, {"-N=999999999", 999999999, false},
        {"-N=-1", 7, true},      {"-N=1000000000", 7, true}, {"-N=5a", 7, true},
        {"-N=99999999999", 7, true},
    };
    for (const Row &r : rows) {
        // No row holds 7 as a valid value, so finding it afterwards proves that the target was not
        // written. Nine digits are the limit: 999999999 is taken and 1000000000 refused, while an
        // empty value gives 0 without a message.
        int t = 7;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(parseIntegerOption("-N=", r.arg, t));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(t, r.expect) << r.arg;
        EXPECT_EQ(!err.empty(), r.message) << r.arg;
    }
}

}  // namespace
