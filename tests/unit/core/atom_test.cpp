/*
 * Checks the predicate table, the order, printing and copying of atoms, and the interning of
 * ground atoms. ATOM::Predicates and the ground atom store are shared by the whole process, so
 * tests on them use predicate names of their own and compare sizes with an earlier count. The
 * table tests instead build a local PREDICATE_NAMES, where indexes start at 0. The death tests run
 * the failing statement in a child process and check its exit status and error text.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/atom.h"

namespace {

using PT = PREDICATE_NAMES;

std::string str(const ATOM &a) {
    std::ostringstream o;
    o << a;
    return o.str();
}

ATOM atom(const char *name, std::vector<TERM> args, PT::TYPE kind = PT::PT_UNDEF) {
    return ATOM(name, &args, kind);
}

// add returns the index and whether the use was accepted. An undefined kind can still become EDB,
// and a later undefined use leaves EDB in place. Another known kind or another arity is refused
// without changing the entry.
TEST(Predicates, AddTransitions) {
    PREDICATE_NAMES p;
    EXPECT_EQ(p.add("p", 1, PT::PT_UNDEF), std::make_pair(0u, true));
    EXPECT_EQ(p.add("p", 1, PT::PT_EDB), std::make_pair(0u, true));
    EXPECT_EQ(p.getType(0), PT::PT_EDB);
    EXPECT_EQ(p.add("p", 1, PT::PT_UNDEF), std::make_pair(0u, true));
    EXPECT_EQ(p.add("p", 1, PT::PT_EDB), std::make_pair(0u, true));
    EXPECT_EQ(p.add("p", 1, PT::PT_IDB), std::make_pair(0u, false));
    EXPECT_EQ(p.getType(0), PT::PT_EDB);
    EXPECT_EQ(p.add("p", 2, PT::PT_EDB), std::make_pair(0u, false));
    EXPECT_EQ(p.getArity(0), 1u);
    EXPECT_EQ(p.add("q", 0, PT::PT_IDB), std::make_pair(1u, true));
    EXPECT_EQ(p.size(), 2u);
    EXPECT_EQ(p.find("q"), std::make_pair(1u, true));
    // A miss also returns index 0, which is a valid predicate, so callers have to look at the
    // flag.
    EXPECT_EQ(p.find("r"), std::make_pair(0u, false));
}

TEST(Predicates, HiddenPrefixes) {
    PREDICATE_NAMES p;
    struct Row {
        const char *name;
        PT::TYPE kind;
        bool hidden;
    } rows[] = {
        {"aux#1", PT::PT_IDB, true},    {"#count", PT::PT_AGGREGATE, true}, {"#query", PT::PT_QUERY, true},
        {"__parent", PT::PT_IDB, true}, {"magic#p", PT::PT_IDB, true},      {"\"_key\"", PT::PT_IDB, true},
        {"\"key\"", PT::PT_IDB, false}, {"#int", PT::PT_BUILTIN, false},    {"-aux#1", PT::PT_IDB, false},
        {"p", PT::PT_IDB, false},       {"_p", PT::PT_IDB, false},          {"magic", PT::PT_IDB, false},
    };
    // The prefix is matched at the start of the name, after an opening quote if there is one. A
    // leading minus therefore keeps "-aux#1" visible, and "_p" and "magic" are too short to match.
    for (const Row &r : rows) {
        unsigned i = p.add(r.name, 1, r.kind).first;
        EXPECT_EQ(p.isHidden(i), r.hidden) << r.name;
    }
    // The flag is fixed at first entry.
    unsigned i = p.add("#int", 1, PT::PT_BUILTIN).first;
    EXPECT_FALSE(p.isHidden(i));
}

TEST(Atoms, OrderPrintAndCopy) {
    ATOM pb = atom("ap", {TERM("ab_b")});
    ATOM pa = atom("ap", {TERM("ab_a")});
    ATOM p10 = atom("ap", {TERM(10, 0)});
    ATOM p9 = atom("ap", {TERM(9, 0)});
    // On atoms != is a three-way comparison: negative, zero or positive, not a truth value.
    EXPECT_LT(pb != pa, 0);  // b was interned first
    EXPECT_LT(p9 != p10, 0);
    // String constants come before integers.
    EXPECT_LT(pa != p9, 0);
    ATOM q = atom("aq", {});
    EXPECT_EQ(str(q), "aq");
    EXPECT_EQ(str(p10), "ap(10)");
    ATOM wide = atom("awide", {TERM("x"), TERM(1, 0), TERM::variable(2), TERM("y"), TERM(5, 0)});
    EXPECT_EQ(str(wide), "awide(x,1,_2,y,5)");
    ATOM copy = wide;
    EXPECT_EQ(copy != wide, 0);
    ATOM moved = std::move(copy);
    EXPECT_EQ(str(moved), "awide(x,1,_2,y,5)");
    copy = moved;
    // Self-assignment has to leave the arguments intact.
    copy = copy;
    EXPECT_EQ(str(copy), "awide(x,1,_2,y,5)");
    EXPECT_FALSE(wide.isGround());
}

TEST(Atoms, SubstitutionReplacesOnlyBoundVariables) {
    TERM s[60];
    s[0] = TERM("sa");
    // Only _0 has a value in s at first, so _1 stays. The function term prints as _0 too, yet is
    // not replaced.
    ATOM a = atom("sp", {TERM::variable(0), TERM::variable(1), TERM::function(0), TERM(3, 0)});
    ATOM g(a, s);
    EXPECT_EQ(str(g), "sp(sa,_1,_0,3)");
    s[1] = TERM(7, 0);
    EXPECT_EQ(str(ATOM(a, s)), "sp(sa,7,_0,3)");
}

TEST(Atoms, Complementary) {
    ATOM neg = atom("-cp", {TERM("a")});
    ATOM out;
    std::vector<TERM> args{TERM("a")};
    EXPECT_FALSE(neg.getComplementary(&args, out));  // only -cp exists
    EXPECT_FALSE(neg.occursComplementary());
    // Creating this atom enters cp in the table; from here on the lookup succeeds in both
    // directions.
    ATOM pos = atom("cp", {TERM("a")});
    EXPECT_TRUE(neg.getComplementary(&args, out));
    EXPECT_EQ(str(out), "cp(a)");
    EXPECT_TRUE(pos.getComplementary(&args, out));
    EXPECT_EQ(str(out), "-cp(a)");
    EXPECT_TRUE(pos.occursComplementary());
    EXPECT_FALSE(ATOM::getAtomByPredName("nosuch", &args, out));
}

TEST(GroundAtoms, InterningIsOncePerAtom) {
    ATOM a = atom("gp", {TERM("a")});
    ATOM b = atom("gp", {TERM("a")});
    ATOM n = atom("-gp", {TERM("a")});
    unsigned before = GATOM::size();
    GATOM ga(a), gb(b), gn(n);
    EXPECT_EQ(ga, gb);
    EXPECT_NE(ga, gn);
    // a and b share one entry, and -gp(a) takes the second. The failed lookup below must not add a
    // third.
    EXPECT_EQ(GATOM::size(), before + 2);
    EXPECT_EQ(GATOM::lookup(n), std::make_pair(gn.getIndex(), true));
    EXPECT_FALSE(GATOM::lookup(atom("gp", {TERM("zz")})).second);
    EXPECT_EQ(GATOM::size(), before + 2);
    std::ostringstream o;
    o << gn;
    EXPECT_EQ(o.str(), "-gp(a)");
}

TEST(GroundAtoms, ManyAtomsKeepTheirIndexes) {
    std::vector<unsigned> ids;
    for (int i = 0; i < 50000; ++i) ids.push_back(GATOM(atom("many", {TERM(i, 0), TERM(i % 7, 0)})).getIndex());
    for (int i = 0; i < 50000; i += 997)
        EXPECT_EQ(GATOM(atom("many", {TERM(i, 0), TERM(i % 7, 0)})).getIndex(), ids[i]);
    // 1234 % 7 is 2, since 7 * 176 is 1232.
    EXPECT_EQ(str(GATOM(ids[1234]).getAtom()), "many(1234,2)");
}

TEST(AtomsDeathTest, ArityClashExitsWithStatusOne) {
    // Runs before the child process, so arity 1 is already on record when the second use exits.
    atom("clash", {TERM("a")});
    EXPECT_EXIT(atom("clash", {TERM("a"), TERM("b")}), ::testing::ExitedWithCode(1),
                "^clash, first used with arity 1, now seen with arity 2\\.\n$");
}

TEST(AtomsDeathTest, KindClashIsAnInternalError) {
    atom("kclash", {}, PT::PT_EDB);
    EXPECT_EXIT(atom("kclash", {}, PT::PT_IDB), ::testing::ExitedWithCode(99),
                "An internal error occurred \\(ATOM constructor\\)\\.\nPlease contact <.*>!\n");
}

TEST(AtomsDeathTest, QueryAtomsNeverClash) {
    atom("#query", {TERM::variable(0)}, PT::PT_QUERY);
    ATOM q = atom("#query", {TERM::variable(0), TERM::variable(1)}, PT::PT_QUERY);
    EXPECT_EQ(str(q), "#query(_0,_1)");
}

TEST(AtomsDeathTest, FunctionBuiltinsTakeAnyArity) {
    atom("#function_pack", {TERM("f"), TERM::variable(0), TERM::variable(1)}, PT::PT_BUILTIN);
    ATOM b = atom("#function_pack", {TERM("f"), TERM::variable(0), TERM::variable(1), TERM::variable(2)},
                  PT::PT_BUILTIN);
    EXPECT_EQ(b.getArity(), 4u);
}

TEST(GroundAtomsDeathTest, NewAtomAfterFreezingIsAnInternalError) {
    ATOM a = atom("frozenp", {TERM("a")});
    // Interned before freezing, so that the child can show that existing atoms are still found.
    GATOM ga(a);
    // GATOM::frozen is set only in the child, so later tests can still intern atoms. Exit status 3
    // tells a wrong index from the expected 99.
    EXPECT_EXIT(
        {
            GATOM::frozen = true;
            GATOM again(a);  // an existing atom is fine
            if (again != ga) std::exit(3);
            GATOM fresh(atom("frozenp", {TERM("new")}));
        },
        ::testing::ExitedWithCode(99), "An internal error occurred \\(freeze violation\\)\\.");
}

}  // namespace
