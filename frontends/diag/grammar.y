%{
// Grammar of hypotheses and observations files: one literal per statement,
// a hypothesis optionally with a weight.
#include <vector>

#include "frontends/diag/diag.h"
#include "parser/parser_state.h"

int diagyylex();
%}

%define api.prefix {diagyy}

%code requires {
#include "core/rules.h"
}

%union {
    char *str;
    unsigned num;
    TERM *term;
    std::vector<TERM> *terms;
    ATOM *atom;
    LITERAL *lit;
}

%token <str> ID
%token <num> NUMBER
%token NEG LEXERROR

%type <term> term
%type <terms> arguments
%type <atom> atom
%type <lit> literal

%destructor { delete[] $$; } <str>
%destructor { delete $$; } <term> <terms> <atom> <lit>

%%

file
    : %empty
    | file statement
    ;

statement
    : literal '.'                   { diagStatement($1, false, 0); }
    | literal '.' '[' NUMBER ']'    { diagStatement($1, true, $4); }
    ;

literal
    : atom                          { $$ = new LITERAL(std::move(*$1), false); delete $1; }
    | NEG atom                      { $$ = new LITERAL(std::move(*$2), true); delete $2; }
    ;

atom
    : ID                            { $$ = diagAtom($1, nullptr); }
    | ID '(' arguments ')'          { $$ = diagAtom($1, $3); }
    ;

arguments
    : term                          { $$ = new std::vector<TERM>; $$->push_back(*$1); delete $1; }
    | arguments ',' term            { $1->push_back(*$3); delete $3; $$ = $1; }
    ;

term
    : ID                            { $$ = diagStringTerm($1); }
    | NUMBER                        { $$ = diagIntegerTerm($1); }
    ;

%%
