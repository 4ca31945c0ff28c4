%{
// Grammar of the SQL front-end. Each SELECT specification becomes a rule as
// soon as it is complete.
#include "frontends/sql/sql_translate.h"
#include "parser/parser_state.h"
%}

%code requires {
#include <string>
#include <vector>
struct BinTree;
struct SelectList;
}

%define api.prefix {sqlyy}

%union {
    const char *str;
    int num;
    unsigned result;
    BinTree *tree;
    SelectList *list;
    std::vector<std::string> *names;
}

%token <str> IDENT
%token <num> COMP
%token INTNUM APPROXNUM DATALOG_SCHEMA
%token WITH RECURSIVE AS UNION EXCEPT ALL INTERSECT SELECT DISTINCT FROM TABLE WHERE
%token BETWEEN VALUES IN AND OR NOT UNLESS SUCH THAT EXISTS

%type <result> query_expr set_expr query_term query_primary select_spec
%type <tree> value_expr factor unary column_ref condition and_condition not_condition comparison operand opt_where
%type <list> select_list select_items
%type <names> ident_list opt_columns
%type <str> opt_alias opt_correlation
%type <num> opt_recursive

%%

sql_program
    : sql_statement ';'
    | sql_program sql_statement ';'
    ;

sql_statement
    : schema_decl
    | query_expr                        { sqlEndQueryStatement(); }
    ;

schema_decl
    : DATALOG_SCHEMA relation_decls
    ;

relation_decls
    : relation_decl
    | relation_decls ',' relation_decl
    ;

relation_decl
    : IDENT '(' ident_list ')'          { sqlDeclareRelation($1, $3); }
    ;

ident_list
    : IDENT                             { $$ = sqlNames(); $$->push_back($1); }
    | ident_list ',' IDENT              { $$ = $1; $$->push_back($3); }
    ;

query_expr
    : with_clause unless_part query_expr { sqlEndWithScope(); $$ = $3; }
    | set_expr
    ;

/* Left-nested, so that A UNION B EXCEPT C removes C from both. */
set_expr
    : query_term
    | set_expr UNION opt_all query_term { $$ = sqlUnion($1, $4); }
    | set_expr EXCEPT opt_all           { sqlBeginOperand(); }
      query_term                        { sqlCombine($1, true); $$ = $1; }
    ;

query_term
    : query_primary
    | query_term INTERSECT opt_all      { sqlBeginOperand(); }
      query_primary                     { sqlCombine($1, false); $$ = $1; }
    ;

opt_all
    : %empty
    | ALL                               { sqlWarnAll(); }
    ;

query_primary
    : select_spec
    | VALUES                            { sqlRefuse("VALUES"); }
      operand_list                      { $$ = 0; }
    | TABLE IDENT                       { $$ = sqlTable($2); }
    | '(' set_expr ')'                  { $$ = $2; }
    ;

operand_list
    : operand
    | operand_list ',' operand
    ;

with_clause
    : WITH opt_recursive                { sqlBeginWithScope($2); }
      with_items
    ;

opt_recursive
    : %empty                            { $$ = 0; }
    | RECURSIVE                         { $$ = 1; }
    ;

with_items
    : with_item
    | with_items ',' with_item
    ;

with_item
    : IDENT opt_columns AS '('          { sqlBeginWithItem($1, $2); }
      query_expr ')'                    { sqlEndWithItem(); }
    ;

opt_columns
    : %empty                            { $$ = nullptr; }
    | '(' ident_list ')'                { $$ = $2; }
    ;

select_spec
    : SELECT                            { sqlBeginSelect(); }
      opt_quantifier select_list FROM table_refs opt_where
                                        { $$ = sqlEndSelect($4, $7); }
    ;

opt_quantifier
    : %empty
    | ALL                               { sqlWarnAll(); }
    | DISTINCT
    ;

select_list
    : '*'                               { $$ = sqlStarList(); }
    | select_items
    ;

select_items
    : value_expr opt_alias              { $$ = sqlSelectList(); $$->items.push_back({$1, $2}); }
    | select_items ',' value_expr opt_alias
                                        { $$ = $1; $$->items.push_back({$3, $4}); }
    ;

opt_alias
    : %empty                            { $$ = nullptr; }
    | IDENT
    | AS IDENT                          { $$ = $2; }
    ;

value_expr
    : value_expr '+' factor             { $$ = sqlTree(OP_PLUS, $1, $3); }
    | value_expr '-' factor             { $$ = sqlTree(OP_MINUS, $1, $3); }
    | factor
    ;

factor
    : factor '*' unary                  { $$ = sqlTree(OP_TIMES, $1, $3); }
    | factor '/' unary                  { $$ = sqlTree(OP_DIVIDE, $1, $3); }
    | unary
    ;

unary
    : unsigned_number                   { $$ = sqlEmptyTree(); }
    | '+' unsigned_number               { $$ = sqlEmptyTree(); }
    | '-' unsigned_number               { $$ = sqlEmptyTree(); }
    | column_ref
    | '+' column_ref                    { $$ = $2; }
    | '-' column_ref                    { $$ = sqlTree(OP_NEGATE, $2, nullptr); }
    ;

table_refs
    : table_ref
    | table_refs ',' table_ref
    ;

table_ref
    : IDENT opt_correlation             { sqlFromRelation($1, $2); }
    | '('                               { sqlBeginSubquery(); }
      query_expr ')' opt_correlation    { sqlFromSubquery($3, $5); }
    | TABLE '('                         { sqlBeginSubquery(); }
      query_expr ')' opt_correlation    { sqlFromSubquery($4, $6); }
    ;

/* A column list after the correlation name is read and ignored. */
opt_correlation
    : %empty                            { $$ = nullptr; }
    | IDENT opt_columns                 { $$ = $1; }
    | AS IDENT opt_columns              { $$ = $2; }
    ;

opt_where
    : %empty                            { $$ = sqlEmptyTree(); }
    | WHERE condition                   { $$ = $2; }
    ;

condition
    : condition OR and_condition        { $$ = sqlTree(OP_OR, $1, $3); }
    | and_condition
    ;

and_condition
    : and_condition AND not_condition   { $$ = sqlTree(OP_AND, $1, $3); }
    | not_condition
    ;

not_condition
    : NOT comparison                    { $$ = sqlTree(OP_NOT, $2, nullptr); }
    | comparison
    ;

comparison
    : operand COMP operand              { $$ = sqlComparison($1, $2, $3); }
    ;

operand
    : unsigned_number                   { $$ = sqlLeaf(new SSC_Number); }
    | '+' unsigned_number               { $$ = sqlLeaf(new SSC_Number); }
    | '-' unsigned_number               { $$ = sqlLeaf(new SSC_Number); }
    | column_ref
    ;

column_ref
    : IDENT                             { $$ = sqlLeaf(new SSC_RelSpec("", $1)); }
    | IDENT '.' IDENT                   { $$ = sqlLeaf(new SSC_RelSpec($1, $3)); }
    ;

unsigned_number
    : INTNUM
    | APPROXNUM
    ;

unless_part
    : %empty
    | UNLESS                            { sqlRefuse("UNLESS"); }
      '(' EXISTS select_spec ')' unless_alternatives opt_such_that
    ;

unless_alternatives
    : %empty
    | unless_alternatives OR '(' EXISTS select_spec ')'
    ;

opt_such_that
    : %empty
    | SUCH THAT '(' opt_not EXISTS select_spec ')' such_that_rest
    ;

such_that_rest
    : %empty
    | such_that_rest AND '(' opt_not EXISTS select_spec ')'
    ;

opt_not
    : %empty
    | NOT
    ;

%%
