/*
 * Turns the statements of one SQL file into Datalog rules appended to IDB. Grammar actions first
 * store texts, operand trees and select lists in the one SqlState; nothing in them is resolved
 * until sqlEndSelect, when the FROM items are known. There the select list becomes pointers to
 * column bindings, the equalities of the condition unify those bindings, and the result is written
 * out as one rule. The last entry of querynames names the predicate being defined, so subqueries,
 * WITH items and right-hand operands push a name of their own before their rules are built and pop
 * it afterwards. The actions need the state that sqlBeginFile creates and sqlEndFile deletes.
 */
#include "frontends/sql/sql_translate.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <iostream>
#include <memory>

#include "core/exit.h"
#include "core/program.h"
#include "core/rules.h"
#include "frontends/sql/sql.h"
#include "parser/construct.h"
#include "parser/parser_state.h"

std::string SQL_Interesting_Predicate;

namespace {

constexpr unsigned MAX_VARIABLES = 60;
const char *const HEAD_PREFIX = "sql2qm__intern";
const char *const AUX_PREFIX = "sql2qm__aux";

// Exit statuses of query errors.
enum SqlStatus {
    ST_UNDEFINED = 1,
    ST_NOT_ACTIVE = 2,
    ST_ALWAYS_FALSE = 3,
    ST_UNSUPPORTED = 4,
    ST_INTERNAL = 5,
    ST_BOOLEAN_AS_SCALAR = 6,
    ST_SCALAR_AS_BOOLEAN = 7,
    ST_DUPLICATE_CORRELATION = 8,
    ST_NO_CORRELATION = 9
};

// Hands out numbered names: with the prefix "sql2qm__aux" the first calls of get() give
// sql2qm__aux0 and sql2qm__aux1. Variables use only the counter, as their number.
struct NameSpace {
    std::string prefix;
    unsigned counter = 0;
    std::string get() { return prefix + std::to_string(counter++); }
};

// One FROM item: the predicate it reads and the relation name as written
// (the two differ for WITH names, which have predicates of their own).
struct FromItem {
    std::string relation;
    std::string written;
};

// The FROM items of one SELECT specification; subqueries nest.
struct SelectFrame {
    std::map<std::string, FromItem> correlations;
    // The reverse direction, relation to correlation. It is a multimap because FROM r a, r b gives
    // one relation two correlations.
    std::multimap<std::string, std::string> correlations_reverse;
    std::vector<std::string> subqueryRelations;  // forgotten when the SELECT ends
};

// The WITH items of one query expression: written name -> predicate, in
// the order defined.
struct WithScope {
    std::vector<std::pair<std::string, std::string>> items;
    bool recursive = false;
    bool defining = false;      // the last item's query is being read
    bool selfReported = false;  // that query has named its own item
};

// Everything that lives while one file is read.
struct SqlState {
    std::map<std::string, std::vector<std::string>> sql_schemata;
    // Innermost scope last; resolveRelation searches from the back.
    std::vector<WithScope> withScopes;
    std::map<std::string, std::string> withNames;  // predicate of a WITH item -> its written name
    std::vector<std::string> querynames;
    // Attribute name to each relation that has it. A relation whose columns share a name is
    // entered once per such column, which makes an unqualified reference to that name ambiguous.
    std::multimap<std::string, std::string> attribute_affiliations;
    std::vector<SelectFrame> frames;
    // Bindings of the SELECT being finished, by correlation and attribute. One set serves nested
    // SELECTs because it is filled and cleared within sqlEndSelect, and an inner SELECT ends
    // before its outer one does.
    Bindings current_bindings;
    NameSpace predicate_names{HEAD_PREFIX};
    NameSpace variable_names{"X"};
    // Shared by subqueries, WITH items and operands and not reset within a file, so that no two of
    // them define the same predicate.
    NameSpace auxiliary_names{AUX_PREFIX};
    HeadArguments head_arguments;

    // The grammar actions keep raw pointers into these containers while more elements are added.
    // Growing a deque at its end leaves references to its elements valid; a vector would move
    // them. The nodes may sit in a vector because only their owning pointers move.
    std::deque<std::string> texts;
    std::deque<std::vector<std::string>> nameLists;
    std::deque<BinTree> trees;
    std::vector<std::unique_ptr<SSC_Node>> nodes;
    std::deque<SelectList> lists;
    std::deque<QueryResult> results;
};

// Null except between sqlBeginFile and sqlEndFile. The actions and the binding methods use it
// without passing it around.
SqlState *state = nullptr;

// The innermost SELECT. Column references are looked up in this frame alone, so a subquery does
// not see the correlations of the query around it.
SelectFrame &frame() {
    assert(state && !state->frames.empty());
    return state->frames.back();
}

[[noreturn]] void sqlExit(int status) {
    std::cerr.flush();
    SafeExit(status);
}

// Flushes standard output first, so that a message appears after the output that preceded it when
// both streams go to the same place.
std::ostream &errorStream() {
    std::cout.flush();
    return std::cerr;
}

void SQLParseError() { errorStream() << "In statement ending at line " << parser_line << ":\n"; }

// "In statement ending at line N:" and one message line, then the exit.
[[noreturn]] void statementError(const char *message, SqlStatus status) {
    SQLParseError();
    std::cerr << message << '\n';
    sqlExit(status);
}

[[noreturn]] void undefinedAttribute(const std::string &name) {
    errorStream() << "Error: reference to undefined attribute '" << name << "'\n";
    sqlExit(ST_UNDEFINED);
}

// Sorted, so that the correlation chosen and the order of the messages do not depend on the order
// in the FROM clause.
std::vector<std::string> correlationsOf(const std::string &relation) {
    std::vector<std::string> out;
    auto range = frame().correlations_reverse.equal_range(relation);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    std::sort(out.begin(), out.end());
    return out;
}

// The relation's name as the query wrote it.
const std::string &shownName(const std::string &relation) {
    auto it = state->withNames.find(relation);
    return it == state->withNames.end() ? relation : it->second;
}

// Writes straight to std::cerr; callers have started the message through errorStream or
// SQLParseError.
void printRelation(const std::string &relation, const char *label, const std::vector<std::string> &correlations) {
    std::cerr << "       Relation:\n         " << shownName(relation) << '\n' << label << '\n';
    for (const std::string &k : correlations) std::cerr << "         " << k << '\n';
}

void candidatesHeader(const std::string &a) {
    SQLParseError();
    std::cerr << "Error: Attribute '" << a << "' is ambiguous.\n"
              << "       You'd better qualifiy it.\n"
              << "       Candidate relations/correlations are:\n";
}

// Goes through the relations that have the attribute and skips those without a correlation in the
// current frame. With r(x) and s(x) declared, x resolves to r under FROM r, but FROM r, s makes it
// ambiguous. The loop does not stop at the first conflict, so the message can list all candidates
// before the exit.
std::string infer_correlation_from_attribute(const std::string &a) {
    auto range = state->attribute_affiliations.equal_range(a);
    if (range.first == range.second) undefinedAttribute(a);
    const std::string *first = nullptr;
    std::string result;
    bool several = false, others = false;
    for (auto it = range.first; it != range.second; ++it) {
        const std::string &relation = it->second;
        std::vector<std::string> ks = correlationsOf(relation);
        if (ks.empty()) continue;
        if (!first) {
            first = &relation;
            result = ks.front();
            // One relation under several correlations is already ambiguous. The loop still goes
            // on, to add other relations with the same attribute to the message.
            if (ks.size() > 1) {
                several = true;
                SQLParseError();
                std::cerr << "Error: Attribute '" << a << "' is ambiguous.\n"
                          << "       There are several Correlation names for a matching relation\n"
                          << "       You'll have to qualify the attribute.\n";
                printRelation(relation, "       Correlations:", ks);
            }
            continue;
        }
        // The first relation is printed only now, since it becomes one candidate of several only
        // when a second one turns up.
        if (!others) {
            others = true;
            if (several)
                std::cerr << "       There are even other relations having the same attribute:\n";
            else
                candidatesHeader(a);
            printRelation(*first, "       Correlation(s):", {result});
        }
        printRelation(relation, "       Correlation(s):", ks);
    }
    // Tested before `others`, so this status wins when both kinds of ambiguity occur.
    if (several) sqlExit(ST_UNDEFINED);
    if (others) sqlExit(ST_NOT_ACTIVE);
    if (!first) {
        errorStream() << "At line " << parser_line << ":\n"
                      << "Error: Attribute '" << a << "' doesn't occur in any active relation\n";
        sqlExit(ST_NOT_ACTIVE);
    }
    return result;
}

// How many columns carry the name: 0 means undefined, 1 is a usable reference, and more than 1 is
// ambiguous.
size_t carriers(const std::vector<std::string> &columns, const std::string &a) {
    return size_t(std::count(columns.begin(), columns.end(), a));
}

// The correlation of a column, checked against the FROM clause and the
// relation's schema.
std::string correlationOf(const SSC_RelSpec &column) {
    if (column.correlation.empty()) return infer_correlation_from_attribute(column.attribute);
    auto it = frame().correlations.find(column.correlation);
    if (it == frame().correlations.end()) {
        errorStream() << "At line " << parser_line << ":\n"
                      << "Error: Correlation " << column.correlation << " doesn't exist in the current context.\n";
        sqlExit(ST_NO_CORRELATION);
    }
    const std::string &relation = it->second.relation;
    auto schema = state->sql_schemata.find(relation);
    size_t n = schema == state->sql_schemata.end() ? 0 : carriers(schema->second, column.attribute);
    if (n == 0) undefinedAttribute(column.correlation + "." + column.attribute);
    if (n > 1) {
        // A subquery's columns may share a name: the name then picks none of them.
        candidatesHeader(column.attribute);
        // One entry per matching column, just as an unqualified reference meets one affiliation
        // per column.
        for (size_t i = 0; i < n; ++i) printRelation(relation, "       Correlation(s):", {column.correlation});
        sqlExit(ST_NOT_ACTIVE);
    }
    return column.correlation;
}

Binding newVariable() {
    Binding b;
    b.variable = state->variable_names.counter++;
    return b;
}

// The binding of a column, made a fresh variable when it has none.
Binding *bindingOf(const SSC_RelSpec &column) {
    std::string k = correlationOf(column);
    auto [found, binding] = state->current_bindings.lookup(k, column.attribute);
    if (found) return binding;
    state->current_bindings.insert(k, column.attribute, newVariable());
    // Looked up again because callers need the address of the element in the map, not of the
    // temporary that was inserted.
    auto [again, inserted] = state->current_bindings.lookup(k, column.attribute);
    if (!again) {
        SQLParseError();
        std::cerr << "Internal Error: A Binding just registered for a scalar value wasn't found again.\n";
        sqlExit(ST_INTERNAL);
    }
    return inserted;
}

[[noreturn]] void undefinedNodeType() {
    SQLParseError();
    std::cerr << "Internal Error: Undefined SSC_Tree Nodetype";
    sqlExit(ST_INTERNAL);
}

// The pointer returned leads into current_bindings, so unifying through it changes the rule that
// is built later.
Binding *scalar_in_conditions_proc(const BinTree *t) {
    const SSC_Node *node = t->data;
    if (!node) InternalError("SQL condition operand");
    switch (node->type) {
    case SSC_Node::OPERATOR: {
        SqlOperator op = static_cast<const SSC_Operator *>(node)->op;
        if (op == OP_EQ || op == OP_AND)
            statementError("Error: Boolean operator encountered where scalar was expected.", ST_BOOLEAN_AS_SCALAR);
        statementError("Error: Operators other than = and AND are not supported yet.", ST_UNSUPPORTED);
    }
    case SSC_Node::COLUMN: return bindingOf(*static_cast<const SSC_RelSpec *>(node));
    case SSC_Node::NUMBER:
        statementError("Error: Constants in conditions are not supported yet.", ST_UNSUPPORTED);
    }
    undefinedNodeType();
}

// Equalities under AND become shared bindings; a dropped comparison is an empty child.
void conditions_proc1(const BinTree *root) {
    // An explicit stack replaces recursion, so a long chain of ANDs does not deepen the call
    // stack.
    std::vector<const BinTree *> pending{root};
    while (!pending.empty()) {
        const BinTree *t = pending.back();
        pending.pop_back();
        if (!t || !t->data) continue;
        switch (t->data->type) {
        case SSC_Node::COLUMN:
        case SSC_Node::NUMBER:
            statementError("Error: Scalar value encountered where boolean was expected.", ST_SCALAR_AS_BOOLEAN);
        case SSC_Node::OPERATOR: break;
        default: undefinedNodeType();
        }
        SqlOperator op = static_cast<const SSC_Operator *>(t->data)->op;
        if (op == OP_AND) {
            // Right goes first, so that the left side is popped first and conditions are handled
            // in the order written. That order decides the variable numbers and which error is
            // reported.
            pending.push_back(t->right);
            pending.push_back(t->left);
        } else if (op == OP_EQ) {
            Binding *left = scalar_in_conditions_proc(t->left);
            // This may insert a new binding while `left` is held; inserting into a std::map leaves
            // pointers to its other elements valid.
            Binding *right = scalar_in_conditions_proc(t->right);
            left->unify(*right);
        } else {
            statementError("Error: Operators other than = and ANDare not supported yet.", ST_UNSUPPORTED);
        }
    }
}

// The condition may be null or an empty tree; then no bindings are unified.
void conditions_proc(const BinTree *condition) {
    if (condition && condition->data) conditions_proc1(condition);
}

TERM termOf(const Binding &b) { return b.isVariable ? TERM::variable(b.variable) : TERM(b.constant); }

// A head atom of `name`; its predicate becomes rule-defined.
ATOM headAtom(const std::string &name, const std::vector<TERM> &args) {
    ATOM a(name, args.data(), unsigned(args.size()), PREDICATE_NAMES::PT_UNDEF);
    makePredicateIDB(a.getIndex());
    return a;
}

// The counter is one past the highest number issued, so numbers 0 to 59 pass and a counter of 61
// is refused. Variables that unification has since replaced count too.
void checkVariables() {
    if (state->variable_names.counter > MAX_VARIABLES)
        statementError("Error: Query needs more than 60 variables.", ST_UNSUPPORTED);
}

// Takes over head and body and returns the rule's position in IDB. QueryResult keeps positions and
// not pointers, because push_back may move the rules; IDB must not be reordered or shortened while
// results are in use.
size_t appendRule(ATOM &&head, CONJUNCTION &&body) {
    RULE rule;
    rule.head = new DISJUNCTION;
    rule.head->add(std::move(head));
    rule.body = new CONJUNCTION(std::move(body));
    IDB.push_back(std::move(rule));
    return IDB.size() - 1;
}

// The body atom of correlation k: its relation's attributes in schema order,
// a fresh variable for each attribute without a binding.
struct Correlations {
    static void integrate_correlation(const std::string &k, const std::map<std::string, Binding> &attributes,
                                      CONJUNCTION &body) {
        static const std::vector<std::string> none;
        auto item = frame().correlations.find(k);
        assert(item != frame().correlations.end());
        const std::string &relation = item->second.relation;
        auto schema = state->sql_schemata.find(relation);
        const std::vector<std::string> &columns = schema == state->sql_schemata.end() ? none : schema->second;
        std::vector<TERM> args;
        for (const std::string &a : columns) {
            auto it = attributes.find(a);
            // A name that several columns carry cannot be referenced: each of them is a position of its own.
            bool shared = carriers(columns, a) > 1;
            // correlationOf exits on a name that several columns carry, so no binding can have
            // been made for one.
            assert(!shared || it == attributes.end());
            args.push_back(it != attributes.end() && !shared ? termOf(it->second)
                                                             : TERM::variable(state->variable_names.counter++));
        }
        body.add(LITERAL(ATOM(relation, args.data(), unsigned(args.size()), PREDICATE_NAMES::PT_UNDEF), false));
    }
};

bool occursIn(const CONJUNCTION &body, const TERM &t) {
    for (const LITERAL &l : body)
        if (std::find(l.atom.begin(), l.atom.end(), t) != l.atom.end()) return true;
    return false;
}

// Builds the rule from the bindings as unification left them. For SELECT a.x FROM a, b WHERE a.x =
// b.y with a(x, z) and b(y), x and y get variables 0 and 1, unification makes both 1, and z gets
// the fresh variable 2. The rule is head(X1) :- a(X1, X2), b(X1).
size_t integrate_rules(const std::string &headName) {
    CONJUNCTION body;
    for (const auto &[k, attributes] : state->current_bindings.map) Correlations::integrate_correlation(k, attributes, body);
    // Must follow the loop, which issues fresh variables for unbound columns.
    checkVariables();
    ATOM head = state->head_arguments.integrate(headName);
    // The rule passes no safety check: a head variable without a body atom would reach the answer.
    for (const TERM &t : head)
        if (t.isVar() && !occursIn(body, t)) InternalError("integrate_rules");
    return appendRule(std::move(head), std::move(body));
}

// Variables are local to a rule, so numbering can restart at 0 for the next SELECT. The head
// arguments point into the bindings and must be cleared along with them.
void resetSelect() {
    state->current_bindings.clear();
    state->variable_names.counter = 0;
    state->head_arguments.clear();
}

// Erases while iterating: erase returns the next valid iterator, so the loop steps on by itself
// only when an entry stays.
void removeAffiliations(const std::string &relation) {
    auto &affiliations = state->attribute_affiliations;
    for (auto it = affiliations.begin(); it != affiliations.end();)
        it = it->second == relation ? affiliations.erase(it) : std::next(it);
}

// An empty name is a column that no reference can reach: identifiers are never empty.
void addRelation(const std::string &name, const std::vector<std::string> &attributes) {
    state->sql_schemata[name] = attributes;
    for (const std::string &a : attributes)
        if (!a.empty()) state->attribute_affiliations.emplace(a, name);
}

// The end of a relation's scope.
void removeRelation(const std::string &relation) {
    // Left behind, these entries would make a later reference to one of the attributes report
    // "doesn't occur in any active relation" instead of "undefined attribute".
    removeAffiliations(relation);
    state->sql_schemata.erase(relation);
    state->withNames.erase(relation);
}

// A name given twice is counted; the repeat keeps its position without a name.
std::vector<std::string> checkedColumns(const std::string &relation, const std::vector<std::string> &names) {
    std::vector<std::string> out;
    for (const std::string &a : names) {
        // For (a, b, a) the result is a, b and an empty name: the arity stays 3, and a refers to
        // the first column.
        bool repeated = carriers(out, a) > 0;
        if (repeated) parseError("Duplicate attribute '" + a + "' in relation '" + relation + "'");
        out.push_back(repeated ? std::string() : a);
    }
    return out;
}

// Without RECURSIVE an item's query cannot read the item: counted once per
// item. The name still stands for the item, whose columns the query most
// likely meant (a forgotten RECURSIVE), so that no errors follow from it.
void checkNotItself(WithScope &scope, size_t item) {
    if (scope.recursive || !scope.defining || item + 1 != scope.items.size() || scope.selfReported) return;
    parseError("WITH item '" + scope.items[item].first + "' refers to itself without RECURSIVE");
    scope.selfReported = true;
}

// A WITH name in scope hides a relation of that name; the innermost and latest definition wins.
std::string resolveRelation(const std::string &written) {
    for (auto scope = state->withScopes.rbegin(); scope != state->withScopes.rend(); ++scope)
        for (size_t item = scope->items.size(); item-- > 0;)
            if (scope->items[item].first == written) {
                checkNotItself(*scope, item);
                return scope->items[item].second;
            }
    return written;
}

// Registers FROM item k for `relation`, whose name was written as `written`.
void newcorrelation(const std::string &k, const std::string &written, const std::string &relation) {
    SelectFrame &f = frame();
    auto it = f.correlations.find(k);
    if (it != f.correlations.end()) {
        // True when the earlier item was an unaliased relation. Together with k == written this
        // tells the cases apart: FROM r, r repeats a relation; FROM s r, r uses an alias and then
        // a relation of that name; FROM r, s r does the reverse; FROM s t, u t gets no further
        // hint.
        bool standsForItself = it->second.written == k;
        errorStream() << "At Selectlist on line " << parser_line << ":\n"
                      << "Error: Correlation " << k << " already exists.\n";
        if (k == written) {
            if (standsForItself)
                std::cerr << "       You probably have the same relation twice in your selectlist,\n"
                          << "       without defining aliases\n";
            else
                std::cerr << "       You've used this unaliased relation as a correlation before.\n";
        } else if (standsForItself) {
            std::cerr << "       You've used this correlation as an unaliased relation before.\n";
        }
        sqlExit(ST_DUPLICATE_CORRELATION);
    }
    // Both maps are filled together: correlations serves qualified references,
    // correlations_reverse the unqualified ones.
    f.correlations[k] = {relation, written};
    f.correlations_reverse.emplace(relation, k);
}

void pushHead(std::string name) { state->querynames.push_back(std::move(name)); }

void popHead() {
    assert(!state->querynames.empty());
    state->querynames.pop_back();
}

}  // namespace

// ---------------------------------------------------------------- tree and bindings

ATOM HeadArguments::integrate(const std::string &headName) const {
    std::vector<TERM> args;
    for (const Binding *b : *this) args.push_back(termOf(*b));
    return headAtom(headName, args);
}


// Stores a pointer to the binding, not a copy. The select list is processed before the condition,
// and this is how a later unification still reaches the head of the rule.
void SSC_RelSpec::process() { state->head_arguments.push_back(bindingOf(*this)); }

void SSC_Operator::process() { statementError("Error: Complex select lists not supported yet.", ST_UNSUPPORTED); }

void SSC_Number::process() { statementError("Error: Complex select lists not supported yet.", ST_UNSUPPORTED); }

void SelectList::process() {
    for (const SelectItem &item : items) {
        // A tree without data is what sqlComparison leaves for a comparison it dropped.
        if (!item.tree->data) statementError("Error: Complex select lists not supported yet.", ST_UNSUPPORTED);
        item.tree->data->process();
    }
}

void Binding::setTo(const Binding &other) {
    isVariable = other.isVariable;
    variable = other.variable;
    constant = other.constant;
}

// Makes two bindings equal and carries the change to each binding that shares the replaced
// variable. For a.x = b.y AND b.y = c.z with variables 0, 1 and 2, the first step turns a.x into
// 1; the second turns b.y into 2 and, through Bindings::setTo, a.x as well. A constant replaces a
// variable, whichever side it is on.
void Binding::unify(Binding &other) {
    if (isVariable) {
        if (other.isVariable && other.variable == variable) return;
        // Saved first, since setTo overwrites the number that the sweep over the other bindings
        // looks for.
        unsigned old = variable;
        setTo(other);
        state->current_bindings.setTo(old, other);
    } else if (!other.isVariable) {
        // Two equal constants need no change; two different ones can never match, which ends the
        // run.
        if (constant == other.constant) return;
        SQLParseError();
        std::cerr << "Error: One condition will always be false.\n"
                  << "         The query will always be empty.\n"
                  << "Error: Cannot handle this yet.\n";
        sqlExit(ST_ALWAYS_FALSE);
    } else {
        unsigned old = other.variable;
        other.setTo(*this);
        state->current_bindings.setTo(old, *this);
    }
}

std::pair<bool, Binding *> Bindings::lookup(const std::string &k, const std::string &a) {
    // A shared placeholder, so that the pointer is not null on a miss. Callers must test the flag
    // before using it, because writes to the placeholder would be seen by later misses.
    static Binding dummy;
    auto c = map.find(k);
    if (c == map.end()) return {false, &dummy};
    auto b = c->second.find(a);
    if (b == c->second.end()) return {false, &dummy};
    return {true, &b->second};
}

void Bindings::insert(const std::string &k, const std::string &a, const Binding &b) {
    auto &attributes = map[k];
    auto it = attributes.find(a);
    if (it == attributes.end()) {
        attributes.emplace(a, b);
    } else {
        // unify may change its argument, and b is const, so a copy takes part. If the copy is a
        // variable, the existing binding takes its value.
        Binding copy = b;
        it->second.unify(copy);
    }
}

void Bindings::setTo(unsigned variable, const Binding &b) {
    const Binding value = b;  // b may be one of the bindings changed below
    for (auto &[k, attributes] : map)
        for (auto &[a, binding] : attributes)
            if (binding.isVariable && binding.variable == variable) binding.setTo(value);
}

// ---------------------------------------------------------------- grammar actions

const char *sqlKeep(const char *text, size_t length) { return state->texts.emplace_back(text, length).c_str(); }

std::vector<std::string> *sqlNames() { return &state->nameLists.emplace_back(); }

// The state takes ownership of the node; the tree only refers to it.
BinTree *sqlLeaf(SSC_Node *node) {
    state->nodes.emplace_back(node);
    BinTree &t = state->trees.emplace_back();
    t.data = node;
    return &t;
}

BinTree *sqlTree(SqlOperator op, BinTree *left, BinTree *right) {
    BinTree *t = sqlLeaf(new SSC_Operator(op));
    t->left = left;
    t->right = right;
    return t;
}

// Stands in for a refused comparison, so that parsing can go on to find further errors.
BinTree *sqlEmptyTree() { return &state->trees.emplace_back(); }

BinTree *sqlComparison(BinTree *left, int comparison, BinTree *right) {
    if (comparison == COMP_EQ) return sqlTree(OP_EQ, left, right);
    // Dropping the comparison would answer a superset: the run is aborted after parsing.
    errorStream() << "Comparison operators other than = are not supported yet\n";
    ++parser_errors;
    return sqlEmptyTree();
}

SelectList *sqlSelectList() { return &state->lists.emplace_back(); }

SelectList *sqlStarList() {
    SelectList *list = sqlSelectList();
    list->items.push_back({sqlLeaf(new SSC_RelSpec("*", "")), nullptr});
    return list;
}

// Returns an index, which sqlResultAt turns into a reference; results are kept until the file
// ends.
unsigned sqlResult() {
    state->results.emplace_back();
    return unsigned(state->results.size() - 1);
}

QueryResult &sqlResultAt(unsigned index) {
    assert(index < state->results.size());
    return state->results[index];
}

void sqlDeclareRelation(const char *name, std::vector<std::string> *attributes) {
    // Outside any query only declared relations have schemata.
    assert(state->withScopes.empty());
    if (state->sql_schemata.count(name)) {
        parseError(std::string("Relation '") + name + "' is already declared");
        // The first declaration stays in force.
        return;
    }
    addRelation(name, checkedColumns(name, *attributes));
}

void sqlWarnAll() { errorStream() << "Warning: ALL: Datalog doesn't support duplicates"; }

void sqlRefuse(const char *construct) {
    SQLParseError();
    std::cerr << "Error: " << construct << " is not supported yet.\n";
    sqlExit(ST_UNSUPPORTED);
}

void sqlBeginSelect() { state->frames.emplace_back(); }

// The order matters: the select list creates the head bindings, the condition unifies them, and
// only then is the rule written. The name on top of querynames must still be the one this SELECT
// defines.
unsigned sqlEndSelect(SelectList *list, BinTree *condition) {
    list->process();
    conditions_proc(condition);
    unsigned r = sqlResult();
    QueryResult &result = sqlResultAt(r);
    result.rules.push_back(integrate_rules(state->querynames.back()));
    // The cast holds because list->process() has already exited for any item that is not a column.
    // An alias takes precedence over the attribute name.
    for (const SelectItem &item : list->items)
        result.columns.push_back(item.alias ? std::string(item.alias)
                                            : static_cast<const SSC_RelSpec *>(item.tree->data)->attribute);
    resetSelect();
    // Subquery relations can be named only inside this SELECT. They are removed after the rule is
    // built, which needs their schemata, and before the frame that lists them goes.
    for (const std::string &relation : frame().subqueryRelations) removeRelation(relation);
    state->frames.pop_back();
    return r;
}

// TABLE r copies the relation column by column: for three columns the rule is head(X0, X1, X2) :-
// r(X0, X1, X2). No bindings or frame are needed.
unsigned sqlTable(const char *written) {
    std::string relation = resolveRelation(written);
    auto schema = state->sql_schemata.find(relation);
    if (schema == state->sql_schemata.end()) {
        errorStream() << "Error: reference to undefined relation '" << written << "'\n";
        sqlExit(ST_UNDEFINED);
    }
    unsigned r = sqlResult();
    QueryResult &result = sqlResultAt(r);
    result.columns = schema->second;
    std::vector<TERM> args;
    for (unsigned i = 0; i < result.columns.size(); ++i) args.push_back(TERM::variable(i));
    // Set only so that checkVariables applies the same limit here; the next line but one puts it
    // back for the next SELECT.
    state->variable_names.counter = unsigned(args.size());
    checkVariables();
    state->variable_names.counter = 0;
    CONJUNCTION body;
    body.add(LITERAL(ATOM(relation, args.data(), unsigned(args.size()), PREDICATE_NAMES::PT_UNDEF), false));
    result.rules.push_back(appendRule(headAtom(state->querynames.back(), args), std::move(body)));
    return r;
}

void sqlFromRelation(const char *relation, const char *correlation) {
    newcorrelation(correlation ? correlation : relation, relation, resolveRelation(relation));
}

// Called before the subquery is read, so that its rules define an auxiliary predicate and not the
// one of the query around it.
void sqlBeginSubquery() { pushHead(state->auxiliary_names.get()); }

void sqlFromSubquery(unsigned result, const char *correlation) {
    // Copied, because popHead destroys the entry.
    std::string relation = state->querynames.back();
    popHead();
    addRelation(relation, sqlResultAt(result).columns);
    // The subquery's own frame is gone by now, so this is the frame of the SELECT that contains
    // it, which removes the relation when it ends.
    frame().subqueryRelations.push_back(relation);
    newcorrelation(correlation ? correlation : relation, relation, relation);
}

void sqlBeginWithScope(bool recursive) { state->withScopes.emplace_back().recursive = recursive; }

void sqlEndWithScope() {
    assert(!state->withScopes.empty());
    for (const auto &item : state->withScopes.back().items) removeRelation(item.second);
    state->withScopes.pop_back();
}

// The item's rules define a predicate of its own, so that no later or
// sibling scope can add to it. A name given twice in one clause is counted;
// the later item wins.
void sqlBeginWithItem(const char *name, std::vector<std::string> *columns) {
    // The item is registered before its query is read, which is what lets a recursive query find
    // its own name and columns.
    assert(!state->withScopes.empty());
    WithScope &scope = state->withScopes.back();
    for (const auto &item : scope.items)
        if (item.first == name) {
            parseError(std::string("WITH item '") + name + "' is already defined");
            break;
        }
    std::string relation = state->auxiliary_names.get();
    scope.items.emplace_back(name, relation);
    scope.defining = true;
    scope.selfReported = false;
    state->withNames[relation] = name;
    pushHead(relation);
    addRelation(relation, columns ? checkedColumns(name, *columns) : std::vector<std::string>());
}

void sqlEndWithItem() {
    assert(!state->withScopes.empty());
    state->withScopes.back().defining = false;
    popHead();
}

// Called before the right-hand side of a combination is read; sqlCombine takes the name off again.
void sqlBeginOperand() { pushHead(state->auxiliary_names.get()); }

// Restricts each rule of the left side by a literal on the right side's predicate, with the
// arguments of the rule's own head. For a left rule p(X0) :- a(X0) and operand q, negated gives
// p(X0) :- a(X0), not q(X0), which keeps rows that q lacks; otherwise rows found in both remain.
void sqlCombine(unsigned left, bool negated) {
    std::string operand = state->querynames.back();
    popHead();
    for (size_t i : sqlResultAt(left).rules) {
        const ATOM &head = (*IDB[i].head)[0];
        ATOM a(operand, head.args(), head.getArity(), PREDICATE_NAMES::PT_UNDEF);
        IDB[i].body->add(LITERAL(std::move(a), negated));
    }
}

// Rules with the same head predicate already form a union, so only their positions are merged. The
// merged list lets a later sqlCombine reach the rules of both sides.
unsigned sqlUnion(unsigned left, unsigned right) {
    QueryResult &l = sqlResultAt(left);
    const QueryResult &r = sqlResultAt(right);
    l.rules.insert(l.rules.end(), r.rules.begin(), r.rules.end());
    return left;
}

// The next query gets a new head predicate, so its rules cannot add to the previous answer.
// SQL_Interesting_Predicate keeps the name of the first.
void sqlEndQueryStatement() {
    assert(state->withScopes.empty());
    pushHead(state->predicate_names.get());
}

void sqlyyerror(const char *message) {
    parseError(message);
}

// ---------------------------------------------------------------- driver entry points

void sqlBeginFile() {
    assert(!state);
    state = new SqlState;
    state->querynames.push_back(state->predicate_names.get());
    SQL_Interesting_Predicate = state->querynames.back();
}

void sqlEndFile() {
    delete state;
    state = nullptr;
}

// The state must exist before the parser runs its actions, and goes only after parsing, since
// trees and lists point to texts it owns. The rules in IDB remain. The file is not closed here.
void sqlParseFile(FILE *f) {
    sqlBeginFile();
    sqlScannerSetFile(f);
    sqlyyparse();
    sqlyylex_destroy();
    sqlEndFile();
}
