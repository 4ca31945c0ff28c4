/*
 * Checks the rule classes by comparing their printed text, their accessors and the addresses of
 * their parts. Conjunctions come first, since rules, constraints and ground rules take their
 * bodies from them: literals may be added in mixed order, but positives are stored before
 * negatives, with firstNegative() marking the split. Later tests print, copy, move and erase whole
 * rules, and the last checks a similar split in PROGRAM, between exit and recursive rules.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/rules.h"

namespace {

using PT = PREDICATE_NAMES;

template <class T>
std::string str(const T &x) {
    std::ostringstream o;
    o << x;
    return o.str();
}

// The arguments are taken by value so that the constructor can be given the address of a local
// vector. Without arguments it gets an empty vector, not a null pointer.
ATOM atom(const char *name, std::vector<TERM> args = {}) { return ATOM(name, &args, PT::PT_UNDEF); }
LITERAL lit(const char *name, bool neg = false, std::vector<TERM> args = {}) { return LITERAL(atom(name, args), neg); }

// ---------------------------------------------------------------- conjunctions

TEST(Conjunction, PositivesBeforeNegativesInAddingOrder) {
    CONJUNCTION c;
    c.add(lit("a", true));
    c.add(lit("b"));
    c.add(lit("e", true));
    c.add(lit("d"));
    // Each part keeps its own adding order: b and d move ahead of a and e although a came first.
    // The split, 2, equals the number of positives.
    EXPECT_EQ(str(c), "b, d, not a, not e");
    EXPECT_EQ(c.firstNegative(), 2u);
    CONJUNCTION copy(c);
    EXPECT_EQ(str(copy), "b, d, not a, not e");
    EXPECT_EQ(copy.firstNegative(), 2u);
}

TEST(Conjunction, FindSearchesOnlyTheLiteralsOwnPart) {
    CONJUNCTION c;
    c.add(lit("a", true));
    // A miss returns size(), here 1, even for a positive literal, whose part ends at
    // firstNegative(), here 0.
    EXPECT_EQ(c.findPos(lit("a")), c.size());
    EXPECT_EQ(c.find(lit("a")), c.end());
    EXPECT_EQ(c.findPos(lit("a", true)), 0u);
    // The positive goes in before the split and pushes the negative from position 0 to 1.
    c.add(lit("a"));
    EXPECT_EQ(c.findPos(lit("a")), 0u);
    EXPECT_EQ(c.findPos(lit("a", true)), 1u);
}

TEST(Conjunction, RemovingKeepsTheSplit) {
    CONJUNCTION c;
    c.add(lit("b"));
    c.add(lit("a", true));
    // The cast selects removal by position, as remove also accepts an iterator. Taking out the
    // only positive lowers the split from 1 to 0; taking out the negative afterwards leaves it
    // there.
    c.remove(size_t(0));
    EXPECT_EQ(str(c), "not a");
    EXPECT_EQ(c.firstNegative(), 0u);
    c.remove(size_t(0));
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.firstNegative(), c.size());
}

TEST(Conjunction, GroundAddUniqueLooksAtTheSignsPart) {
    GATOM a(atom("cu_a")), b(atom("cu_b"));
    GCONJUNCTION c;
    EXPECT_TRUE(c.addUnique(GLITERAL(a, false)));
    EXPECT_FALSE(c.addUnique(GLITERAL(a, false)));
    EXPECT_TRUE(c.addUnique(GLITERAL(a, true)));
    EXPECT_FALSE(c.addUnique(GLITERAL(a, true)));
    // b is inserted at the split, ahead of the negated a, so the order becomes a, b, not a.
    EXPECT_TRUE(c.addUnique(GLITERAL(b, false)));
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(c.firstNegative(), 2u);
    EXPECT_EQ(c[1].atom, b);
    EXPECT_TRUE(c[2].negative);
}

// Random adds, removals, copies and moves against two plain lists.
TEST(Conjunction, InvariantUnderRandomOperations) {
    std::vector<ATOM> atoms;
    for (const char *n : {"ci_a", "ci_b", "ci_c", "ci_d"}) atoms.push_back(atom(n));
    // The fixed seed makes a failing sequence repeat on the next run.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        CONJUNCTION c;
        std::vector<LITERAL> pos, neg;
        for (int step = 0; step < 60; ++step) {
            // Values 0 to 4 add, 5 and 6 remove, 7 copies, 8 moves and 9 searches. A removal drawn
            // on an empty conjunction falls through to the search. With only eight distinct
            // literals, duplicates are frequent.
            unsigned op = rng() % 10;
            LITERAL l(atoms[rng() % atoms.size()], rng() % 2 == 0);
            if (op < 5) {
                c.add(l);
                (l.negative ? neg : pos).push_back(l);
            } else if (op < 7 && !c.empty()) {
                size_t i = rng() % c.size();
                // The returned iterator stands at the same index, now the next literal or the end.
                // In the plain lists, with two positives, index 3 means neg[1].
                auto next = c.remove(c.begin() + i);
                ASSERT_EQ(size_t(next - c.begin()), i);
                if (i < pos.size())
                    pos.erase(pos.begin() + i);
                else
                    neg.erase(neg.begin() + (i - pos.size()));
            } else if (op == 7) {
                CONJUNCTION copy(c);
                // Emptying c first means its contents can come back only from the copy.
                c = CONJUNCTION();
                c = copy;
            } else if (op == 8) {
                CONJUNCTION moved(std::move(c));
                // Assigning to c also checks that a moved-from conjunction can be used again.
                c = std::move(moved);
            } else {
                const std::vector<LITERAL> &part = l.negative ? neg : pos;
                size_t expected = c.size();
                // The first of several equal literals is expected. A negative's position is offset
                // by the number of positives, and an absent literal gives size().
                for (size_t i = 0; i < part.size(); ++i)
                    if (part[i] == l) {
                        expected = (l.negative ? pos.size() : 0) + i;
                        break;
                    }
                ASSERT_EQ(c.findPos(l), expected);
            }
            std::vector<LITERAL> all(pos);
            all.insert(all.end(), neg.begin(), neg.end());
            ASSERT_EQ(c.literals(), all);
            ASSERT_EQ(c.firstNegative(), pos.size());
            ASSERT_EQ(c.hasNegative(), !neg.empty());
        }
    }
}

// ---------------------------------------------------------------- printing

TEST(Printing, RulesConstraintsAndWeakConstraints) {
    ATOM pa = atom("p", {TERM("a")});
    DISJUNCTION hp, ha, hab;
    hp.add(pa);
    ha.add(atom("a"));
    hab.add(atom("a"));
    hab.add(atom("b"));
    CONJUNCTION empty, qr, px;
    qr.add(lit("r", true));
    qr.add(lit("q"));
    px.add(lit("p", false, {TERM::variable(0)}));

    // A null body and an empty one print differently: the first gives a plain fact, the second
    // keeps the ":-".
    EXPECT_EQ(str(RULE(&hp, nullptr)), "p(a).");
    EXPECT_EQ(str(RULE(&ha, &empty)), "a :- .");
    EXPECT_EQ(str(RULE(&hab, &qr)), "a v b :- q, not r.");
    EXPECT_EQ(str(CONSTRAINT(empty)), ":- .");
    EXPECT_EQ(str(CONSTRAINT(qr)), ":- q, not r.");
    EXPECT_EQ(str(lit("lp", true, {TERM("a"), TERM(7, 0)})), "not lp(a,7)");

    // Numeric weights are in thousandths, so 2000 prints as 2 and 999 as 0, while a level prints
    // unscaled.
    struct Row {
        TERM weight, level;
        const char *text;
    } rows[] = {
        {TERM(2000, 0), TERM(1, 0), ":~ p(_0). [2:1]"},
        {TERM(1500, 0), TERM(1, 0), ":~ p(_0). [1:1]"},  // the fraction is dropped
        {TERM(999, 0), TERM(3, 0), ":~ p(_0). [0:3]"},
        {TERM::variable(0), TERM::variable(1), ":~ p(_0). [_0:_1]"},
        {TERM("w"), TERM(), ":~ p(_0). [:]"},  // other kinds print nothing
    };
    for (const Row &r : rows) EXPECT_EQ(str(WEAKCONSTRAINT(px, r.weight, r.level)), r.text);

    GATOM ga(atom("a")), gb(atom("b")), gq(atom("q")), gr(atom("r"));
    GCONJUNCTION gbody;
    gbody.add(GLITERAL(gr, true));
    gbody.add(GLITERAL(gq, false));
    EXPECT_EQ(str(GRULE({ga, gb}, &gbody)), "a v b :- q, not r.");
    EXPECT_EQ(str(GRULE({GATOM(pa)}, nullptr)), "p(a).");
    GCONJUNCTION gempty;
    EXPECT_EQ(str(GRULE({ga}, &gempty)), "a :- .");
}

// ---------------------------------------------------------------- value semantics

// Atoms of four arguments keep them on the heap, so that a leak or a double
// release shows under the sanitizers.
DISJUNCTION wideHead(const char *name) {
    DISJUNCTION h;
    h.add(atom(name, {TERM("x1"), TERM("x2"), TERM("x3"), TERM("x4")}));
    return h;
}

TEST(Rules, CopyAssignAndMoveAreDeep) {
    DISJUNCTION h = wideHead("vw");
    CONJUNCTION b;
    b.add(LITERAL(atom("vb", {TERM("y1"), TERM("y2"), TERM("y3"), TERM("y4")}), true));
    const std::string text = "vw(x1,x2,x3,x4) :- not vb(y1,y2,y3,y4).";

    // The constructor copies head and body, so h and b remain the test's own and can be reused
    // below.
    RULE r(&h, &b);
    EXPECT_NE(r.getHead(), &h);
    EXPECT_NE(r.getBody(), &b);
    EXPECT_EQ(r.getBody()->firstNegative(), 0u);

    RULE copy(r);
    EXPECT_NE(copy.getHead(), r.getHead());
    // Erasing the original must not reach the copy. With neither head nor body left, only the
    // final period prints.
    r.erase();
    EXPECT_EQ(str(copy), text);
    EXPECT_EQ(str(r), ".");

    // Self-assignment through a reference: releasing the old parts before copying would destroy
    // the source.
    RULE &self = copy;
    copy = self;
    EXPECT_EQ(str(copy), text);

    DISJUNCTION other = wideHead("vo");
    RULE assigned(&other, nullptr);
    assigned = copy;  // releases its old head
    EXPECT_EQ(str(assigned), text);

    RULE moved(std::move(assigned));
    EXPECT_EQ(str(moved), text);
    // A moved-from rule holds null pointers, so it still answers queries: with no body it counts
    // as a fact, though it has no head.
    EXPECT_EQ(assigned.getHead(), nullptr);
    EXPECT_EQ(assigned.getBody(), nullptr);
    RULE target(&other, &b);
    target = std::move(moved);
    EXPECT_EQ(str(target), text);
    EXPECT_TRUE(moved.isFact());
    EXPECT_FALSE(moved.hasHead());

    // Vectors of rules hold independent copies through their growth.
    std::vector<RULE> store;
    // Growth relocates the stored rules several times, and any storage shared with target would
    // show once that is erased.
    for (int i = 0; i < 50; ++i) store.push_back(target);
    target.erase();
    for (const RULE &x : store) EXPECT_EQ(str(x), text);
    std::vector<RULE> copies = store;
    store.clear();
    EXPECT_EQ(str(copies.back()), text);

    RULE fact(&h, nullptr);
    EXPECT_TRUE(fact.isFact());
    EXPECT_FALSE(fact.isDisjunctive());
    // The setters get newly allocated objects that the test does not delete, unlike the
    // constructor, which is given the addresses of locals.
    fact.setBody(new CONJUNCTION(b));
    fact.setHead(new DISJUNCTION(other));
    EXPECT_EQ(str(fact), "vo(x1,x2,x3,x4) :- not vb(y1,y2,y3,y4).");
}

TEST(Rules, GroundRulesCopyAndMove) {
    GATOM a(atom("ga")), b(atom("gb")), c(atom("gc"));
    // The negative literal is listed first on purpose: the printed rule still puts gb before it.
    GLITERAL body[] = {GLITERAL(c, true), GLITERAL(b, false)};
    GRULE r(&a, 1, body, 2, true);
    EXPECT_EQ(r.posSize(), 1u);
    EXPECT_EQ(r.negSize(), 1u);
    GRULE copy(r);
    EXPECT_NE(copy.head_begin(), r.head_begin());
    EXPECT_EQ(str(copy), "ga :- gb, not gc.");
    GRULE moved(std::move(copy));
    EXPECT_EQ(str(moved), "ga :- gb, not gc.");
    EXPECT_EQ(copy.headSize(), 0u);
    // Removing gb from the moved rule leaves r unchanged, since the copy it came from had its own
    // storage.
    moved.removePositive(0);
    EXPECT_EQ(str(moved), "ga :- not gc.");
    EXPECT_EQ(str(r), "ga :- gb, not gc.");
    GRULE &self = r;
    r = self;
    EXPECT_EQ(str(r), "ga :- gb, not gc.");
}

TEST(Programs, ExitRulesBeforeRecursiveRules) {
    DISJUNCTION h;
    h.add(atom("pr"));
    // The four rules are identical, so only their addresses tell them apart. PROGRAM keeps
    // pointers, so this vector must neither grow nor go away while the programs are in use.
    std::vector<RULE> rules(4, RULE(&h, nullptr));
    PROGRAM inserted;
    inserted.addRecursive(&rules[0]);
    inserted.addExit(&rules[1]);
    inserted.addRecursive(&rules[2]);
    inserted.addExit(&rules[3]);
    // Exit rules 1 and 3 precede recursive rules 0 and 2, each pair in adding order, and the split
    // counts the exit rules.
    EXPECT_EQ(inserted.rules, (std::vector<const RULE *>{&rules[1], &rules[3], &rules[0], &rules[2]}));
    EXPECT_EQ(inserted.getSplit(), 2u);

    PROGRAM joined;
    joined.assign({&rules[1], &rules[3]}, {&rules[0], &rules[2]});
    EXPECT_EQ(joined.rules, inserted.rules);
    EXPECT_EQ(joined.getSplit(), 2u);
    // The copy points to the same rules but has its own split: two exit rules, then the recursive
    // part starting at rule 0.
    PROGRAM copy(joined);
    EXPECT_EQ(copy.rules, inserted.rules);
    EXPECT_EQ(size_t(copy.exit_end() - copy.exit_begin()), 2u);
    EXPECT_EQ(*copy.rec_begin(), &rules[0]);
}

}  // namespace
