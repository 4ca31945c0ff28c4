/*
 * Checks subsumption between rules from the bottom up: matching single literals, counting the
 * candidates that guide the search, deciding whether one rule subsumes another, and removing
 * subsumed rules from a program. Literals are built by hand and most rules come from program text.
 * Wherever two rules are compared, variables of the first may be replaced and those of the second
 * stand for constants. The last test compares the real pass with a plain pairwise one on random
 * programs, so the two must agree on which of several equal rules survives.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "grounding/builtin.h"
#include "rewrite/rewrite.h"
#include "rewrite/subsumption.h"
#include "rewrite_fixture.h"

using namespace rwtest;

namespace {

typedef PREDICATE_NAMES PT;

TERM V(unsigned n) { return TERM::variable(n); }
TERM C(const char *s) { return TERM(s); }

// Builds a literal and finds out by itself whether the name is a built-in: create() gives an
// object for "==" or "<" and null for a name such as "mq". The probe serves only this question and
// is freed on return. A built-in atom is also registered, an ordinary one is not.
LITERAL lit(const char *name, std::vector<TERM> args, bool neg = false) {
    std::unique_ptr<BUILTIN_TYPE> probe(BUILTIN_TYPE::create(name));
    PT::TYPE kind = probe ? PT::PT_BUILTIN : PT::PT_IDB;
    ATOM a(name, &args, kind);
    if (kind == PT::PT_BUILTIN) BUILTIN_TYPE::registerAtom(a);
    return LITERAL(a, neg);
}

// A substitution that already holds the given bindings, to test matching from a partly finished
// state.
SUBSTITUTION bound(std::vector<std::pair<unsigned, TERM>> pairs) {
    SUBSTITUTION s;
    for (auto &[v, t] : pairs) s.bind(v, t);
    return s;
}

// ---------------------------------------------------------------- literals

TEST(Matching, ExistsMatchingTable) {
    struct Row {
        LITERAL l1, l2;
        SUBSTITUTION s;
        bool expected;
    };
    std::vector<Row> rows = {
        {lit("mq", {V(0), C("a")}), lit("mq", {C("b"), C("a")}), {}, true},
        {lit("mq", {V(0), C("a")}), lit("mq", {C("b"), C("c")}), {}, false},
        // An existing binding must agree.
        {lit("mq", {V(0), C("a")}), lit("mq", {C("b"), C("a")}), bound({{0, C("c")}}), false},
        {lit("mq", {V(0), C("a")}), lit("mq", {C("b"), C("a")}), bound({{0, C("b")}}), true},
        // The other rule's variables are constants: a constant never maps onto one.
        {lit("mq", {V(0), C("a")}), lit("mq", {V(1), V(2)}), {}, false},
        {lit("mq", {V(0), V(1)}), lit("mq", {V(5), V(5)}), {}, true},
        // One variable, two different terms.
        {lit("mq", {V(0), V(0)}), lit("mq", {C("a"), C("b")}), {}, false},
        {lit("mq", {V(0), V(0)}), lit("mq", {C("a"), C("a")}), {}, true},
        {lit("mq", {V(0), V(1)}), lit("mq", {V(0), V(1)}, true), {}, false},
        {lit("mq", {V(0), V(1)}), lit("mq2", {V(0), V(1)}), {}, false},
        {lit("ms", {}), lit("ms", {}), {}, true},
        {lit("ms", {}, true), lit("ms", {}, true), {}, true},
        {lit("mr", {TERM(3, 0)}), lit("mr", {TERM(3, 0)}), {}, true},
        {lit("mr", {TERM(3, 0)}), lit("mr", {TERM(4, 0)}), {}, false},
    };
    for (const Row &r : rows) {
        // The rows are const and the function takes the substitution by reference, so it works on
        // a copy. The mask is compared afterwards because this function only answers the question,
        // while Match() below also binds.
        SUBSTITUTION s = r.s;
        EXPECT_EQ(existsMatching(r.l1, r.l2, s), r.expected) << r.l1 << " onto " << r.l2;
        EXPECT_EQ(s.boundMask(), r.s.boundMask()) << "existsMatching changed the substitution";
    }
}

// The result of Match() is the number of ways in which the literals fit, and the binding left
// behind is that of the first way. For (X,a) onto (a,b) the straight order would need a to equal
// b, so only the swapped one fits and X becomes b. In "+" and "*" only the first two arguments may
// change places; the third is the result.
TEST(Matching, SymmetricBuiltinsMatchBothWays) {
    struct Row {
        LITERAL l1, l2;
        unsigned ways;
        TERM firstBinding;  // of variable 0
    };
    std::vector<Row> rows = {
        {lit("==", {V(0), V(1)}), lit("==", {C("a"), C("b")}), 2, C("a")},
        {lit("!=", {V(0), V(1)}), lit("!=", {C("a"), C("b")}), 2, C("a")},
        {lit("+", {V(0), V(1), V(2)}), lit("+", {C("a"), C("b"), C("c")}), 2, C("a")},
        {lit("*", {V(0), V(1), V(2)}), lit("*", {C("a"), C("b"), C("c")}), 2, C("a")},
        // Only the swapped way fits: it binds.
        {lit("==", {V(0), C("a")}), lit("==", {C("a"), C("b")}), 1, C("b")},
        {lit("+", {V(0), C("a"), V(2)}), lit("+", {C("a"), C("b"), C("c")}), 1, C("b")},
        // "<" and "-" have no symmetric arguments.
        {lit("<", {V(0), V(1)}), lit("<", {C("a"), C("b")}), 1, C("a")},
        {lit("<", {V(0), C("a")}), lit("<", {C("a"), C("b")}), 0, TERM()},
        {lit("-", {V(0), C("a"), V(2)}), lit("-", {C("a"), C("b"), C("c")}), 0, TERM()},
    };
    for (const Row &r : rows) {
        SUBSTITUTION s;
        EXPECT_EQ(Match(r.l1, r.l2, s), r.ways) << r.l1 << " onto " << r.l2;
        if (r.ways) {
            // Fatal, so get() is not called for a variable without a binding.
            ASSERT_TRUE(s.isBound(0)) << r.l1;
            EXPECT_EQ(str(s.get(0)), str(r.firstBinding)) << r.l1 << " onto " << r.l2;
        } else {
            // A failed match must leave no trace, even if a variable was bound before the mismatch
            // came up: in "<"(X,a) onto "<"(a,b) X fits and the second argument does not.
            EXPECT_EQ(s.boundMask(), 0u) << r.l1;
        }
    }
}

TEST(Matching, CandidatesAndUnboundVariables) {
    CONJUNCTION body;
    body.add(lit("mq", {C("a"), C("b")}));
    body.add(lit("mq", {C("b"), C("b")}));
    body.add(lit("mq", {C("c"), C("a")}));
    size_t last = 0;
    SUBSTITUTION none;
    // mq(X,b) fits the literals 0 and 1, so the count is 2 and last is the index of the later one.
    EXPECT_EQ(countCandidates(lit("mq", {V(0), C("b")}), body, none, last), 2u);
    EXPECT_EQ(last, 1u);
    // With Y already bound to a only mq(c,a) at index 2 is left.
    EXPECT_EQ(countCandidates(lit("mq", {V(0), V(1)}), body, bound({{1, C("a")}}), last), 1u);
    EXPECT_EQ(last, 2u);
    EXPECT_EQ(countCandidates(lit("mq", {V(0), C("c")}), body, none, last), 0u);
    // Without a candidate the index is the size of the body, which is no valid position.
    EXPECT_EQ(last, body.size());

    // The atom with fewest candidates wins; on a tie the one with more unbound variables.
    DISJUNCTION h1, h2;
    h1.add(lit("mq", {V(0), V(1)}).atom);
    h1.add(lit("mr", {V(0)}).atom);
    h2.add(lit("mq", {C("a"), C("a")}).atom);
    h2.add(lit("mr", {C("a")}).atom);
    // 9 is no index into either head, so the expected values below must have been written by the
    // call.
    size_t atom = 9, candidate = 9;
    // mq(X,Y) and mr(X) have one candidate each. The tie goes to mq, at index 0, with two unbound
    // variables against one.
    EXPECT_EQ(calculateMinCandidates(h1, h2, none, atom, candidate), 1u);
    EXPECT_EQ(atom, 0u);
    EXPECT_EQ(candidate, 0u);
    // Now mr has two candidates and mq still one, so mq wins by the count alone.
    h2.add(lit("mr", {C("b")}).atom);
    EXPECT_EQ(calculateMinCandidates(h1, h2, none, atom, candidate), 1u);
    EXPECT_EQ(atom, 0u);
    // Both have two candidates again and mq wins the tie. Its candidates are at 0 and 3, and the
    // later index is reported.
    h2.add(lit("mq", {C("b"), C("a")}).atom);
    EXPECT_EQ(calculateMinCandidates(h1, h2, none, atom, candidate), 2u);
    EXPECT_EQ(atom, 0u);
    EXPECT_EQ(candidate, 3u);
    // h2 has no atom over ms, so the minimum is 0: this atom has nowhere to go and h1 cannot be
    // mapped.
    h1.add(lit("ms", {}).atom);
    EXPECT_EQ(calculateMinCandidates(h1, h2, none, atom, candidate), 0u);

    // Distinct unbound variables are counted, so mq(X,X) has one and does not beat mr(Y), and a
    // bound variable no longer counts. Equal counts give false, except that an atom with arguments
    // beats one without, as in the last line.
    EXPECT_TRUE(moreNotYetInstantiatedVars(lit("mq", {V(0), V(1)}), lit("mr", {V(0)}), none));
    EXPECT_FALSE(moreNotYetInstantiatedVars(lit("mq", {V(0), V(0)}), lit("mr", {V(1)}), none));
    EXPECT_FALSE(moreNotYetInstantiatedVars(lit("mq", {V(0), V(1)}), lit("mr", {V(2)}), bound({{0, C("a")}})));
    EXPECT_FALSE(moreNotYetInstantiatedVars(lit("ms", {}), lit("ms", {}), none));
    EXPECT_TRUE(moreNotYetInstantiatedVars(lit("mr", {C("a")}), lit("ms", {}), none));
}

// ---------------------------------------------------------------- rules

TEST(Subsumes, Table) {
    struct Row {
        const char *r1, *r2;
        bool expected;
    };
    const Row rows[] = {
        {"p(X) :- q(X).", "p(a) :- q(a), r(a).", true},
        {"p(a) :- q(a), r(a).", "p(X) :- q(X).", false},
        {"pp(X,Y) :- qq(X,Y).", "pp(X,X) :- qq(X,Y).", false},
        {"pp(X,Y) :- qq(X,Y).", "pp(X,X) :- qq(X,X).", true},
        {"p(X) :- q(X), r(X).", "p(X) :- q(X).", false},
        {"p(X) :- t(X), not q(X).", "p(X) :- t(X), not q(X), r(X).", true},
        {"p(X) :- t(X), not q(X).", "p(X) :- t(X), q(X), r(X).", false},
        {"p(X) :- q(X).", "p(Y) :- q(Y).", true},
        // Head atoms map into the head, body literals into the body.
        {"p(X) :- r(X).", "p(X) v q(X) :- r(X).", true},
        {"p(X) v q(X) :- r(X).", "p(X) :- r(X).", false},
        {"p(X) :- r(X).", "r(X) :- p(X).", false},
        // The subsumed rule's variables are constants to the subsuming one.
        {"p(X) :- qq(X,a).", "p(Y) :- qq(Y,Z).", false},
        {"p(X) :- qq(X,Y).", "p(X) :- qq(X,X).", true},
        {"p(X) :- qq(X,Y), r(Y).", "p(X) :- qq(X,Z), r(W), qq(X,W).", true},
        // Built-ins: "==" and "+" may swap their first two arguments, "<" may not.
        {"s(X) :- qq(X,Y), X == Y.", "s(X) :- qq(X,Y), Y == X.", true},
        {"s(Z) :- qq(X,Y), r(Z), Z = X + Y.", "s(Z) :- qq(X,Y), r(Z), +(Y,X,Z).", true},
        {"s(X) :- qq(X,Y), X < Y.", "s(X) :- qq(X,Y), Y < X.", false},
        {"s(X) :- qq(X,Y), X < Y.", "s(X) :- qq(X,Y), X < Y, r(Y).", true},
    };
    for (const Row &r : rows) {
        // Each rule is loaded separately, so the variables of both are numbered from 0 and the
        // same number in a and b means different variables.
        RULE a = rule(r.r1), b = rule(r.r2);
        // Printed beforehand to show that the test leaves both rules as they were.
        std::string before1 = str(a), before2 = str(b);
        EXPECT_EQ(subsumes(a, b), r.expected) << r.r1 << "  over  " << r.r2;
        EXPECT_EQ(str(a), before1);
        EXPECT_EQ(str(b), before2);
    }
}

// A fact has no body to map, so its head alone decides, and it subsumes each rule whose head
// contains p(a). The reverse fails, because the literal r(a) finds no partner in a rule without
// body. A rule subsumes itself.
TEST(Subsumes, RulesWithoutBody) {
    RULE f = fact("p", {C("a")});
    EXPECT_TRUE(subsumes(f, rule("p(a) v q(a) :- r(a).")));
    EXPECT_FALSE(subsumes(f, rule("q(a) :- r(a).")));
    EXPECT_FALSE(subsumes(rule("p(a) :- r(a)."), f));
    EXPECT_TRUE(subsumes(f, f));
}

// ---------------------------------------------------------------- passes

TEST(SubsumptionPass, KeepsTheGeneralRuleAndTheLaterOfTwoEqualRules) {
    load("p(X) :- q(X). p(a) :- q(a), r(a).");
    SubsumptionCheckingRewriting(IDB);
    EXPECT_EQ(rules(IDB), "p(_0) :- q(_0).\n");

    // Indices 0 to 4 hold p(X), t(X), p(a), p(Y) and u(X). Index 2 falls to index 0, which in turn
    // falls to the equal rule at 3, so the remaining p rule stands behind t.
    load("p(X) :- q(X). t(X) :- q(X). p(a) :- q(a), r(a). p(Y) :- q(Y). u(X) :- r(X), not q(X).");
    // The first p rule goes (a later equal rule subsumes it) after it took
    // the specialised one; the later equal rule stays in its place.
    SubsumptionCheckingRewriting(IDB);
    EXPECT_EQ(rules(IDB), "t(_0) :- q(_0).\np(_0) :- q(_0).\nu(_0) :- r(_0), not q(_0).\n");
}

TEST(SubsumptionPass, RangeTest) {
    load("p(a) :- q(a), r(a). t(X) :- q(X). p(b) :- q(b). p(X) :- q(X), r(X). t(a) :- q(a).");
    // A copy is needed here, since rule() below loads new text into IDB and clears it.
    const std::vector<RULE> program = IDB;
    std::vector<RULE> v = program;
    RULE general = rule("p(X) :- q(X).");
    // Range [0, 4): the p rules go, t(X) stays, the rule after the range stays.
    EXPECT_FALSE(subsumption(general, v, 0, 4));
    EXPECT_EQ(rules(v), "t(_0) :- q(_0).\nt(a) :- q(a).\n");

    v = program;
    // The end of the range is exclusive: of positions 1 and 2 only p(b) goes, while the p rules at
    // 0 and 3 stay although the general rule subsumes them.
    EXPECT_FALSE(subsumption(general, v, 1, 3));
    EXPECT_EQ(rules(v), "p(a) :- q(a), r(a).\nt(_0) :- q(_0).\np(_0) :- q(_0), r(_0).\nt(a) :- q(a).\n");

    // An equal rule in the range answers true and stays.
    load("p(Y) :- q(Y). p(a) :- q(a).");
    v = IDB;
    // True means that a rule in the range subsumes the given one. Here p(a) also stays, although
    // the general rule subsumes it.
    EXPECT_TRUE(subsumption(general, v, 0, 2));
    EXPECT_EQ(rules(v), "p(_0) :- q(_0).\np(a) :- q(a).\n");
}

// The pass straight from its definition: every later rule in turn.
void naivePass(std::vector<RULE> &v) {
    size_t i = 0;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty vector.
    while (i + 1 < v.size()) {
        bool restart = false;
        for (size_t j = i + 1; j < v.size();) {
            // Asked before the opposite direction. For two equal rules both answers are true, so
            // this order is what removes the earlier rule and keeps the later one.
            if (subsumes(v[j], v[i])) {
                v.erase(v.begin() + long(i));
                // After the erase, index i already names the next rule, so the outer loop must not
                // advance.
                restart = true;
                break;
            }
            if (subsumes(v[i], v[j]))
                v.erase(v.begin() + long(j));
            else
                ++j;
        }
        if (!restart) ++i;
    }
}

// Random rules over few predicates, constants and variables, with copies,
// specialisations and symmetric built-ins, so that many pairs subsume.
TEST(SubsumptionPass, SameVerdictsAsTestingEveryPair) {
    // The seed is fixed, so the programs are the same in each run and a failing round can be
    // repeated.
    std::mt19937 rng(7);
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    struct P {
        const char *name;
        unsigned arity;
    };
    const P preds[] = {{"rp", 1}, {"rq", 2}, {"rr", 1}, {"rs", 0}};
    // Two times in three a variable with a number below vars, otherwise one of two constants. The
    // small choice makes matches frequent.
    auto term = [&](unsigned vars) { return pick(3) ? V(pick(vars)) : C(pick(2) ? "a" : "b"); };
    auto atomOf = [&](const P &p, unsigned vars) {
        std::vector<TERM> args;
        for (unsigned k = 0; k < p.arity; ++k) args.push_back(term(vars));
        return ATOM(p.name, &args, PT::PT_IDB);
    };
    unsigned removed = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<RULE> v;
        const unsigned n = 2 + pick(30);
        while (v.size() < n) {
            // About a third of the rules after the first are copies. An unchanged copy gives a
            // pair of equal rules, and one with a further body literal is a specialisation of its
            // source.
            if (!v.empty() && pick(3) == 0) {
                // A copy, possibly with one more body literal.
                RULE r = v[pick(unsigned(v.size()))];
                if (pick(2)) {
                    // The copied rule may be one made without a body, which then has to be created
                    // before a literal can be added.
                    if (!r.body) r.body = new CONJUNCTION;
                    r.body->add(LITERAL(atomOf(preds[pick(4)], 3), pick(4) == 0));
                }
                v.push_back(std::move(r));
                continue;
            }
            const unsigned vars = 1 + pick(3);
            RULE r;
            r.head = new DISJUNCTION;
            for (unsigned h = 1 + pick(2); h; --h) r.head->add(atomOf(preds[pick(4)], vars));
            // One rule in six has no body at all. Of the others some get an empty one, when
            // pick(4) gives 0 and no comparison follows, so both forms of a missing condition
            // occur.
            if (pick(6)) {
                r.body = new CONJUNCTION;
                for (unsigned b = pick(4); b; --b) r.body->add(LITERAL(atomOf(preds[pick(4)], vars), pick(4) == 0));
                if (pick(4) == 0) r.body->add(lit(pick(2) ? "==" : "<", {term(vars), term(vars)}));
            }
            v.push_back(std::move(r));
        }
        // Both passes edit their vector in place, so the plain one gets a copy of its own.
        std::vector<RULE> expected = v;
        naivePass(expected);
        SubsumptionCheckingRewriting(v);
        // The comparison of the whole text covers which rules survive and also their order. It is
        // fatal, so the first differing round is the one reported.
        ASSERT_EQ(rules(v), rules(expected)) << "round " << round;
        removed += unsigned(n - v.size());
    }
    // More than one removal per round on average; with hardly any removals the agreement above
    // would prove little.
    EXPECT_GT(removed, 300u);  // the rounds do exercise removals
}

}  // namespace
