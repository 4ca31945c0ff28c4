// The planning scanner on tokens that cross its refills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scanner_refills.h"
#include "frontends/plan/plan.h"
#include "plan_grammar.hpp"

int planyylex();

namespace {

// Adapter for refills::check: writes one token into out and returns false at the end of the input.
// runs() shortens repeated characters, so 100000 times "a" is compared as a{100000}.
bool planToken(std::string &out) {
    int kind = planyylex();
    if (kind == 0) return false;
    if (kind == PID || kind == PNUMBER) {
        out = (kind == PID ? "ID:" : "NUMBER:") + refills::runs(planyylval.str);
        // The scanner hands over the text with ownership, so it is freed once runs() has used it.
        delete[] planyylval.str;
    } else if (kind == PLEXERROR) {
        out = "ERR";
    } else {
        out = refills::plain(kind);
    }
    return true;
}

// Each long token has 100000 equal characters, so it cannot fit a small buffer in one piece. The
// last number of a row is the line reached: the first row starts at 1, passes one newline and ends
// at 2.
TEST(PlanScanner, TokensAcrossRefills) {
    const std::string a(100000, 'a');
    std::vector<refills::Case> cases = {
        {"identifier longer than the buffer", "f" + a + "\n&", "ID:fa{100000} ERR", "line 2: syntax error (&).\n", 2},
        {"comment longer than the buffer", "%" + a + "\r\nf &", "ID:f ERR", "line 2: syntax error (&).\n", 2},
        // The line feed inside the string is not counted.
        {"string over two lines", "\"" + a + "\n" + a + "\" &", "ID:\"a{100000}\na{100000}\" ERR",
         "line 1: syntax error (&).\n", 1},
        {"long numeral", std::string(100000, '7') + "\n", "ERR",
         "line 1: numeric constant " + std::string(100000, '7') + " is too long.\n", 2},
    };
    // Adds the cases for line ends that fall on a refill, described for this scanner by its error
    // character, tokens and message.
    std::vector<refills::Case> split = refills::splitLineEnds("&", "ID:ab ID:cd ERR", "syntax error (&)");
    cases.insert(cases.end(), split.begin(), split.end());
    refills::check(cases, planScannerSetFile, planToken);
    planScannerRelease();
}

}  // namespace
