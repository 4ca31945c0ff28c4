// Query errors that the grammar cannot produce: conditions built directly
// as statement trees must still end with their own status and message.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/atomset.h"
#include "core/program.h"
#include "frontends/sql/sql.h"
#include "frontends/sql/sql_translate.h"
#include "parser/parser_state.h"

namespace {

class OddNode : public SSC_Node {
public:
    OddNode() : SSC_Node(static_cast<NodeType>(7)) {}
    void process() override {}
};

BinTree *column(const char *k, const char *a) { return sqlLeaf(new SSC_RelSpec(k, a)); }

// SELECT a FROM sqlu_r WHERE <condition>.
void selectWhere(const std::function<BinTree *()> &condition) {
    if (ObjectIDs.empty()) addDefaultObject();
    parser_line = 3;
    sqlBeginFile();
    std::vector<std::string> attributes{"a", "b"};
    sqlDeclareRelation("sqlu_r", &attributes);
    sqlBeginSelect();
    sqlFromRelation("sqlu_r", nullptr);
    SelectList *list = sqlSelectList();
    list->items.push_back({column("", "a"), nullptr});
    sqlEndSelect(list, condition());
    sqlEndFile();
}

struct DeathCase {
    const char *name;
    std::function<BinTree *()> condition;
    int status;
    const char *message;
};

TEST(SqlTranslateDeathTest, ConditionsOfTheWrongKind) {
    const std::vector<DeathCase> cases = {
        {"column as condition", [] { return column("", "b"); }, 7,
         "In statement ending at line 3:\nError: Scalar value encountered where boolean was expected.\n"},
        {"comparison as operand",
         [] { return sqlTree(OP_EQ, sqlTree(OP_EQ, column("", "a"), column("", "b")), column("", "a")); }, 6,
         "Error: Boolean operator encountered where scalar was expected."},
        {"OR as operand",
         [] { return sqlTree(OP_EQ, column("", "a"), sqlTree(OP_OR, column("", "a"), column("", "b"))); }, 4,
         "Error: Operators other than = and AND are not supported yet."},
        {"unknown node type", [] { return sqlTree(OP_EQ, column("", "a"), sqlLeaf(new OddNode)); }, 5,
         "Internal Error: Undefined SSC_Tree Nodetype"},
        {"number under AND",
         [] { return sqlTree(OP_AND, sqlTree(OP_EQ, column("", "a"), column("", "b")), sqlLeaf(new SSC_Number)); },
         7, "Error: Scalar value encountered where boolean was expected."},
    };
    for (const DeathCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(selectWhere(c.condition), ::testing::ExitedWithCode(c.status), c.message);
    }
}

TEST(SqlTranslateDeathTest, DifferentConstantsCannotBeEqual) {
    Binding x, y;
    x.isVariable = y.isVariable = false;
    x.constant = "a";
    y.constant = "b";
    EXPECT_EXIT(x.unify(y), ::testing::ExitedWithCode(3),
                "Error: One condition will always be false.\n         The query will always be empty.\n"
                "Error: Cannot handle this yet.\n");
}

TEST(SqlTranslateTest, EqualitiesShareOneVariableAcrossTheBody) {
    if (ObjectIDs.empty()) addDefaultObject();
    sqlBeginFile();
    std::vector<std::string> r{"a", "b"}, s{"b", "c"};
    sqlDeclareRelation("sqlu_p", &r);
    sqlDeclareRelation("sqlu_q", &s);
    sqlBeginSelect();
    sqlFromRelation("sqlu_p", nullptr);
    sqlFromRelation("sqlu_q", "k");
    SelectList *list = sqlSelectList();
    list->items.push_back({column("k", "c"), nullptr});
    list->items.push_back({column("sqlu_p", "a"), nullptr});
    BinTree *where = sqlTree(OP_AND, sqlTree(OP_EQ, column("sqlu_p", "b"), column("k", "b")),
                             sqlTree(OP_EQ, column("k", "c"), column("sqlu_p", "a")));
    size_t before = IDB.size();
    sqlEndSelect(list, where);
    sqlEndFile();
    ASSERT_EQ(IDB.size(), before + 1);
    std::ostringstream text;
    text << IDB.back();
    // k.c and sqlu_p.a become one variable, and so do the two b columns;
    // body atoms follow the correlation names (k before sqlu_p).
    EXPECT_EQ(text.str(), "sql2qm__intern0(_1,_1) :- sqlu_q(_3,_1), sqlu_p(_1,_3).");
    IDB.pop_back();
}

// The translation never leaves a head variable unbound; should a row still
// hold one, nothing is printed and the run ends as an internal error.
TEST(SqlOutputDeathTest, ARowWithAVariableIsNoAnswer) {
    SQL_Interesting_Predicate = "sqlu_answer";
    INTERPRET interpretation;
    const TERM ground[] = {TERM::integer(1), TERM::string("x")};
    const TERM open[] = {TERM::integer(2), TERM::variable(0)};
    interpretation.addPositive(ATOM("sqlu_answer", ground, 2, PREDICATE_NAMES::PT_IDB));
    interpretation.addPositive(ATOM("sqlu_answer", open, 2, PREDICATE_NAMES::PT_IDB));
    // Rows go to standard error here, so that the match sees any row printed before the error.
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            SQLCallback(&interpretation);
        },
        ::testing::ExitedWithCode(99), "^\nAn internal error occurred \\(SQLCallback\\)\\.\n");
    SQL_Interesting_Predicate.clear();
}

}  // namespace
