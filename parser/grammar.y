%{
// Grammar of the rule language. Every statement is carried out as soon as it
// is complete; there is no syntax tree.
#include <cstring>
#include <string>
#include <vector>

#include "parser/construct.h"
#include "parser/parser_state.h"
%}

%code requires {
#include "core/rules.h"
#include "parser/construct_types.h"
}

%union {
    char *str;
    TERM *term;
    std::vector<TERM> *terms;
    ATOM *atom;
    LITERAL *lit;
    DISJUNCTION *head;
    CONJUNCTION *body;
    std::vector<RULE> *rules;
    WEIGHTSPEC *wspec;
    AGGREGATEPRED *aggr;
    std::vector<unsigned> *parents;
    const char *op;
    int num;
}

%token <str> ID NUMBER
%token LEXERROR EOL DISJ ARROW WARROW EQ NEQ LE GE NOT
%token BI_INT BI_PREC BI_SUCC BI_MOD
%token AGG_ANY AGG_AVG AGG_COUNT AGG_MAX AGG_MIN AGG_SUM AGG_TIMES
%token MAXINT CONST IMPORT EXPORT EXPORTQR

%type <str> name object_name number type_spec type_list delete_spec
%type <term> term simple number_term maxint_term function_term maxint_def wc_weight wc_level weight_number
%type <terms> terms args1 args2 args3
%type <atom> atom plain_atom
%type <lit> literal builtin aggregate_literal
%type <head> head
%type <body> body
%type <rules> rule
%type <wspec> weight_spec
%type <aggr> aggregate
%type <parents> parent_spec parent_list
%type <op> cmp_op arith_op
%type <num> agg_fn

%destructor { delete[] $$; } <str>
%destructor { delete $$; } <term> <terms> <atom> <lit> <head> <body> <rules> <wspec> <aggr> <parents>

%%

program
    : %empty
    | program statement
    | error                         { ++parser_errors; }
    ;

statement
    : odbc_stmt EOL
    | object_def
    | item
    | query
    | const_def
    | maxint_def '.'                { defineMaxint($1); }
    ;

object_def
    : object_name parent_spec       { beginObject($1, $2); $1 = nullptr; $2 = nullptr; }
      '{' item_list '}'             { endObject(); }
    ;

parent_spec
    : %empty                        { $$ = nullptr; }
    | ':' parent_list               { $$ = $2; }
    ;

parent_list
    : object_name                   { $$ = new std::vector<unsigned>; appendParent($$, $1); }
    | parent_list ',' object_name   { appendParent($1, $3); $$ = $1; }
    ;

object_name
    : name
    ;

item_list
    : %empty
    | item_list item
    ;

item
    : rule '.'                      { placeRules($1, false); }
    | rule '!'                      { placeRules($1, true); }
    | constraint
    | weak_constraint
    ;

rule
    : head                          { $$ = makeRule($1, nullptr); }
    | head ARROW                    { $$ = makeRule($1, nullptr); }
    | head ARROW body               { $$ = makeRule($1, $3); }
    | name '(' term '.' '.' term ')'      { $$ = handleRangeFact(false, $1, $3, $6); }
    | '~' name '(' term '.' '.' term ')'  { $$ = handleRangeFact(true, $2, $4, $7); }
    | '-' name '(' term '.' '.' term ')'  { $$ = handleRangeFact(true, $2, $4, $7); }
    ;

constraint
    : ARROW body '.'                { addConstraint($2); }
    ;

weak_constraint
    : WARROW body '.' weight_spec   { addWeakConstraint($2, $4); }
    ;

weight_spec
    : %empty                        { $$ = weightSpec(1, nullptr, nullptr); }
    | '[' ':' wc_level ']'          { $$ = weightSpec(2, nullptr, $3); }
    | '[' wc_weight ':' ']'         { $$ = weightSpec(3, $2, nullptr); }
    | '[' wc_weight ':' wc_level ']' { $$ = weightSpec(4, $2, $4); }
    ;

wc_weight
    : name                          { $$ = weightName($1); }
    | weight_number
    ;

wc_level
    : name                          { $$ = weightName($1); }
    | number                        { $$ = levelNumber($1); }
    ;

weight_number
    : number                        { $$ = weightNumber($1, nullptr); }
    | number '.' NUMBER             { $$ = weightNumber($1, $3); }
    ;

number
    : NUMBER
    ;

query
    : body '?'                      { setQuery($1); }
    ;

head
    : atom                          { $$ = new DISJUNCTION; $$->add(std::move(*$1)); delete $1; }
    | head head_or atom             { $1->add(std::move(*$3)); delete $3; $$ = $1; }
    ;

head_or
    : DISJ
    | '|'
    | ';'
    ;

body
    : literal                       { $$ = new CONJUNCTION; addBodyLiteral($$, $1); }
    | body ',' literal              { addBodyLiteral($1, $3); $$ = $1; }
    ;

literal
    : atom                          { $$ = new LITERAL(std::move(*$1), false); delete $1; }
    | NOT atom                      { $$ = new LITERAL(std::move(*$2), true); delete $2; }
    | builtin
    | aggregate_literal
    | NOT aggregate_literal         { $2->negative = true; $$ = $2; }
    ;

atom
    : plain_atom
    | name '(' terms ')'            { $$ = newAtom($1, $3); }
    | '~' name '(' terms ')'        { $$ = newNegativeATOM($2, $4); }
    | '-' name '(' terms ')'        { $$ = newNegativeATOM($2, $4); }
    ;

plain_atom
    : name                          { $$ = newAtom($1, nullptr); }
    | '~' name                      { $$ = newNegativeATOM($2, nullptr); }
    | '-' name                      { $$ = newNegativeATOM($2, nullptr); }
    ;

terms
    : term                          { $$ = new std::vector<TERM>; $$->reserve(4); $$->push_back(*$1); delete $1; }
    | terms ',' term                { $1->push_back(*$3); delete $3; $$ = $1; }
    ;

builtin
    : cmp_op args2                  { $$ = newBuiltinLiteral($1, $2); }
    | '=' args2                     { $$ = newBuiltinLiteral("==", $2); }
    | term cmp_op term              { $$ = newBuiltinLiteral($2, newTERMS($1, $3)); }
    | simple '=' term               { $$ = newBuiltinLiteral("==", newTERMS($1, $3)); }
    | BI_INT args1                  { $$ = newIntLiteral($2); }
    | BI_PREC args2                 { $$ = newBuiltinLiteral("#prec", $2); }
    | BI_SUCC args2                 { $$ = newBuiltinLiteral("#succ", $2); }
    | BI_MOD args3                  { $$ = newBuiltinLiteral("#mod", $2); }
    | arith_op args3                { $$ = newBuiltinLiteral($1, $2); }
    | simple '=' term arith_op term { $$ = newBuiltinLiteral($4, newTERMS($3, $5, $1)); }
    | maxint_def arith_op term      { $$ = newBuiltinLiteral($2, newTERMS($1, $3, maxintForBuiltin())); }
    ;

aggregate_literal
    : term '<' aggregate            { $$ = aggregateLiteral($1, false, $3, nullptr, true); }
    | term LE aggregate             { $$ = aggregateLiteral($1, true, $3, nullptr, true); }
    | simple '=' aggregate          { $$ = aggregateAssignment($1, $3); }
    | term GE aggregate             { $$ = aggregateLiteral(nullptr, true, $3, $1, true); }
    | term '>' aggregate            { $$ = aggregateLiteral(nullptr, true, $3, $1, false); }
    | aggregate '<' term            { $$ = aggregateLiteral(nullptr, true, $1, $3, false); }
    | aggregate LE term             { $$ = aggregateLiteral(nullptr, true, $1, $3, true); }
    | aggregate '=' term            { $$ = aggregateAssignment($3, $1); }
    | aggregate GE term             { $$ = aggregateLiteral($3, true, $1, nullptr, true); }
    | aggregate '>' term            { $$ = aggregateLiteral($3, false, $1, nullptr, true); }
    | term '<' aggregate '<' term   { $$ = aggregateLiteral($1, false, $3, $5, false); }
    | term '<' aggregate LE term    { $$ = aggregateLiteral($1, false, $3, $5, true); }
    | term LE aggregate '<' term    { $$ = aggregateLiteral($1, true, $3, $5, false); }
    | term LE aggregate LE term     { $$ = aggregateLiteral($1, true, $3, $5, true); }
    ;

aggregate
    : agg_fn '{' terms ':' body '}' { $$ = newAggregatePred($1, $3, $5); }
    ;

agg_fn
    : AGG_ANY                       { $$ = 0; }
    | AGG_AVG                       { $$ = 1; }
    | AGG_COUNT                     { $$ = 2; }
    | AGG_MAX                       { $$ = 3; }
    | AGG_MIN                       { $$ = 4; }
    | AGG_SUM                       { $$ = 5; }
    | AGG_TIMES                     { $$ = 6; }
    ;

cmp_op
    : EQ                            { $$ = "=="; }
    | NEQ                           { $$ = "!="; }
    | '<'                           { $$ = "<"; }
    | '>'                           { $$ = ">"; }
    | LE                            { $$ = "<="; }
    | GE                            { $$ = ">="; }
    ;

arith_op
    : '+'                           { $$ = "+"; }
    | '-'                           { $$ = "-"; }
    | '*'                           { $$ = "*"; }
    | '/'                           { $$ = "/"; }
    ;

args1
    : '(' term ')'                  { $$ = newTERMS($2); }
    ;

args2
    : '(' term ',' term ')'         { $$ = newTERMS($2, $4); }
    ;

args3
    : '(' term ',' term ',' term ')' { $$ = newTERMS($2, $4, $6); }
    ;

term
    : name                          { $$ = termFromName($1); }
    | number_term
    | '_'                           { $$ = anonymousTerm(); }
    | maxint_term
    | '~' term                      { $$ = negatedTerm($2); }
    | '-' term                      { $$ = negatedTerm($2); }
    | function_term
    ;

simple
    : name                          { $$ = termFromName($1); }
    | number_term
    | '_'                           { $$ = anonymousTerm(); }
    ;

name
    : ID
    | DISJ                          { $$ = new char[2]{'v', '\0'}; }
    ;

number_term
    : number                        { $$ = termFromNumber($1); }
    ;

maxint_term
    : MAXINT                        { $$ = maxintTerm(); }
    ;

function_term
    : name '(' terms ')'            { $$ = functionTerm($1, $3); }
    ;

maxint_def
    : MAXINT '=' term               { $$ = $3; }
    ;

const_def
    : CONST name '=' number '.'     { defineConstant($2, $4, false); }
    | CONST name '=' name '.'       { defineConstant($2, $4, true); }
    ;

odbc_stmt
    : IMPORT '(' ID ',' ID ',' ID ',' ID ',' ID type_spec ')' '.'
                                    { odbcImport($3, $5, $7, $9, $11, $12); }
    | EXPORT '(' ID ',' ID ',' ID ',' ID ',' ID delete_spec ')' '.'
                                    { odbcExportStatement($3, $5, $7, $11, $9, $12); }
    | EXPORTQR '(' ID ',' ID ',' ID ',' ID delete_spec ')' '.'
                                    { odbcExportStatement($3, $5, $7, $9, nullptr, $10); }
    ;

type_spec
    : %empty                        { $$ = nullptr; }
    | ',' ID ':' type_list          { $$ = typeSpec($2, $4); }
    ;

type_list
    : ID
    | type_list ',' ID              { $$ = joinTypes($1, $3); }
    ;

delete_spec
    : %empty                        { $$ = nullptr; }
    | ',' ID                        { $$ = $2; }
    ;

%%
