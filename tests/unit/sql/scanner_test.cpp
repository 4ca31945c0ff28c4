// The SQL scanner on tokens that cross its refills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scanner_refills.h"
#include "frontends/sql/sql.h"
#include "frontends/sql/sql_translate.h"
#include "sql_grammar.hpp"

namespace {

bool sqlToken(std::string &out) {
    int kind = sqlyylex();
    if (kind == 0) return false;
    if (kind == IDENT)
        out = "ID:" + refills::runs(sqlyylval.str);
    else
        out = refills::plain(kind);
    return true;
}

TEST(SqlScanner, TokensAcrossRefills) {
    const std::string a(100000, 'a');
    std::vector<refills::Case> cases = {
        {"identifier longer than the buffer", "b" + a + "\n!", "ID:ba{100000}", "line 2: syntax error (!).\n", 2},
        {"comment longer than the buffer", "--" + a + "\r\nb !", "ID:b", "line 2: syntax error (!).\n", 2},
        // Without a line feed after it "--" is two minus signs.
        {"comment at the end of the file", "--" + a, "- - ID:a{100000}", "", 1},
        {"unterminated string longer than the buffer", "'" + a + "\n!",
         "", "line 1: Unterminated string.\nline 2: syntax error (!).\n", 2},
    };
    std::vector<refills::Case> split = refills::splitLineEnds("!", "ID:ab ID:cd", "syntax error (!)");
    cases.insert(cases.end(), split.begin(), split.end());
    // Identifiers are kept by the file's translation state, which also names the answer predicate.
    std::string answer = SQL_Interesting_Predicate;
    sqlBeginFile();
    refills::check(cases, sqlScannerSetFile, sqlToken);
    sqlyylex_destroy();
    sqlEndFile();
    SQL_Interesting_Predicate = answer;
}

}  // namespace
