// The planning parser's records and the rule text written for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/options.h"
#include "frontends/plan/plan.h"
#include "parser/parser_state.h"

namespace {

// Reads planning text as the driver reads a ".plan" file. The tables are
// process-wide: every test declares names of its own.
void parsePlan(const std::string &text, int frontend, int fplan) {
    OptionFrontend = frontend;
    FPlan = fplan;
    // texts() walks the whole of krules, so rules of an earlier parse must be gone before this one
    // starts.
    krules.clear();
    declarations.clear();
    ParserStateInternal = false;
    parser_errors = 0;
    parser_line = 1;
    std::FILE *f = std::tmpfile();
    std::fputs(text.c_str(), f);
    // The stream stands at its end after the write, and C requires a repositioning call between
    // writing and reading the same stream.
    std::rewind(f);
    planScannerSetFile(f);
    planyyparse();
    // Lets go of the stream before it is closed.
    planScannerRelease();
    std::fclose(f);
    ParserStateInternal = true;
}

// The rule texts in the order of krules, which the tests compare as part of the result. Each
// record gets save() before its text() is taken.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (KRULE &r : krules) {
        r.save();
        out.push_back(r.text());
    }
    return out;
}

// Each statement below the declarations gives one rule, in order. Atoms of an "if" part carry the
// time T$1, atoms of an "after" part the earlier T$, and $nexttime links the two. The name d is
// not declared as fluent or action, so it gets no time argument. "caused false" becomes a
// constraint when it has an "if" part, but a rule for $abs when it has only an "after" part.
TEST(PlanTranslation, StatementsOfTheLanguageK) {
    parsePlan("fluents: f. g.\nactions: a.\n"
              "initially: f.\n"
              "always: caused f if g, d.\n"
              "caused f after a.\n"
              "caused false if f after a.\n"
              "caused false after a.\n"
              "executable a if f.\n"
              "nonexecutable a if f.\n"
              "forbidden f.\n"
              "total f after a.\n"
              "inertial f.\n"
              "default f.\n",
              FRONTEND_PLAN_K, PLAN_INTERACTIVE);
    // Fatal, since comparing rules after a failed parse would only add noise.
    ASSERT_EQ(parser_errors, 0);
    std::vector<std::string> expected = {
        "f(0) :- $time(0).",
        "f(T$1) :- g(T$1),d, $time(T$1).",
        "f(T$1) :- a(T$), $nexttime(T$,T$1).",
        " :- f(T$1), a(T$), $nexttime(T$,T$1).",
        "$abs :- a(T$), $nexttime(T$,T$1).",
        "a(T$1) v -a(T$1) :- f(T$1), $actiontime(T$1).",
        "$abs :- f(T$),a(T$), $nexttime(T$,T$1).",
        " :- f(T$1), $time(T$1).",
        "f(T$1) v -f(T$1) :- a(T$), $nexttime(T$,T$1).",
        "f(T$1) :- not -f(T$1), f(T$), $nexttime(T$,T$1).",
        "f(T$1) :- not -f(T$1), $time(T$1).",
    };
    EXPECT_EQ(texts(), expected);
}

// The two kinds of statement that give $abs rules under PLAN_INTERACTIVE have an empty head here.
TEST(PlanTranslation, OptimisticPlansKeepConstraints) {
    parsePlan("fluents: fo.\nactions: ao.\nalways: caused false after ao.\nnonexecutable ao if fo.\n",
              FRONTEND_PLAN_K, PLAN_OPTIMISTIC);
    ASSERT_EQ(parser_errors, 0);
    std::vector<std::string> expected = {
        " :- ao(T$), $nexttime(T$,T$1).",
        " :- fo(T$),ao(T$), $nexttime(T$,T$1).",
    };
    EXPECT_EQ(texts(), expected);
}

// In this language the declarations themselves give rules: a choice at time 0 for each fluent and
// one at $actiontime for the action. A condition turns into the default negation of its
// complement, so "if gc" is written as not -gc and "if -gc" as not gc.
TEST(PlanTranslation, LanguageCChoicesAndFlippedConditions) {
    parsePlan("fluents: fc(X) requires d(X). gc.\nactions: ac(X) requires d(X).\n"
              "always: caused gc if gc.\ncaused gc if -gc.\ninertial gc.\ndefault gc.\n",
              FRONTEND_PLAN_C, PLAN_NONE);
    ASSERT_EQ(parser_errors, 0);
    std::vector<std::string> expected = {
        "fc(X,0) v -fc(X,0) :- d(X),d(X), $time(0).",
        "gc(0) v -gc(0) :- $time(0).",
        "ac(X,T$1) v -ac(X,T$1) :- d(X),d(X), $actiontime(T$1).",
        "gc(T$1) :- not -gc(T$1), $time(T$1).",
        "gc(T$1) :- not gc(T$1), $time(T$1).",
        "gc(T$1) :- not -gc(T$1), gc(T$), $nexttime(T$,T$1).",
        "gc(T$1) :- not -gc(T$1), $time(T$1).",
    };
    EXPECT_EQ(texts(), expected);
}

// For as(k) the declared X becomes k in d(X,Y), also when the atom is negated. Y is no argument of
// the action, so it gets a name of its own, Y_ask.
TEST(PlanTranslation, RequiresPartsFollowTheAtomsThatNeedThem) {
    parsePlan("fluents: fs.\nactions: as(X) requires d(X,Y).\nalways: caused fs after not as(k).\n",
              FRONTEND_PLAN_K, PLAN_INTERACTIVE);
    ASSERT_EQ(parser_errors, 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"fs(T$1) :- d(k,Y_ask), not as(k,T$), $nexttime(T$,T$1)."});
}

// The names are far longer than usual scanner buffers, and the string keeps its quotes and all
// 5000 blanks.
TEST(PlanParser, NamesOfAnyLengthAreReadWhole) {
    std::string name(100000, 'x'), quoted = "\"" + std::string(5000, ' ') + "\"";
    parsePlan("fluents: L" + name + ".\ninitially: L" + name + "(" + quoted + ").\n", FRONTEND_PLAN_K,
              PLAN_INTERACTIVE);
    ASSERT_EQ(parser_errors, 0);
    // Fatal, because the next lines index the first record.
    ASSERT_EQ(krules.size(), 1u);
    EXPECT_EQ(krules[0].headAtom->predicateName, "L" + name);
    EXPECT_EQ((*krules[0].headAtom->params)[0], quoted);
}

}  // namespace
