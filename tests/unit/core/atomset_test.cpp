#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/atomset.h"

namespace {

using PT = PREDICATE_NAMES;

ATOM atom(const std::string &name, std::vector<TERM> args = {}) {
    return ATOM(name.c_str(), &args, PT::PT_UNDEF);
}

std::string print(const VATOMSET &s) {
    std::ostringstream o;
    s.foreach(AtomPrinter{o});
    return o.str();
}

TEST(AtomSets, PrintOrderFollowsPredicatesThenInterning) {
    VATOMSET s;
    ATOM pb = atom("as_p", {TERM("as_b")});  // "as_b" interned before "as_a"
    ATOM pa = atom("as_p", {TERM("as_a")});
    ATOM q1 = atom("as_q", {TERM(1, 0)});
    EXPECT_TRUE(s.add(q1).second);
    EXPECT_TRUE(s.add(pa).second);
    EXPECT_TRUE(s.add(pb).second);
    s.add(pa);  // a repeat is stored once
    EXPECT_EQ(print(s), "as_p(as_b) as_p(as_a) as_q(1) ");
    EXPECT_EQ(s.count(), 3u);
    EXPECT_FALSE(s.add(pa).second);  // in order again: the repeat is seen at once
    std::ostringstream rules;
    s.foreach(InterpretAtomAsRulePrinter{rules});
    EXPECT_EQ(rules.str(), "as_p(as_b).\nas_p(as_a).\nas_q(1).\n");

    // Integers by value, whatever their order of first use.
    VATOMSET n;
    n.add(atom("as_n", {TERM(10, 0)}));
    n.add(atom("as_n", {TERM(9, 0)}));
    EXPECT_EQ(print(n), "as_n(9) as_n(10) ");
    EXPECT_EQ(n.count(), 2u);
}

TEST(AtomSets, GrowOnlyOnAddAndCursorsStopAtThePredicate) {
    VATOMSET s;
    // Constants of this test alone: a predicate's atoms are in the order in
    // which their constants were first interned, by this test or any before.
    ATOM a1 = atom("gr_a", {TERM("gr_x")}), a2 = atom("gr_a", {TERM("gr_y")});
    s.add(a2);
    s.add(a1);
    size_t length = s.size();
    EXPECT_EQ(length, ATOM::Predicates.size());

    ATOM late = atom("gr_late", {TERM("gr_x")});  // a predicate entered after the last add
    ATOMSET::FIND_RESULT c = s.find(late);
    EXPECT_TRUE(c.atEnd());
    EXPECT_EQ(c.predicate(), late.getIndex());
    EXPECT_STREQ(c.getName(), "gr_late");
    EXPECT_FALSE(s.contains(late));
    EXPECT_FALSE(s.remove(late));
    EXPECT_EQ(s.size(), length);
    EXPECT_TRUE(s.getSet(late.getIndex()).empty());

    std::vector<std::string> seen;
    for (ATOMSET::FIND_RESULT it = s.find(a1); !it.atEnd(); it++) {
        std::ostringstream o;
        o << *it;
        seen.push_back(o.str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"gr_a(gr_x)", "gr_a(gr_y)"}));

    s.add(late);
    EXPECT_GT(s.size(), late.getIndex());
    EXPECT_TRUE(s.contains(late));

    // A set holding two predicates: the cursor of the first ends at the second.
    ATOMSET mixed;
    mixed.insert(a1);
    mixed.insert(late);
    ATOMSET::FIND_RESULT m = mixed.find(a1);
    ASSERT_FALSE(m.atEnd());
    ++m;
    EXPECT_TRUE(m.atEnd());
    EXPECT_FALSE(mixed.find(late).atEnd());
    EXPECT_TRUE(mixed.findPredicate(atom("gr_none").getIndex()).atEnd());
    EXPECT_TRUE(ATOMSET::FIND_RESULT().atEnd());
}

TEST(Interpretations, TruthOfLiteralsAndMovingToPositive) {
    INTERPRET I;
    ATOM pa = atom("in_p", {TERM("a")}), pb = atom("in_p", {TERM("b")});
    I.addUndefined(pa);
    EXPECT_FALSE(I.isTrue(LITERAL(pa, false)));
    EXPECT_FALSE(I.isTrue(LITERAL(pa, true)));  // undefined: neither
    EXPECT_FALSE(I.isTrue(LITERAL(pb, false)));
    EXPECT_TRUE(I.isTrue(LITERAL(pb, true)));

    EXPECT_TRUE(I.addPositive(pa).second);
    EXPECT_FALSE(I.undefined.contains(pa));
    EXPECT_TRUE(I.positive.contains(pa));
    EXPECT_TRUE(I.isTrue(LITERAL(pa, false)));
    EXPECT_FALSE(I.isTrue(LITERAL(pa, true)));
    EXPECT_FALSE(I.addPositive(pa).second);

    ATOMSET::FIND_RESULT c;
    I.findInPositivePart(pa, c);
    ASSERT_FALSE(c.atEnd());
    EXPECT_EQ(*c, pa);
    I.findInUndefinedPart(pa, c);
    EXPECT_TRUE(c.atEnd());

    // An atom of a predicate the undefined part has never seen.
    ATOM fresh = atom("in_fresh");
    EXPECT_TRUE(I.addPositive(fresh).second);
    EXPECT_TRUE(I.isTrue(LITERAL(fresh, false)));
    I.clear();
    EXPECT_TRUE(I.positive.empty());
    EXPECT_TRUE(I.isTrue(LITERAL(pa, true)));
}

TEST(GroundAtomSets, FlagsAndOrder) {
    unsigned saved = GATOMSET::SIZE;
    GATOMSET::SIZE = 6;
    GATOMSET a, b;
    EXPECT_EQ(a.size(), 6u);
    EXPECT_TRUE(a == b);
    a.add(5);
    b.add(GATOM(3));
    EXPECT_TRUE(b.contains(3));
    EXPECT_FALSE(b.contains(GATOM(5)));
    EXPECT_TRUE(a < b);  // first difference at 3, where a has false
    EXPECT_FALSE(b < a);
    a.add(3);
    EXPECT_TRUE(b < a);
    a.remove(5);
    EXPECT_TRUE(a == b);
    a.reset();
    EXPECT_FALSE(a.contains(3));
    GATOMSET copy(b);
    b.remove(GATOM(3));
    EXPECT_TRUE(copy.contains(3));
    GATOMSET::SIZE = saved;
}

}  // namespace
