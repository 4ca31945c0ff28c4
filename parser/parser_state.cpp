/*
 * Keeps the error count, line and file name that the parsers share, and judges a parse of
 * generated text by whether that count grew.
 */
#include "parser/parser_state.h"

#include <iostream>

#include "core/options.h"

int parser_errors = 0;
int parser_line = 1;
std::string &parser_file = *new std::string;
bool ParserStateInternal = true;

void yyerror(const char *message) {
    std::cout.flush();
    if (ParserStateInternal) {
        std::cerr << "Internal parser invocation: " << message << ".\n";
        return;
    }
    if (OptionVerbosity) std::cerr << WhoAmI << " (";
    if (!parser_file.empty()) std::cerr << parser_file << ": ";
    std::cerr << "line " << parser_line;
    if (OptionVerbosity) std::cerr << ")";
    std::cerr << ": " << message << ".\n";
}

void parseError(const char *message) {
    yyerror(message);
    ++parser_errors;
}

bool parseStringStream(std::stringstream &text) {
    int before = parser_errors;
    scannerSetString(text.str());
    // Bison returns 2 when it runs out of memory; it reports that through yyerror, which leaves
    // the count alone, so it is counted here.
    if (yyparse() == 2) ++parser_errors;
    scannerRelease();
    text.str(std::string());
    text.clear();
    return parser_errors == before;
}
