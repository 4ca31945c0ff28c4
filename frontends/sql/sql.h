// The SQL front-end as the driver sees it.
#pragma once

#include <cstdio>
#include <string>

class INTERPRET;

// The head predicate of the first query of the SQL file: the answer.
extern std::string SQL_Interesting_Predicate;

// Reads one SQL file: its queries become rules of the program store.
void sqlParseFile(FILE *f);

// Prints the certainly-true atoms of the answer predicate as rows.
void SQLCallback(const INTERPRET *interpretation);
