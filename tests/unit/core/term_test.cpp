/*
 * Checks how names are interned, how terms built from them are ordered, hashed and printed, and
 * how local variables are numbered. The name tests use tables of their own, but string terms are
 * interned without naming a table, so their order depends on which name the process used first.
 * The ordering test therefore takes names that no other test here uses. Terms are compared through
 * an operator != that yields a signed number, and their text is taken from the stream operator.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/term.h"

namespace {

std::string str(const TERM &t) {
    std::ostringstream o;
    o << t;
    return o.str();
}

TEST(Names, InterningGivesDenseIndexesInFirstUseOrder) {
    NAMESTABLE t;
    // The pair holds the index and whether the name was new; adding "b" again gives the old index
    // 0 with false.
    EXPECT_EQ(t.add("b"), std::make_pair(0u, true));
    EXPECT_EQ(t.add("a"), std::make_pair(1u, true));
    EXPECT_EQ(t.add("b"), std::make_pair(0u, false));
    EXPECT_EQ(t.size(), 2u);
    EXPECT_STREQ(t.getName(1), "a");
    EXPECT_EQ(t.find("a"), std::make_pair(1u, true));
    // A missing name also reports index 0, so only the second member tells it from the first name.
    // Looking it up adds nothing.
    EXPECT_EQ(t.find("zz"), std::make_pair(0u, false));
    EXPECT_EQ(t.size(), 2u);
}

TEST(Names, AliasRenamesAndBothNamesFind) {
    NAMESTABLE t;
    t.add("\"_x");
    t.add("pred0");
    EXPECT_FALSE(t.alias(0, "pred0"));  // taken by another index
    EXPECT_TRUE(t.alias(0, "pred1"));
    EXPECT_STREQ(t.getName(0), "pred1");
    EXPECT_EQ(t.find("pred1"), std::make_pair(0u, true));
    EXPECT_EQ(t.find("\"_x"), std::make_pair(0u, true));
    // An alias is a second way to the same index, so the count stays at 2.
    EXPECT_EQ(t.size(), 2u);
}

TEST(Names, NegativeName) {
    // An already negative name is left as it is, and the empty name becomes a bare minus. The
    // caller gets an array of its own and must release it with delete[].
    for (auto [in, out] : {std::pair{"p", "-p"}, {"-p", "-p"}, {"", "-"}}) {
        char *n = NAMES_ITEM(in).getNegativeName();
        EXPECT_STREQ(n, out);
        delete[] n;
    }
}

TEST(Names, ItemOrderIsBytewiseUnsigned) {
    EXPECT_LT(NAMES_ITEM("A").compare(NAMES_ITEM("a")), 0);
    EXPECT_LT(NAMES_ITEM("ab").compare(NAMES_ITEM("abc")), 0);
    // The byte e4 is 228 unsigned but -28 as a signed char, which would put it before 'z' (122).
    EXPECT_LT(NAMES_ITEM("z").compare(NAMES_ITEM("\xe4")), 0);
    EXPECT_EQ(NAMES_ITEM("q").compare(NAMES_ITEM("q")), 0);
}

TEST(Names, ItemHasherFollowsTheFormula) {
    // h = 5h + c over signed characters, unsigned 32-bit
    uint32_t h = 0;
    // Traced: 'a' gives 97, 'b' gives 5 * 97 + 98 = 583, and ff counts as -1, so the result is
    // 2914. Read as 255 it would be 3170.
    for (char c : std::string("ab\xff")) h = 5 * h + uint32_t(int32_t(static_cast<signed char>(c)));
    EXPECT_EQ(NAMES_ITEM_hasher()(std::string_view("ab\xff")), h);
}

TEST(Terms, OrderAcrossAndWithinTypes) {
    TERM b("order_b"), a("order_a");  // b interned first
    TERM ten(10, 0), nine(9, 0), big(2147483647, 0), minus(-1, 0);
    TERM v0 = TERM::variable(0), v3 = TERM::variable(3), f3 = TERM::function(3);
    struct Row {
        TERM x, y;
        int sign;
    } rows[] = {
        {b, a, -1},          // interning order, not alphabetical
        {nine, ten, -1},     // integers by value
        {minus, big, -1},    // a true comparison: no subtraction overflow
        {big, minus, 1},
        {v0, a, -1},         // variables before constants
        {a, nine, -1},       // strings before integers
        {ten, TERM(), -1},   // integers before the null constant
        {TERM(), f3, -1},    // null constant before function placeholders
        {TERM(), TERM(), 0},
        {v3, f3, -1},
        {v0, v3, -1},
        {TERM("order_a"), a, 0},
    };
    for (const Row &r : rows) {
        // The result is kept as an int because its sign carries the order and 0 means equal. Only
        // the sign is compared, as the size of the number is not fixed.
        int c = r.x != r.y;
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << str(r.x) << " vs " << str(r.y);
        // Swapping the sides must turn the sign around, so each row checks both directions.
        int d = r.y != r.x;
        EXPECT_EQ((d > 0) - (d < 0), -r.sign) << str(r.y) << " vs " << str(r.x);
    }
}

TEST(Terms, Printing) {
    EXPECT_EQ(str(TERM::variable(3)), "_3");
    // Prints just like the variable of the same number, though the two differ in the order.
    EXPECT_EQ(str(TERM::function(3)), "_3");
    EXPECT_EQ(str(TERM("\"quoted text\"")), "\"quoted text\"");
    EXPECT_EQ(str(TERM(42, 0)), "42");
    EXPECT_EQ(str(TERM(-1, 0)), "-1");
    EXPECT_EQ(str(TERM()), "NullConst");
    EXPECT_EQ(str(TERM(7, 99, true)), "");
    std::ostringstream o;
    print_list(o, {TERM("a"), TERM(1, 0), TERM::variable(0)}, ",");
    EXPECT_EQ(o.str(), "a,1,_0");
    std::ostringstream e;
    print_list(e, {}, ",");
    EXPECT_EQ(e.str(), "");
}

TEST(Terms, ContainsAndHash) {
    std::vector<TERM> v{TERM("c1"), TERM(5, 0)};
    EXPECT_TRUE(contains(v, TERM(5, 0)));
    EXPECT_FALSE(contains(v, TERM::variable(0)));
    TERM_hasher h;
    EXPECT_EQ(h(TERM("c1")), TERM("c1").value);
    EXPECT_NE(h(TERM(0, 0)), h(TERM::string("c1")));
    // A variable hashes to 0 whatever its number, here 4, so the hash does not tell it from a term
    // whose hash is 0.
    EXPECT_EQ(h(TERM::variable(4)), 0u);
    EXPECT_EQ(h(TERM(12, 0)), h(TERM(12, 0)));
}

TEST(Terms, IntegersCompareWithoutATable) {
    // Interning 10 before 9 does not change their order.
    TERM ten(10, 0), nine(9, 0);
    EXPECT_LT(nine != ten, 0);
    EXPECT_EQ(TERM(10, 0) != ten, 0);
}

TEST(LocalVariables, RecordNumbersInOrderOfFirstAppearance) {
    LOCAL_VARIABLES lv;
    EXPECT_EQ(lv.record("X"), 0u);
    EXPECT_EQ(lv.record("Y"), 1u);
    EXPECT_EQ(lv.record("X"), 0u);
    EXPECT_EQ(lv.record("F:f:0"), 2u);
    EXPECT_EQ(lv.size(), 3u);
    // Clearing restarts the numbering: "Y" had 1 before and gets 0 now.
    lv.clear();
    EXPECT_EQ(lv.record("Y"), 0u);
}

}  // namespace
