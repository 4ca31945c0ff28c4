// Error recovery of the rule parser and what parsing leaves in the program store.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "parser_fixture.h"

namespace {

using PT = PREDICATE_NAMES;

// The check for a missing name does not stop the test: the index is returned all the same, so pass
// a name that an earlier parse has already entered in the predicate table.
unsigned pred(const char *name) {
    auto [index, found] = ATOM::Predicates.find(name);
    EXPECT_TRUE(found) << name;
    return index;
}

// The facts of a predicate in a fact set, printed and joined by blanks.
std::string facts(const VATOMSET &set, const char *name) {
    auto [index, found] = ATOM::Predicates.find(name);
    // An unknown predicate gives the same empty string as a known one without facts, so an
    // expected "" shows that nothing was stored, not that the name was never seen.
    if (!found) return "";
    std::ostringstream out;
    const char *sep = "";
    for (const ATOM &a : set.getSet(index)) {
        out << sep << a;
        sep = " ";
    }
    return out.str();
}

// Callers pass the size the vector had before parsing. The rule store is not emptied between
// tests, so starting at that index leaves out what earlier tests added. A rule without a body
// prints as its bare head, and rules are joined by " | ".
std::string rules(const std::vector<RULE> &v, size_t from) {
    std::ostringstream out;
    for (size_t i = from; i < v.size(); ++i) {
        if (i > from) out << " | ";
        const RULE &r = v[i];
        if (r.head)
            for (size_t k = 0; k < r.head->size(); ++k) out << (k ? " v " : "") << (*r.head)[k];
        if (r.body) out << " :- " << *r.body;
    }
    return out.str();
}

class Parser : public ParserTest {};

// The counter and the messages differ: a discarded token raises the count but prints nothing. In
// e1, the first stray ")" is detected and reported once, then ")", ")" and "." are discarded,
// giving 4 errors and one message. In e2, the unexpected e3 itself begins the next statement, so
// nothing is discarded and the count stays 1.
TEST_F(Parser, ErrorsAreCountedOnDetectionAndPerDiscardedToken) {
    struct Case {
        const char *input;
        int errors;
        const char *err;
    };
    for (const Case &c : std::vector<Case>{
             {"", 0, ""},
             {"% only a comment\n% and another", 0, ""},
             {"e1(a) ) ) .", 4, "line 1: syntax error.\n"},
             {"e2(a) e3(b).", 1, "line 1: syntax error.\n"},
             {"e4(a", 1, "line 1: syntax error.\n"},
             {"e5(a).\ne5(b) e5(c).", 1, "line 2: syntax error.\n"},
             // The lexical error, the syntax error, then LEXERROR, ")" and "." discarded.
             {"e6(1234567890).", 5, "line 1: numeric constant 1234567890 is too long.\nline 1: syntax error.\n"},
             {"$e7.", 4, "line 1: identifier starts with '$'.\nline 1: syntax error.\n"},
             // A second error three tokens after the first is reported again.
             {"e8(a) e9(b) e10.", 2, "line 1: syntax error.\nline 1: syntax error.\n"},
             {"e11 :- e12(X) ?", 2, "line 1: syntax error.\n"},
         }) {
        SCOPED_TRACE(c.input);
        // The counter runs on across inputs, so it is reset for each case. The scanner is driven
        // directly here because the parse() helper does not hand back the result of yyparse().
        parser_errors = 0;
        parser_line = 1;
        ::testing::internal::CaptureStderr();
        scannerSetString(c.input);
        // Even the faulty inputs return 0, since the parser recovers and reads on to the end of
        // the input.
        EXPECT_EQ(yyparse(), 0);
        scannerRelease();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(parser_errors, c.errors);
    }
}

TEST_F(Parser, RecoveryKeepsCompletedStatementsAndResumesAtTheNext) {
    size_t idb = IDB.size();
    std::string err = parse("rc1(a). rc2(a) rc3(b). rc4(c) ) rc5(d). rc6(e) :- .");
    EXPECT_EQ(err, "line 1: syntax error.\nline 1: syntax error.\n");
    // One error for rc2, and two for rc4: its stray ")" is detected, then discarded. The discard
    // has no message, hence three errors but two lines of output.
    EXPECT_EQ(parser_errors, 3);
    EXPECT_EQ(facts(EDB, "rc1"), "rc1(a)");
    EXPECT_EQ(facts(EDB, "rc2"), "");  // dropped with its statement
    EXPECT_EQ(facts(EDB, "rc3"), "rc3(b)");
    EXPECT_EQ(facts(EDB, "rc4"), "");
    EXPECT_EQ(facts(EDB, "rc5"), "rc5(d)");  // starts a statement while still recovering
    EXPECT_EQ(facts(EDB, "rc6"), "rc6(e)");  // a fact written with an empty body
    // The empty-bodied rc6 is stored as a fact and not as a rule, so the rule store has not grown.
    EXPECT_EQ(IDB.size(), idb);
}

TEST_F(Parser, FactsGoToEDBUntilTheirPredicateGetsARule) {
    size_t idb = IDB.size();
    parse("fe(a). fe(b). fe(a). v(1).\n"
          "mv(a). mv(c).\n"
          "mv(X) :- mvsrc(X).\n"
          "mv(b).\n"
          "fe2(a) v fe3(a).\n");
    EXPECT_EQ(parser_errors, 0);
    EXPECT_EQ(facts(EDB, "fe"), "fe(a) fe(b)");  // a repeated fact is stored once
    // The letter v also separates the atoms of a disjunction, as in the last input line, yet it
    // still works as a predicate name.
    EXPECT_EQ(facts(EDB, "v"), "v(1)");
    EXPECT_EQ(ATOM::Predicates.getType(pred("fe")), PT::PT_EDB);
    // The rule moves the facts read so far; later facts go to IDB directly.
    EXPECT_EQ(facts(EDB, "mv"), "");
    EXPECT_EQ(ATOM::Predicates.getType(pred("mv")), PT::PT_IDB);
    // The order shows the move: mv(a) and mv(c), read before the rule, are placed ahead of it,
    // while mv(b), read later, follows it. The disjunction is kept as a rule without a body.
    EXPECT_EQ(rules(IDB, idb), "mv(a) | mv(c) | mv(_0) :- mvsrc(_0) | mv(b) | fe2(a) v fe3(a)");
    EXPECT_EQ(ATOM::Predicates.getType(pred("fe2")), PT::PT_IDB);
    EXPECT_EQ(ATOM::Predicates.getType(pred("fe3")), PT::PT_IDB);
    EXPECT_FALSE(IsIDBGround);
}

TEST_F(Parser, RangeFacts) {
    std::string err = parse("rg1(1..3). rg2(3..1). -rg3(2..3). rg4(a..3).");
    EXPECT_EQ(facts(EDB, "rg1"), "rg1(1) rg1(2) rg1(3)");
    // A range whose lower bound exceeds its upper one yields no facts and is not an error; the
    // single error counted below comes from rg4.
    EXPECT_EQ(facts(EDB, "rg2"), "");
    EXPECT_EQ(facts(EDB, "-rg3"), "-rg3(2) -rg3(3)");
    EXPECT_TRUE(NegativeAtoms.count(pred("-rg3")));
    EXPECT_EQ(facts(EDB, "rg4"), "");
    EXPECT_EQ(err, "line 1: integer range boundaries must be numeric constants.\n");
    EXPECT_EQ(parser_errors, 1);
}

TEST_F(Parser, TrueNegationNamesOnePredicate) {
    parse("-ng(a). ~ng(a). ~ng(b). ng(c). tn :- -ng2, not ~ng3.");
    EXPECT_EQ(parser_errors, 0);
    // Both "-" and "~" lead to the predicate name "-ng", so -ng(a) and ~ng(a) are one fact and are
    // stored once.
    EXPECT_EQ(facts(EDB, "-ng"), "-ng(a) -ng(b)");
    EXPECT_EQ(facts(EDB, "ng"), "ng(c)");
    // Occurring in a rule body is enough to be registered, also behind "not": ng2 and ng3 have no
    // facts here.
    for (const char *name : {"-ng", "-ng2", "-ng3"}) EXPECT_TRUE(NegativeAtoms.count(pred(name))) << name;
    EXPECT_FALSE(NegativeAtoms.count(pred("ng")));
}

TEST_F(Parser, ObjectsKeepTheirItemsAndStrictRulesGoToTheDefaultObject) {
    size_t idb = IDB.size();
    size_t objects = ObjectIDs.size();
    // The flag is process-wide, so it is cleared first; otherwise an earlier strict rule could
    // satisfy the check below.
    StrictRulesExist = false;
    parse("ob1 { obf(a). obr(X) :- obf(X). obs(X) :- obf(X)! }\n"
          "ob2 : ob1, nosuchobject { obg(b). }\n"
          "obtop(a).");
    EXPECT_EQ(parser_errors, 1);  // the undefined parent
    ASSERT_EQ(ObjectIDs.size(), objects + 2);
    const OID &o1 = ObjectIDs[objects];
    const OID &o2 = ObjectIDs[objects + 1];
    EXPECT_EQ(facts(*o1.facts, "obf"), "obf(a)");
    EXPECT_EQ(rules(*o1.rules, 0), "obr(_0) :- obf(_0)");
    EXPECT_EQ(o1.parents, nullptr);
    // The "!" marks obs as strict, so it lands in the global rule store while obr stays with its
    // object.
    EXPECT_EQ(rules(IDB, idb), "obs(_0) :- obf(_0)");
    EXPECT_TRUE(StrictRulesExist);
    ASSERT_NE(o2.parents, nullptr);
    // The unknown parent is left out, but the object is still created and keeps its valid parent,
    // recorded as an index into ObjectIDs.
    EXPECT_EQ(*o2.parents, std::vector<unsigned>{unsigned(objects)});
    EXPECT_EQ(facts(*o2.facts, "obg"), "obg(b)");
    EXPECT_EQ(facts(EDB, "obg"), "");
    // Closing an object makes the default object current again, which is why obtop goes to EDB.
    EXPECT_EQ(CurrentOID, 0u);
    EXPECT_EQ(facts(EDB, "obtop"), "obtop(a)");
}

TEST_F(Parser, DatabaseStatementsEndWithTheirLine) {
    size_t imports = ODBC_Imports.size();
    std::string err = parse("#import(db, \"u\", \"pw\", \"select a\", dbi1, type : U_INT, CONST).\n"
                            "  #import(db, \"u\", \"pw\", \"q\", dbi2). dbi3.\n"
                            "dbi4.\n");
    // Growth is checked without an exact count, as the second statement may or may not add an
    // entry; the first one sits at the old size either way.
    ASSERT_GT(ODBC_Imports.size(), imports);
    const ODBC_IMPORT &i = ODBC_Imports[imports];
    EXPECT_EQ(i.database, "db");
    EXPECT_EQ(i.user, "u");
    EXPECT_EQ(i.query, "select a");
    EXPECT_EQ(i.predicate, "dbi1");
    EXPECT_EQ(i.types, "U_INT, CONST");
    // The second statement needs its line end right after the "." (the run
    // stops on the error, so whether it was recorded does not matter); the
    // fact after it starts a statement, and its line end (EOL) is another error.
    EXPECT_EQ(err, "line 2: syntax error.\n");
    EXPECT_GE(parser_errors, 2);
    EXPECT_EQ(facts(EDB, "dbi3"), "dbi3");
    EXPECT_EQ(facts(EDB, "dbi4"), "dbi4");
}

TEST_F(Parser, ALaterQueryReplacesTheFirst) {
    ::testing::internal::CaptureStdout();
    // SetUp leaves no query behind, so qa1 is stored without a message and the replacement by qa3
    // is the first one announced.
    std::string err = parse("qa1(X), not qa2(X)?\nqa3(a)?");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "Query qa3(a) replaces qa1(_0), not qa2(_0).\n");
    ASSERT_NE(Query, nullptr);
    std::ostringstream q;
    q << *Query;
    EXPECT_EQ(q.str(), "qa3(a)");
    // An unsafe query is reported and stored all the same.
    ::testing::internal::CaptureStdout();
    err = parse("not qa4(Y)?");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Query not qa4(_0) replaces qa3(a).\n");
    EXPECT_EQ(err, "line 1: Query is not safe.\n");
    EXPECT_EQ(parser_errors, 1);
    ASSERT_NE(Query, nullptr);
    // Empties the buffer, or the second query would be appended to the text of the first.
    q.str("");
    q << *Query;
    EXPECT_EQ(q.str(), "not qa4(_0)");
}

TEST_F(Parser, DeepNestingExhaustsTheStackWithoutCrashing) {
    std::string deep = "dn1(";
    for (int i = 0; i < 6000; ++i) deep += "f(";
    deep += "a";
    // One ")" for each of the 6000 "f(" and one for "dn1(", so the text is well formed and its
    // depth alone makes it fail.
    deep += std::string(6001, ')');
    deep += ". dn2.";
    parser_line = 1;
    ::testing::internal::CaptureStderr();
    scannerSetString(deep);
    // Bison parsers return 2 when their stack cannot grow further, as opposed to 1 for a syntax
    // error they could not recover from.
    EXPECT_EQ(yyparse(), 2);
    scannerRelease();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "line 1: memory exhausted.\n");
    EXPECT_EQ(facts(EDB, "dn2"), "");  // the rest of that input is not read
    // Nesting within the limit is fine, and the next input starts afresh.
    std::string nested = "dn3(";
    for (int i = 0; i < 1000; ++i) nested += "g(";
    nested += "1" + std::string(1001, ')') + ".";
    EXPECT_EQ(parse(nested + " dn4."), "");
    EXPECT_EQ(EDB.getSet(pred("dn3")).size(), 1u);
    EXPECT_EQ(facts(EDB, "dn4"), "dn4");
}

TEST_F(Parser, GeneratedTextReportsInternally) {
    // In this mode names starting with "$" are accepted, unlike "$e7" above, and messages carry a
    // fixed prefix in place of the line number. TearDown restores the saved mode.
    ParserStateInternal = true;
    std::stringstream good("$gs(a). gs1(b).");
    EXPECT_TRUE(parseStringStream(good));
    EXPECT_EQ(good.str(), "");
    EXPECT_EQ(facts(EDB, "$gs"), "$gs(a)");
    EXPECT_EQ(facts(EDB, "gs1"), "gs1(b)");

    std::stringstream bad("gs2(a) gs3(b). gs4(1234567890).");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(parseStringStream(bad));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Internal parser invocation: syntax error.\n"
              "Internal parser invocation: numeric constant 1234567890 is too long.\n"
              "Internal parser invocation: syntax error.\n");
    // The stream is emptied after a failed parse as well as after a successful one.
    EXPECT_EQ(bad.str(), "");
    // One error for gs2 and five for gs4, counted as for e6 above: lexical error, syntax error and
    // three discarded tokens.
    EXPECT_EQ(parser_errors, 6);
    EXPECT_EQ(facts(EDB, "gs3"), "gs3(b)");
    EXPECT_EQ(facts(EDB, "gs2"), "");

    // Only the errors of this text decide the answer.
    std::stringstream again("gs5.");
    EXPECT_TRUE(parseStringStream(again));
}

}  // namespace
