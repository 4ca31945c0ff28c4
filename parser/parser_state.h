// State shared by the scanners and parsers of all input languages.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

extern int parser_errors;
extern int parser_line;
extern std::string &parser_file;
extern bool ParserStateInternal;

// The one error routine of every parser and scanner; it never counts.
void yyerror(const char *message);
// Reports an error and counts it.
void parseError(const char *message);
inline void parseError(const std::string &message) { parseError(message.c_str()); }

int yylex();
int yyparse();

void scannerSetFile(FILE *f);
void scannerSetString(const std::string &text);
void scannerRelease();

// Parses rule text that the program wrote itself; true when it had no errors.
bool parseStringStream(std::stringstream &text);
