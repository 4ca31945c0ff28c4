%{
// Grammar of the planning language. Declarations and statements are stored
// as soon as they are complete; translation waits for the end of all input.
#include <cstring>
#include <string>

#include "frontends/plan/plan.h"
#include "frontends/plan/plan_actions.h"
#include "parser/parser_state.h"

int planyylex();
%}

%define api.prefix {planyy}

%code requires {
#include "frontends/plan/plan.h"
struct KCONDITIONS {
    KLITERALS *ifPart;
    KLITERALS *afterPart;
};
}

%union {
    char *str;
    KATOM *atom;
    KLITERAL *lit;
    KLITERALS *lits;
    std::string *text;
    KPARAMS *params;
    KCONDITIONS conds;
}

%token <str> PID PNUMBER
%token PLEXERROR
%token PACTIONS PFLUENTS PINITIALLY PALWAYS PGOAL
%token PCAUSED PIF PAFTER PNONEXECUTABLE PEXECUTABLE PFORBIDDEN PINERTIAL PDEFAULT PTOTAL
%token PNOCONCURRENCY PSECUREPLAN PREQUIRES PCOSTS PWHERE PTIME PFALSE PNOT PNEG
%token PNEQ PEQ PLE PGE PMAXINT PINT PSUCC

%type <str> planTerm planCostValue
%type <atom> atom
%type <lit> planLiteral planBuiltin
%type <lits> planLiteralList requiresOpt whereOpt
%type <params> terms
%type <text> costSpec
%type <conds> planConditions

%destructor { delete[] $$; } <str>
%destructor { delete $$; } <atom> <lit> <lits> <text> <params>
%destructor { delete $$.ifPart; delete $$.afterPart; } <conds>

%%

planProgram
    : planSections
    | error                         { ++parser_errors; }
    ;

planSections
    : %empty
    | planSections planSection
    ;

planSection
    : planDeclarationSection
    | planStatementSection
    ;

planDeclarationSection
    : PACTIONS                      { declType = 0; }
      ':' planDeclarations
    | PFLUENTS                      { declType = 1; }
      ':' planDeclarations
    ;

planDeclarations
    : planDeclaration
    | planDeclarations planDeclaration
    ;

planDeclaration
    : atom requiresOpt '.'          { processDecl($1, $2, nullptr, nullptr); }
    | atom requiresOpt PCOSTS costSpec
                                    { timeAllowed = true; }
      whereOpt '.'                  { timeAllowed = false; processDecl($1, $2, $4, $6); }
    ;

requiresOpt
    : %empty                        { $$ = nullptr; }
    | PREQUIRES planLiteralList     { $$ = $2; }
    ;

whereOpt
    : %empty                        { $$ = nullptr; }
    | PWHERE planLiteralList        { $$ = $2; }
    ;

costSpec
    : planCostValue                 { $$ = costText($1, nullptr); }
    | planCostValue ':' planCostValue { $$ = costText($1, $3); }
    ;

planCostValue
    : PTIME                         { $$ = copyString("T$1"); }
    | PNUMBER                       { $$ = numberText($1); }
    | PMAXINT                       { $$ = maxintText(); }
    | PID                           { $$ = costName($1); }
    ;

planStatementSection
    : PINITIALLY ':'                { init = true; }
      planStatements
    | PALWAYS ':'                   { init = false; }
      planStatements
    | PGOAL ':' planQuery
    ;

planStatements
    : planStatement '.'
    | planStatements planStatement '.'
    ;

planStatement
    : PCAUSED atom planConditions   { stmtCaused($2, $3); }
    | PCAUSED PFALSE planConditions { stmtCaused(nullptr, $3); }
    | atom                          { stmtFact($1); }
    | PNONEXECUTABLE planLiteralList planConditions { stmtNonexecutable($2, $3); }
    | PFORBIDDEN planLiteralList    { stmtForbidden($2, nullptr); }
    | PFORBIDDEN planLiteralList PAFTER planLiteralList { stmtForbidden($2, $4); }
    | PEXECUTABLE atom planConditions { stmtExecutable($2, $3); }
    | PINERTIAL planLiteralList planConditions { stmtInertial($2, $3); }
    | PTOTAL atom planConditions    { stmtTotal($2, $3); }
    | PDEFAULT planLiteralList      { stmtDefault($2); }
    | PNOCONCURRENCY                { stmtNoConcurrency(); }
    | PSECUREPLAN                   { stmtSecurePlan(); }
    ;

planConditions
    : %empty                        { $$.ifPart = nullptr; $$.afterPart = nullptr; }
    | PIF planLiteralList           { $$.ifPart = $2; $$.afterPart = nullptr; }
    | PAFTER planLiteralList        { $$.ifPart = nullptr; $$.afterPart = $2; }
    | PIF planLiteralList PAFTER planLiteralList { $$.ifPart = $2; $$.afterPart = $4; }
    ;

planLiteralList
    : %empty                        { $$ = new KLITERALS; }
    | planLiteral                   { $$ = new KLITERALS; $$->push_back(std::move(*$1)); delete $1; }
    | planLiteralList ',' planLiteral { $1->push_back(std::move(*$3)); delete $3; $$ = $1; }
    ;

planLiteral
    : atom                          { $$ = new KLITERAL{false, std::move(*$1)}; delete $1; }
    | PNOT atom                     { $$ = nafLiteral($2); }
    | planBuiltin
    ;

planQuery
    : planLiteralList '?' '(' PNUMBER ')' { processGoal($1, queryLength($4)); }
    | planLiteralList '?'           { processGoal($1, -1); }
    ;

atom
    : PID                           { $$ = newKATOM($1, false, nullptr); }
    | PNEG PID                      { $$ = newKATOM($2, true, nullptr); }
    | PID '(' terms ')'             { $$ = newKATOM($1, false, $3); }
    | PNEG PID '(' terms ')'        { $$ = newKATOM($2, true, $4); }
    ;

terms
    : planTerm                      { $$ = new KPARAMS; pushTerm($$, $1); }
    | terms ',' planTerm            { pushTerm($1, $3); $$ = $1; }
    ;

planBuiltin
    : PINT '(' planTerm ')'         { $$ = builtin("#int", $3, nullptr, nullptr); }
    | PSUCC '(' planTerm ',' planTerm ')' { $$ = builtin("#succ", $3, $5, nullptr); }
    | PEQ '(' planTerm ',' planTerm ')'  { $$ = builtin("==", $3, $5, nullptr); }
    | PNEQ '(' planTerm ',' planTerm ')' { $$ = builtin("!=", $3, $5, nullptr); }
    | '<' '(' planTerm ',' planTerm ')'  { $$ = builtin("<", $3, $5, nullptr); }
    | '>' '(' planTerm ',' planTerm ')'  { $$ = builtin(">", $3, $5, nullptr); }
    | PLE '(' planTerm ',' planTerm ')'  { $$ = builtin("<=", $3, $5, nullptr); }
    | PGE '(' planTerm ',' planTerm ')'  { $$ = builtin(">=", $3, $5, nullptr); }
    | planTerm PEQ planTerm         { $$ = builtin("==", $1, $3, nullptr); }
    | planTerm PNEQ planTerm        { $$ = builtin("!=", $1, $3, nullptr); }
    | planTerm '<' planTerm         { $$ = builtin("<", $1, $3, nullptr); }
    | planTerm '>' planTerm         { $$ = builtin(">", $1, $3, nullptr); }
    | planTerm PLE planTerm         { $$ = builtin("<=", $1, $3, nullptr); }
    | planTerm PGE planTerm         { $$ = builtin(">=", $1, $3, nullptr); }
    | '+' '(' planTerm ',' planTerm ',' planTerm ')' { $$ = builtin("+", $3, $5, $7); }
    | '*' '(' planTerm ',' planTerm ',' planTerm ')' { $$ = builtin("*", $3, $5, $7); }
    | planTerm '=' planTerm '+' planTerm { $$ = builtin("+", $3, $5, $1); }
    | planTerm '=' planTerm '*' planTerm { $$ = builtin("*", $3, $5, $1); }
    ;

planTerm
    : PID
    | PNUMBER                       { $$ = numberText($1); }
    | PMAXINT                       { $$ = maxintText(); }
    | '_'                           { $$ = copyString("_"); }
    | PTIME                         { $$ = timeTerm(); }
    ;

%%
