#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/program.h"
#include "grounding/grounding.h"

// Reaches the grounder's private steps for these tests.
struct GroundingProbe {
    static void updateI(GROUNDING &g) { g.UpdateI(); }
    static void computeIndices(GROUNDING &g, const OrderedBody &b) { g.computeIndices(b); }
    static GSTORE &delta(GROUNDING &g) { return *g.Delta; }
};

namespace {

using PT = PREDICATE_NAMES;
const TERM X = TERM::variable(0), Y = TERM::variable(1), Z = TERM::variable(2);

ATOM atom(const std::string &name, std::vector<TERM> args, PT::TYPE kind) {
    return ATOM(name.c_str(), &args, kind);
}

LITERAL pos(const ATOM &a) { return LITERAL(a, false); }
LITERAL neg(const ATOM &a) { return LITERAL(a, true); }

RULE rule(std::vector<ATOM> head, std::vector<LITERAL> body) {
    RULE r;
    r.head = new DISJUNCTION;
    for (ATOM &a : head) r.head->add(a);
    r.body = new CONJUNCTION;
    for (LITERAL &l : body) r.body->add(l);
    return r;
}

// Each test gets an empty program store and ground store; predicate names
// are unique per test since the predicate table lives for the process.
struct GroundingTest : ::testing::Test {
    int savedReorder = OptionGroundingReorder;
    void SetUp() override { clearAll(); }
    void TearDown() override {
        clearAll();
        OptionGroundingReorder = savedReorder;
    }
    static void clearAll() {
        IDB.clear();
        EDB.clear();
        Constraints.clear();
        WConstraints.clear();
        GroundIDB.clear();
        GroundConstraints.clear();
        GroundWConstraints.clear();
        ViolatedWConstraints.clear();
        I.clear();
    }
    static std::string str(const VATOMSET &s) {
        std::ostringstream o;
        s.foreach(AtomPrinter{o});
        return o.str();
    }
};

TEST_F(GroundingTest, BackjumpingSkipsCandidatesThatCannotHelp) {
    // b(Y) binds nothing c(X) needs: when c(X) fails, the search goes straight
    // back to a(X) instead of trying every b(Y).
    for (int i = 0; i < 20; ++i) EDB.add(atom("bj_a", {TERM(i, 0)}, PT::PT_EDB));
    for (int i = 0; i < 50; ++i) EDB.add(atom("bj_b", {TERM(i, 0)}, PT::PT_EDB));
    EDB.add(atom("bj_c", {TERM(7, 0)}, PT::PT_EDB));
    IDB.push_back(rule({atom("bj_p", {X, Y}, PT::PT_IDB)},
                       {pos(atom("bj_a", {X}, PT::PT_EDB)), pos(atom("bj_b", {Y}, PT::PT_EDB)),
                        pos(atom("bj_c", {X}, PT::PT_EDB))}));
    OptionGroundingReorder = 0;
    NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
    GROUNDING g(graph, false);
    g.init();
    bool error = false;
    ASSERT_TRUE(g.Ground(error));
    EXPECT_FALSE(error);
    // All 50 instances for X = 7 and no others.
    EXPECT_EQ(I.positive.getSet(ATOM::Predicates.find("bj_p").first).size(), 50u);
    // 20 candidates of a, one b per failing X plus 50 for X = 7, one c per (X, Y) tried:
    // far below the 20 * 50 visits of chronological backtracking.
    EXPECT_LT(g.candidatesVisited, 20u + 19u * 2u + 50u * 2u + 10u) << g.candidatesVisited;
    EXPECT_GT(g.candidatesVisited, 0u);
}

TEST_F(GroundingTest, AfterASolutionOnlyOutputVariablesAreEnumerated) {
    // The head needs only X: one fact per X, whatever the number of Y.
    for (int i = 0; i < 5; ++i) EDB.add(atom("os_a", {TERM(i, 0)}, PT::PT_EDB));
    for (int i = 0; i < 40; ++i) EDB.add(atom("os_b", {TERM(i, 0), TERM(i % 5, 0)}, PT::PT_EDB));
    IDB.push_back(rule({atom("os_p", {X}, PT::PT_IDB)},
                       {pos(atom("os_a", {X}, PT::PT_EDB)), pos(atom("os_b", {Y, X}, PT::PT_EDB))}));
    OptionGroundingReorder = 0;
    NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
    GROUNDING g(graph, false);
    g.init();
    bool error = false;
    ASSERT_TRUE(g.Ground(error));
    EXPECT_EQ(str(I.positive), "os_p(0) os_p(1) os_p(2) os_p(3) os_p(4) ");
    EXPECT_TRUE(GroundIDB.empty());
    EXPECT_LT(g.candidatesVisited, 5u + 5u * 8u);
}

// A literal bound on two arguments meets the atoms that agree on both, not
// every atom that agrees on the one its index is keyed by: the literal is
// EDB, an IDB predicate of an earlier component (I), or the recursive
// literal read from Delta. Ten values of X and Y, five of Z per pair (and a
// second Z range that the recursion adds): a lookup by X or by Y alone would
// visit 50 atoms for the 5 that match.
TEST_F(GroundingTest, TwoBoundArgumentsAreLookedUpTogether) {
    enum SOURCE { FROM_EDB, FROM_I, FROM_DELTA };
    for (SOURCE source : {FROM_EDB, FROM_I, FROM_DELTA}) {
        SCOPED_TRACE(int(source));
        clearAll();
        const std::string tag = "tb" + std::to_string(int(source)) + "_";
        const TERM W = TERM::variable(3);
        PT::TYPE facts = PT::PT_EDB;
        for (int i = 0; i < 10; ++i) {
            EDB.add(atom(tag + "a", {TERM(i, 0)}, PT::PT_EDB));
            EDB.add(atom(tag + "b", {TERM(i, 0)}, PT::PT_EDB));
        }
        for (int z = 0; z < 5; ++z) EDB.add(atom(tag + "nx", {TERM(z, 0), TERM(z + 5, 0)}, PT::PT_EDB));
        std::string joined = source == FROM_EDB ? tag + "j0" : tag + "j";
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y)
                for (int z = 0; z < 5; ++z)
                    EDB.add(atom(tag + "j0", {TERM(x, 0), TERM(y, 0), TERM(z, 0)}, facts));
        if (source != FROM_EDB)
            IDB.push_back(rule({atom(tag + "j", {X, Y, Z}, PT::PT_IDB)}, {pos(atom(tag + "j0", {X, Y, Z}, PT::PT_EDB))}));
        if (source == FROM_DELTA)
            // The second half of j comes from Delta: a and b bind X and Y first.
            IDB.push_back(rule({atom(tag + "j", {X, Y, W}, PT::PT_IDB)},
                               {pos(atom(tag + "a", {X}, PT::PT_EDB)), pos(atom(tag + "b", {Y}, PT::PT_EDB)),
                                pos(atom(tag + "j", {X, Y, Z}, PT::PT_IDB)), pos(atom(tag + "nx", {Z, W}, PT::PT_EDB))}));
        else
            IDB.push_back(rule({atom(tag + "p", {X, Y, Z}, PT::PT_IDB)},
                               {pos(atom(tag + "a", {X}, PT::PT_EDB)), pos(atom(tag + "b", {Y}, PT::PT_EDB)),
                                pos(atom(joined, {X, Y, Z}, source == FROM_EDB ? PT::PT_EDB : PT::PT_IDB))}));
        OptionGroundingReorder = 0;
        NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
        GROUNDING g(graph, false);
        g.init();
        bool error = false;
        ASSERT_TRUE(g.Ground(error));
        const std::string result = source == FROM_DELTA ? tag + "j" : tag + "p";
        EXPECT_EQ(I.positive.getSet(ATOM::Predicates.find(result).first).size(), source == FROM_DELTA ? 1000u : 500u);
        // Per pass over the body 10 a and 100 b candidates and one j atom per
        // instance (with Delta also one nx atom each, in the first of two
        // passes), and the 500 facts copied into j: 610, 1,110 and 2,220,
        // where lookups by one argument visit ten times as many j atoms.
        const unsigned expected[] = {610, 1110, 2220};
        EXPECT_LE(g.candidatesVisited, expected[source] * 11 / 10) << g.candidatesVisited;
    }
}

TEST_F(GroundingTest, BindersAndClosestBinders) {
    // p(X,Z) :- q(X,Y), r(Y,Z), s(X), not t(Z).
    EDB.add(atom("bd_q", {TERM(1, 0), TERM(2, 0)}, PT::PT_EDB));
    EDB.add(atom("bd_r", {TERM(2, 0), TERM(3, 0)}, PT::PT_EDB));
    EDB.add(atom("bd_s", {TERM(1, 0)}, PT::PT_EDB));
    EDB.add(atom("bd_t", {TERM(9, 0)}, PT::PT_EDB));
    RULE r = rule({atom("bd_p", {X, Z}, PT::PT_IDB)},
                  {pos(atom("bd_q", {X, Y}, PT::PT_EDB)), pos(atom("bd_r", {Y, Z}, PT::PT_EDB)),
                   pos(atom("bd_s", {X}, PT::PT_EDB)), neg(atom("bd_t", {Z}, PT::PT_EDB))});
    IDB.push_back(r);
    OptionGroundingReorder = 0;
    NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
    GROUNDING g(graph, false);
    g.init();
    OrderedBody body(g, *IDB[0].body, g.sizes.data(), nullptr, true, 1);
    std::vector<unsigned> head{0, 2};
    BACKJUMPING bj;
    bj.init(body, &head);
    bj.computeStructures(body, g, TC_RULE);
    EXPECT_EQ(bj.binders, (std::vector<int>{0, 0, 1}));  // X at 0, Y at 0, Z at 1
    EXPECT_EQ(bj.closestBinders, (std::vector<int>{-1, 0, 0, 1}));
    // Output variables: the head's X and Z; their binders are positions 0 and 1.
    EXPECT_EQ(bj.greatestBinderOV, 1);
    EXPECT_EQ(bj.closestBindersOV, (std::vector<int>{-1, 0, 1, 1}));
}

TEST_F(GroundingTest, IndicesFollowAtomsIntoI) {
    EDB.add(atom("ix_e", {TERM(1, 0), TERM(2, 0)}, PT::PT_EDB));
    IDB.push_back(rule({atom("ix_p", {X, Y}, PT::PT_IDB)}, {pos(atom("ix_e", {X, Y}, PT::PT_EDB))}));
    // A body that looks p up by its first argument, bound by e.
    RULE user = rule({atom("ix_q", {Y}, PT::PT_IDB)},
                     {pos(atom("ix_e", {X, Z}, PT::PT_EDB)), pos(atom("ix_p", {X, Y}, PT::PT_IDB))});
    NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
    GROUNDING g(graph, false);
    g.init();
    unsigned p = ATOM::Predicates.find("ix_p").first;
    // p(1,2) is new in Delta: positive; p(1,5) undefined.
    GSTORE &delta = GroundingProbe::delta(g);
    delta.addPositive(atom("ix_p", {TERM(1, 0), TERM(2, 0)}, PT::PT_IDB));
    delta.addUndefined(atom("ix_p", {TERM(1, 0), TERM(5, 0)}, PT::PT_IDB));
    GroundingProbe::updateI(g);
    OrderedBody body(g, *user.body, g.sizes.data(), nullptr, true, 1);
    GroundingProbe::computeIndices(g, body);
    ASSERT_TRUE(g.indices[p]);
    const INDEX_TYPE &ix = *g.indices[p];
    ASSERT_GE(ix.argState[0], 2);
    auto it = ix.iMaps[0].find(TERM(1, 0));
    ASSERT_NE(it, ix.iMaps[0].end());
    EXPECT_EQ(it->second.size(), 2u);
    // An atom merged afterwards is entered into the filled map at once.
    delta.clear();
    delta.addPositive(atom("ix_p", {TERM(1, 0), TERM(7, 0)}, PT::PT_IDB));
    // ...and one that turns from undefined to positive keeps its single entry.
    delta.addPositive(atom("ix_p", {TERM(1, 0), TERM(5, 0)}, PT::PT_IDB));
    GroundingProbe::updateI(g);
    EXPECT_EQ(ix.iMaps[0].at(TERM(1, 0)).size(), 3u);
    EXPECT_EQ(g.Istore.status(atom("ix_p", {TERM(1, 0), TERM(5, 0)}, PT::PT_IDB)), GP_POSITIVE);
    EXPECT_EQ(g.sizes[p], 4u);
}

}  // namespace

namespace {

// The distinct values per argument position of one predicate, as the body
// ordering reads them: over I, and for a recursive literal over I and Delta.
TEST_F(GroundingTest, SelectivityFollowsIAndDelta) {
    EDB.add(atom("sl_e", {TERM(1, 0), TERM(1, 0)}, PT::PT_EDB));
    EDB.add(atom("sl_e", {TERM(1, 0), TERM(2, 0)}, PT::PT_EDB));
    EDB.add(atom("sl_e", {TERM(2, 0), TERM(2, 0)}, PT::PT_EDB));
    IDB.push_back(rule({atom("sl_p", {X, Y, Z}, PT::PT_IDB)},
                       {pos(atom("sl_e", {X, Y}, PT::PT_EDB)), pos(atom("sl_e", {Y, Z}, PT::PT_EDB))}));
    NONGROUND_DEPGRAPH graph(IDB, Constraints, 0x10001);
    GROUNDING g(graph, false);
    g.init();
    DBDICTIONARY &d = *g.dictionary;
    GSTORE &delta = GroundingProbe::delta(g);
    unsigned p = ATOM::Predicates.find("sl_p").first;
    auto P = [](int a, int b, int c) { return atom("sl_p", {TERM(a, 0), TERM(b, 0), TERM(c, 0)}, PT::PT_IDB); };
    const ATOM pattern = atom("sl_p", {X, Y, Z}, PT::PT_IDB);
    auto row = [&](const ATOM &pat, bool recursive) {
        d.clear(pat.getIndex());
        std::vector<double> r;
        for (unsigned j = 0; j < pat.getArity(); ++j) r.push_back(d.getSelectivity(pat, recursive, j, &delta));
        return r;
    };
    typedef std::vector<double> R;

    // EDB; a position the pattern holds a constant at keeps 0.
    EXPECT_EQ(row(atom("sl_e", {X, Y}, PT::PT_EDB), false), (R{2, 2}));
    EXPECT_EQ(row(atom("sl_e", {X, TERM(3, 0)}, PT::PT_EDB), false), (R{2, 0}));

    delta.addPositive(P(1, 5, 7));
    delta.addUndefined(P(1, 6, 7));
    EXPECT_EQ(row(pattern, false), (R{0, 0, 0}));  // Delta is read for recursive literals only
    EXPECT_EQ(row(pattern, true), (R{1, 2, 1}));
    GroundingProbe::updateI(g);
    delta.clear();
    EXPECT_EQ(row(pattern, true), (R{1, 2, 1}));  // now in I, and Delta is empty

    // An atom of I that Delta makes positive counts once; only Delta's new values add.
    delta.addPositive(P(1, 6, 7));
    delta.addPositive(P(2, 5, 8));
    EXPECT_EQ(row(pattern, false), (R{1, 2, 1}));
    EXPECT_EQ(row(pattern, true), (R{2, 2, 2}));
    // Delta refilled with other atoms: the figures follow it.
    delta.clear();
    delta.addPositive(P(3, 9, 7));
    EXPECT_EQ(row(pattern, true), (R{2, 3, 1}));
    EXPECT_EQ(row(atom("sl_p", {X, TERM(9, 0), Z}, PT::PT_IDB), true), (R{2, 0, 1}));
    GroundingProbe::updateI(g);
    delta.clear();
    EXPECT_EQ(row(pattern, false), (R{2, 3, 1}));

    // A valid row is not computed again until it is cleared.
    EXPECT_TRUE(d.isValid(p));
    delta.addPositive(P(4, 4, 4));
    EXPECT_EQ(d.getSelectivity(pattern, true, 0, &delta), 2.0);
    EXPECT_EQ(d.peek(p, 1), 3.0);
    // The driver's clearing after an iteration leaves the rows of solved predicates.
    std::vector<uint8_t> solved(ATOM::Predicates.size(), 0);
    d.clearUnsolved(solved);
    EXPECT_FALSE(d.isValid(p));
    EXPECT_EQ(d.peek(p, 1), 0.0);
    EXPECT_EQ(d.getSelectivity(pattern, true, 0, &delta), 3.0);
    solved[p] = 1;
    d.clearUnsolved(solved);
    EXPECT_TRUE(d.isValid(p));
    EXPECT_EQ(d.peek(p, 0), 3.0);
}

}  // namespace
