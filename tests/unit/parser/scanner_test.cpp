// Token sequences of the rule-language scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar.hpp"
#include "parser_fixture.h"

namespace {

// Spells a token kind the way the expected strings of the tables write it. Named kinds give their
// name. A one-character token has its character code as its kind, so 40 comes out as '(' in single
// quotes. Anything else prints as a question mark and the number, so a kind without a case here
// still shows up readably in a failed comparison.
std::string tokenName(int kind) {
    switch (kind) {
    case ID: return "ID";
    case NUMBER: return "NUMBER";
    case LEXERROR: return "LEXERROR";
    case EOL: return "EOL";
    case DISJ: return "DISJ";
    case ARROW: return "ARROW";
    case WARROW: return "WARROW";
    case EQ: return "EQ";
    case NEQ: return "NEQ";
    case LE: return "LE";
    case GE: return "GE";
    case NOT: return "NOT";
    case BI_INT: return "BI_INT";
    case BI_PREC: return "BI_PREC";
    case BI_SUCC: return "BI_SUCC";
    case BI_MOD: return "BI_MOD";
    case AGG_ANY: return "AGG_ANY";
    case AGG_AVG: return "AGG_AVG";
    case AGG_COUNT: return "AGG_COUNT";
    case AGG_MAX: return "AGG_MAX";
    case AGG_MIN: return "AGG_MIN";
    case AGG_SUM: return "AGG_SUM";
    case AGG_TIMES: return "AGG_TIMES";
    case MAXINT: return "MAXINT";
    case CONST: return "CONST";
    case IMPORT: return "IMPORT";
    case EXPORT: return "EXPORT";
    case EXPORTQR: return "EXPORTQR";
    default:
        if (kind > 0 && kind < 128) return std::string("'") + char(kind) + "'";
        return "?" + std::to_string(kind);
    }
}

// What one call of scan() observed. The error count is the absolute value of the global counter,
// while the line count is a difference, so a caller that wants errors of this input alone must
// zero parser_errors first, as run() does.
struct Scan {
    std::string tokens;  // kinds separated by blanks; ID and NUMBER as KIND:text
    std::string err;     // standard error
    int errors;          // parser_errors afterwards
    int lines;           // lines counted
};

// Scans one whole input; the ID and NUMBER texts are freed here.
Scan scan(const std::string &text) {
    Scan s{"", "", 0, 0};
    // The counter is global and is not reset here, so the start value is kept for the difference
    // taken at the end. MessagesCarryTheirPosition depends on this: it sets the line to 7 before
    // it calls scan().
    int line = parser_line;
    ::testing::internal::CaptureStderr();
    scannerSetString(text);
    // A kind of 0 is the end of the input and never becomes a token name.
    for (int kind; (kind = yylex()) != 0;) {
        // The blank goes in front of every token but the first, so the result has no blank at
        // either end and can be compared exactly.
        if (!s.tokens.empty()) s.tokens += ' ';
        s.tokens += tokenName(kind);
        // Only these two kinds have their text read and freed. For other kinds yylval.str must not
        // be touched, as it may still hold the pointer freed for an earlier token.
        if (kind == ID || kind == NUMBER) {
            s.tokens += ':';
            s.tokens += yylval.str;
            // The text was allocated with new[] and belongs to the caller of yylex. It has been
            // appended to the result just above, so it can go now.
            delete[] yylval.str;
        }
    }
    scannerRelease();
    s.err = ::testing::internal::GetCapturedStderr();
    s.errors = parser_errors;
    // Newlines passed, not the line reached: with a start at 1, the input "a\r\nb\n" ends at 3 and
    // gives 2.
    s.lines = parser_line - line;
    return s;
}

// One table row: the input and all that scan() should report for it. The name only labels a
// failure.
struct Case {
    const char *name;
    std::string input;
    const char *tokens;
    int errors;
    std::string err;
    int lines;
};

// Runs tables of inputs through scan(). The parser state is global, so each case sets its own
// start values and clears the scanner mode afterwards, which lets the rows of a table stand in any
// order.
class Scanner : public ParserTest {
protected:
    void run(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Error texts contain the line number and scan() reports the raw error counter, so
            // both start from known values in every case.
            parser_errors = 0;
            parser_line = 1;
            Scan s = scan(c.input);
            EXPECT_EQ(s.tokens, c.tokens);
            EXPECT_EQ(s.errors, c.errors);
            EXPECT_EQ(s.err, c.err);
            EXPECT_EQ(s.lines, c.lines);
            // An input with a database keyword but no newline after it leaves the scanner waiting
            // for an EOL. Without this reset the next case would get an EOL token at its first
            // newline.
            resetScannerMode();
        }
    }
};

// The scanner takes the longest keyword that fits and goes on with the rest: "#maxin" is "#max"
// followed by the identifier "in", while "#maxint" is one keyword. For plain words the longest
// word wins, so "nota" and "v1" are identifiers although they begin with "not" and "v". A lone "v"
// is DISJ wherever it stands, even before a parenthesis.
TEST_F(Scanner, KeywordsAndIdentifiersSplitByLongestMatch) {
    run({
        {"rule", "p(X) :- q(X), not r(X).",
         "ID:p '(' ID:X ')' ARROW ID:q '(' ID:X ')' ',' NOT ID:r '(' ID:X ')' '.'", 0, "", 0},
        {"disjunction", "a v b.", "ID:a DISJ ID:b '.'", 0, "", 0},
        {"v as a name", "v(1).", "DISJ '(' NUMBER:1 ')' '.'", 0, "", 0},
        {"negation", "not nota non nonx NOT Not", "NOT ID:nota NOT ID:nonx ID:NOT ID:Not", 0, "", 0},
        {"v and longer names", "v v1 vx v_ V", "DISJ ID:v1 ID:vx ID:v_ ID:V", 0, "", 0},
        {"hash words take the longest keyword", "#maxin #maxint #countx #count",
         "AGG_MAX ID:in MAXINT AGG_COUNT ID:x AGG_COUNT", 0, "", 0},
        {"all hash words", "#int #prec #succ #mod #any #avg #min #sum #times #const",
         "BI_INT BI_PREC BI_SUCC BI_MOD AGG_ANY AGG_AVG AGG_MIN AGG_SUM AGG_TIMES CONST", 0, "", 0},
        {"keywords are lower case", "#COUNT", "LEXERROR ID:COUNT", 1, "line 1: syntax error (#).\n", 0},
        {"arrows", "<- :- :~ : -", "ARROW ARROW WARROW ':' '-'", 0, "", 0},
        {"comparisons", "== != <> < > <= >= =", "EQ NEQ NEQ '<' '>' LE GE '='", 0, "", 0},
        {"punctuation", ", . : ; ! + * / - = ( ) [ ] { } ~ ? |",
         "',' '.' ':' ';' '!' '+' '*' '/' '-' '=' '(' ')' '[' ']' '{' '}' '~' '?' '|'", 0, "", 0},
        {"underscore", "_ _a __ a_", "'_' '_' ID:a '_' '_' ID:a_", 0, "", 0},
        {"blanks and tabs", " \t p \t", "ID:p", 0, "", 0},
    });
}

// The limit is on digits and not on the value: 0000000001 has ten digits and is refused although
// it equals 1. A numeral that is too long gives one LEXERROR as a whole, and scanning goes on
// behind it. Leading zeros stay in the token text, as in 007.
TEST_F(Scanner, NumeralsHaveAtMostNineDigits) {
    run({
        {"digits then letters", "1a 007", "NUMBER:1 ID:a NUMBER:007", 0, "", 0},
        {"nine digits", "123456789", "NUMBER:123456789", 0, "", 0},
        {"ten digits", "1234567890", "LEXERROR", 1, "line 1: numeric constant 1234567890 is too long.\n", 0},
        {"leading zeros count", "0000000001 2", "LEXERROR NUMBER:2", 1,
         "line 1: numeric constant 0000000001 is too long.\n", 0},
    });
}

TEST_F(Scanner, StringsCommentsAndLineEnds) {
    run({
        {"percent inside a string", "\"a%b\" c", "ID:\"a%b\" ID:c", 0, "", 0},
        {"string over two lines is one token and no line", "\"x\ny\" z", "ID:\"x\ny\" ID:z", 0, "", 0},
        {"empty string", "\"\"", "ID:\"\"", 0, "", 0},
        {"comment to the line end", "p % c v q\nq", "ID:p ID:q", 0, "", 1},
        {"carriage return belongs to the comment", "p %c\r\nq", "ID:p ID:q", 0, "", 1},
        {"comment at the end of the input", "p %", "ID:p", 0, "", 0},
        {"crlf is one newline", "a\r\nb\n", "ID:a ID:b", 0, "", 2},
        {"line of an error", "a\n\n&", "ID:a LEXERROR", 1, "line 3: syntax error (&).\n", 2},
    });
}

// A character that starts no token costs one LEXERROR and one message, and scanning resumes at the
// next character. So the two bytes of a UTF-8 letter give two errors, and a quote without a
// partner is an error by itself while the text behind it is scanned as ordinary tokens.
TEST_F(Scanner, OtherCharactersAreLexicalErrors) {
    run({
        {"lone carriage return", "a\rb", "ID:a LEXERROR ID:b", 1, "line 1: syntax error (\r).\n", 0},
        {"form feed and vertical tab are no blanks", "a\fb\vc", "ID:a LEXERROR ID:b LEXERROR ID:c", 2,
         "line 1: syntax error (\f).\nline 1: syntax error (\v).\n", 0},
        {"symbols", "&@'\\^`", "LEXERROR LEXERROR LEXERROR LEXERROR LEXERROR LEXERROR", 6,
         "line 1: syntax error (&).\nline 1: syntax error (@).\nline 1: syntax error (').\n"
         "line 1: syntax error (\\).\nline 1: syntax error (^).\nline 1: syntax error (`).\n",
         0},
        {"byte above 127", "a\xc3\xa9", "ID:a LEXERROR LEXERROR", 2,
         "line 1: syntax error (\xc3).\nline 1: syntax error (\xa9).\n", 0},
        {"unterminated string", "\"abc\nd", "LEXERROR ID:abc ID:d", 1, "line 1: syntax error (\").\n", 1},
        {"unterminated after a string", "\"a\" \"b", "ID:\"a\" LEXERROR ID:b", 1, "line 1: syntax error (\").\n",
         0},
        {"database keyword inside a line", "p. #import", "ID:p '.' LEXERROR ID:import", 1,
         "line 1: syntax error (#).\n", 0},
    });
}

// A database keyword is recognised only as the first token of a line, after optional blanks, and
// makes the next newline between tokens an EOL token. That newline still counts as a line, and the
// ones after it are silent again. Elsewhere on a line "#export" is a lexical error at the "#"
// followed by an identifier.
TEST_F(Scanner, DatabaseKeywordsOpenAnEndOfLineToken) {
    run({
        {"newline after import is EOL, the next is not", "#import(a).\nb\nc",
         "IMPORT '(' ID:a ')' '.' EOL ID:b ID:c", 0, "", 2},
        {"blanks before the keyword, crlf as EOL", "   \t#export x\r\ny", "EXPORT ID:x EOL ID:y", 0, "", 1},
        {"longest keyword", "#exportQueryResult\n", "EXPORTQR EOL", 0, "", 1},
        {"no delimiter needed", "#importx\n", "IMPORT ID:x EOL", 0, "", 1},
        {"start of a later line", "p.\n  #import\n", "ID:p '.' IMPORT EOL", 0, "", 2},
        {"after a comment line", "p. % c\n#export\n", "ID:p '.' EXPORT EOL", 0, "", 2},
        {"comment inside the statement line", "#import % c\nq", "IMPORT EOL ID:q", 0, "", 1},
        {"a string's newline is no EOL", "#import \"a\nb\" x\n", "IMPORT ID:\"a\nb\" ID:x EOL", 0, "", 1},
        {"not after a token on the line", "p #export\n", "ID:p LEXERROR ID:export", 1,
         "line 1: syntax error (#).\n", 1},
    });
}

// Calls scan() directly, because run() would reset the mode between inputs. The scans therefore
// depend on each other and their order matters.
TEST_F(Scanner, ModeCarriesOverAndEveryInputStartsALine) {
    // The mode outlives the input that set it...
    EXPECT_EQ(scan("#import").tokens, "IMPORT");
    // The first newline is the EOL still owed to the "#import" of the previous input. It uses up
    // the mode, so the newline after q gives no token.
    EXPECT_EQ(scan("p\nq\n").tokens, "ID:p EOL ID:q");
    // ...and a new input starts at the start of a line.
    EXPECT_EQ(scan("p").tokens, "ID:p");
    // The previous input ended without a newline, yet the keyword is accepted here as the first
    // token of a line.
    EXPECT_EQ(scan("  #export\n").tokens, "EXPORT EOL");
    // Nothing in this test zeroes the counter between the scans, so this covers all of them.
    EXPECT_EQ(parser_errors, 0);
}

// With the internal flag set, a name may begin with a dollar, and one capital letter may be
// followed directly by a dollar, as in A$b$. After a longer or lower-case name the dollar starts a
// new token: "AB$" is AB and then $. Without the flag such a name is refused as a whole, so "A$b"
// is one LEXERROR and not three tokens.
TEST_F(Scanner, DollarNamesOnlyInGeneratedText) {
    ParserStateInternal = true;
    run({
        {"dollar names", "$ $a_1 A$b$ AB$ x$ $$", "ID:$ ID:$a_1 ID:A$b$ ID:AB ID:$ ID:x ID:$ ID:$$", 0, "", 0},
    });
    ParserStateInternal = false;
    run({
        {"refused in user input", "$x A$b", "LEXERROR LEXERROR", 2,
         "line 1: identifier starts with '$'.\nline 1: identifier starts with '$'.\n", 0},
        {"identifier before the dollar", "AB$", "ID:AB LEXERROR", 1, "line 1: identifier starts with '$'.\n", 0},
    });
}

// The prefix of a message depends on three settings: verbosity 0 omits the program name, an empty
// file name drops out together with its separator, and an internal invocation shows neither file
// nor line.
TEST_F(Scanner, MessagesCarryTheirPosition) {
    struct Form {
        bool internal;
        int verbosity;
        const char *file;
        const char *expected;
    };
    // Kept for the end of the test. The checks in the loop are non-fatal EXPECTs, so a failing
    // form does not skip the line that puts the name back.
    std::string who = WhoAmI;
    WhoAmI = "zeko";
    for (const Form &f : std::vector<Form>{
             {false, 0, "in.dl", "in.dl: line 7: syntax error (&).\n"},
             {false, 0, "", "line 7: syntax error (&).\n"},
             {false, 1, "in.dl", "zeko (in.dl: line 7): syntax error (&).\n"},
             {false, 1, "", "zeko (line 7): syntax error (&).\n"},
             {true, 1, "in.dl", "Internal parser invocation: syntax error (&).\n"},
         }) {
        SCOPED_TRACE(f.expected);
        ParserStateInternal = f.internal;
        OptionVerbosity = f.verbosity;
        parser_file = f.file;
        // Differs from the usual start at 1, so the 7 in the message can only come from this
        // variable.
        parser_line = 7;
        parser_errors = 0;
        Scan s = scan("&");
        EXPECT_EQ(s.err, f.expected);
        EXPECT_EQ(s.errors, 1);
    }
    WhoAmI = who;
}

}  // namespace
