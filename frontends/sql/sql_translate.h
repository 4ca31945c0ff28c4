// Translation of SQL queries into rules: the statement tree, the state that
// lives while one SQL file is read, and what the grammar's actions call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Comparison codes of the COMP token.
enum SqlComparison { COMP_EQ = 0, COMP_NE, COMP_LT, COMP_GT, COMP_LE, COMP_GE };

// Operator codes of the statement tree.
enum SqlOperator {
    OP_EQ = 0,
    OP_OR = 6,
    OP_AND = 7,
    OP_NOT = 8,
    OP_PLUS = 9,
    OP_MINUS = 10,
    OP_TIMES = 11,
    OP_DIVIDE = 12,
    OP_NEGATE = 13
};

class SSC_Node {
public:
    enum NodeType : int { COLUMN = 0, OPERATOR = 1, NUMBER = 2 };
    explicit SSC_Node(NodeType t) : type(t) {}
    virtual void process() = 0;
    virtual ~SSC_Node() = default;
    const NodeType type;
};

// A column reference; the correlation is empty when not qualified.
class SSC_RelSpec : public SSC_Node {
public:
    SSC_RelSpec(std::string k, std::string a) : SSC_Node(COLUMN), correlation(std::move(k)), attribute(std::move(a)) {}
    void process() override;
    std::string correlation;
    std::string attribute;
};

class SSC_Operator : public SSC_Node {
public:
    explicit SSC_Operator(SqlOperator o) : SSC_Node(OPERATOR), op(o) {}
    void process() override;
    SqlOperator op;
};

// A number in a condition: kept only to reject it.
class SSC_Number : public SSC_Node {
public:
    SSC_Number() : SSC_Node(NUMBER) {}
    void process() override;
};

// A node without data is an empty tree.
struct BinTree {
    SSC_Node *data = nullptr;
    BinTree *left = nullptr;
    BinTree *right = nullptr;
};

struct SelectItem {
    BinTree *tree;
    const char *alias;  // null without AS name
};

struct SelectList {
    std::vector<SelectItem> items;
    void process();
};

// A variable number or a constant; the flag tells which.
struct Binding {
    bool isVariable = true;
    unsigned variable = 0;
    std::string constant;

    void setTo(const Binding &other);
    void unify(Binding &other);
};

// correlation -> attribute -> binding, both ordered by name.
class Bindings {
public:
    std::pair<bool, Binding *> lookup(const std::string &k, const std::string &a);
    void insert(const std::string &k, const std::string &a, const Binding &b);
    // Every binding of variable `variable` takes the value of `b`.
    void setTo(unsigned variable, const Binding &b);
    void clear() { map.clear(); }

    std::map<std::string, std::map<std::string, Binding>> map;
};

class ATOM;

// The head arguments of the SELECT being translated: bindings of the current
// SELECT, so that later unifications show in the head.
struct HeadArguments : std::vector<Binding *> {
    ATOM integrate(const std::string &headName) const;
};

// The rules that a query expression added with the current head, and its columns.
struct QueryResult {
    std::vector<size_t> rules;
    std::vector<std::string> columns;
};

// The translation state of one file: created empty, then released.
void sqlBeginFile();
void sqlEndFile();

// Called by the grammar's actions.
const char *sqlKeep(const char *text, size_t length);
std::vector<std::string> *sqlNames();
BinTree *sqlLeaf(SSC_Node *node);
BinTree *sqlTree(SqlOperator op, BinTree *left, BinTree *right);
BinTree *sqlEmptyTree();
BinTree *sqlComparison(BinTree *left, int comparison, BinTree *right);
SelectList *sqlSelectList();
SelectList *sqlStarList();
unsigned sqlResult();
QueryResult &sqlResultAt(unsigned index);

void sqlDeclareRelation(const char *name, std::vector<std::string> *attributes);
void sqlWarnAll();
void sqlRefuse(const char *construct);
void sqlBeginSelect();
unsigned sqlEndSelect(SelectList *list, BinTree *condition);
unsigned sqlTable(const char *written);
void sqlFromRelation(const char *relation, const char *correlation);
void sqlBeginSubquery();
void sqlFromSubquery(unsigned result, const char *correlation);
// A WITH clause opens a scope that its query expression closes.
void sqlBeginWithScope(bool recursive);
void sqlEndWithScope();
void sqlBeginWithItem(const char *name, std::vector<std::string> *columns);
void sqlEndWithItem();
// Before the right operand of EXCEPT or INTERSECT: its head is a fresh predicate.
void sqlBeginOperand();
// After it: the left operand's rules require (or, negated, forbid) the right one's row.
void sqlCombine(unsigned left, bool negated);
unsigned sqlUnion(unsigned left, unsigned right);
void sqlEndQueryStatement();

void sqlyyerror(const char *message);
int sqlyylex();
int sqlyyparse();
void sqlScannerSetFile(FILE *f);
int sqlyylex_destroy();
