// The scanner of hypotheses and observations on tokens that cross its refills.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../scanner_refills.h"
#include "diag_grammar.hpp"
#include "frontends/diag/diag.h"

int diagyylex();
void diagyyrestart(std::FILE *f);
int diagyylex_destroy();

namespace {

// Writes the next token as text for comparison and returns false at the end of input, which the
// scanner reports as kind 0.
bool diagToken(std::string &out) {
    int kind = diagyylex();
    if (kind == 0) return false;
    if (kind == ID) {
        out = "ID:" + refills::runs(diagyylval.str);
        // The scanner hands over the identifier's array, which is freed here once its text has
        // been copied.
        delete[] diagyylval.str;
    } else if (kind == NUMBER) {
        out = "NUMBER:" + std::to_string(diagyylval.num);
    } else if (kind == LEXERROR) {
        out = "ERR";
    } else {
        out = refills::plain(kind);
    }
    return true;
}

TEST(DiagScanner, TokensAcrossRefills) {
    const std::string a(100000, 'a');
    std::vector<refills::Case> cases = {
        {"identifier longer than the buffer", "h" + a + ".\n&", "ID:ha{100000} .", "line 2: syntax error (&).\n", 2},
        {"comment longer than the buffer", "%" + a + "\r\nh &", "ID:h", "line 2: syntax error (&).\n", 2},
        {"string longer than the buffer", "\"" + a + "\" &", "ID:\"a{100000}\"", "line 1: syntax error (&).\n", 1},
    };
    std::vector<refills::Case> split = refills::splitLineEnds("&", "ID:ab ID:cd", "syntax error (&)");
    cases.insert(cases.end(), split.begin(), split.end());
    int statementLine = diagStatementLine;  // every full stop sets it
    refills::check(cases, diagyyrestart, diagToken);
    // Frees the scanner's buffers after the last case.
    diagyylex_destroy();
    diagStatementLine = statementLine;
}

}  // namespace
