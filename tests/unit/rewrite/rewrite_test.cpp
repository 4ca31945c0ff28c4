/*
 * Checks three rewritings of a parsed program by comparing the printed rules and constraints with
 * expected text: the basic simplification, the projection of unneeded variables and the renaming
 * of hidden predicates. Most tests load program text into the global IDB and Constraints, run a
 * pass on them in place and print what is left. Atoms that the parser does not write, such as
 * negated built-ins, are built by hand. The predicate table is shared by all tests of the process,
 * so each group uses predicate names with a prefix of its own.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/aggregate.h"
#include "core/options.h"
#include "grounding/builtin.h"
#include "rewrite/rewrite.h"
#include "rewrite_fixture.h"

using namespace rwtest;

namespace {

typedef PREDICATE_NAMES PT;

// Remembers both options when it is created and puts them back when its scope ends, also when a
// fatal assertion leaves the test early. It must be declared before the options are changed.
struct OptionsGuard {
    bool basic = OptionBasicRewrite, del = OptionRewriteDeleteRules;
    ~OptionsGuard() {
        OptionBasicRewrite = basic;
        OptionRewriteDeleteRules = del;
    }
};

// The outcome of one basic rewriting: the remaining program as text and the two flags that the
// pass sets.
struct Rewritten {
    std::string rules, constraints;
    bool builtins, aggregates;
};

// Loads the text, runs the basic rewriting under the given options and prints the globals it
// changed. The options are restored on return, so calls do not influence each other.
Rewritten basic(const std::string &text, bool basicOn, bool deleteRules, bool keepHeads) {
    OptionsGuard g;
    OptionBasicRewrite = basicOn;
    OptionRewriteDeleteRules = deleteRules;
    load(text);
    Rewritten r;
    BasicRewriting(IDB, Constraints, WConstraints, r.builtins, r.aggregates, keepHeads);
    r.rules = rules(IDB);
    r.constraints = constraints(Constraints);
    return r;
}

// ---------------------------------------------------------------- basic rewriting

const char *const undefinedProgram =
    "bq(1). br(2).\n"
    "bp(X) :- bq(X), bu(X).\n"
    "bs(X) :- bq(X), not bu(X).\n"
    "ba :- not bb.\n"
    "bc v bd :- bq(1), not bc.\n"
    "be :- br(2), not be.\n"
    "bf :- br(2), not bb, bu(2).\n"
    ":- br(X), bw(X).\n"
    ":- bq(X), not bu(X), not bs(X).\n";

// The predicates bu, bb and bw have no rule or fact. A positive literal over them can never hold,
// so its rule or constraint goes; a negated one is true and is dropped from the body, which makes
// "ba :- not bb." the fact "ba.". A head atom whose own negation is in the body is refuted: bc
// leaves its disjunction, and be, the only atom of its head, leaves a constraint behind.
TEST(BasicRewriting, UndefinedPredicatesAndRefutedHeads) {
    struct Row {
        bool basicOn, deleteRules, keepHeads;
        const char *rules, *constraints;
    };
    // The third switch, keepHeads, stops only the removal of refuted head atoms: bc and be stay in
    // the third row while undefined literals are still treated. The last row also shows that the
    // loader itself puts positive literals before negated ones, as in the rule for bf.
    const Row rows[] = {
        {true, true, false,
         "bs(_0) :- bq(_0).\nba.\nbd :- bq(1), not bc.\n",
         ":- bq(_0), not bs(_0).\n:- br(2), not be.\n"},
        // Rules and constraints over undefined positives stay; negatives still go.
        {true, false, false,
         "bp(_0) :- bq(_0), bu(_0).\nbs(_0) :- bq(_0).\nba.\nbd :- bq(1), not bc.\nbf :- br(2), bu(2).\n",
         ":- br(_0), bw(_0).\n:- bq(_0), not bs(_0).\n:- br(2), not be.\n"},
        {true, true, true,
         "bs(_0) :- bq(_0).\nba.\nbc v bd :- bq(1), not bc.\nbe :- br(2), not be.\n",
         ":- bq(_0), not bs(_0).\n"},
        // Without basic rewriting nothing changes, whatever -ORdr says.
        {false, true, false,
         "bp(_0) :- bq(_0), bu(_0).\nbs(_0) :- bq(_0), not bu(_0).\nba :- not bb.\nbc v bd :- bq(1), not bc.\n"
         "be :- br(2), not be.\nbf :- br(2), bu(2), not bb.\n",
         ":- br(_0), bw(_0).\n:- bq(_0), not bu(_0), not bs(_0).\n"},
    };
    for (const Row &r : rows) {
        Rewritten out = basic(undefinedProgram, r.basicOn, r.deleteRules, r.keepHeads);
        EXPECT_EQ(out.rules, r.rules) << r.basicOn << r.deleteRules << r.keepHeads;
        EXPECT_EQ(out.constraints, r.constraints) << r.basicOn << r.deleteRules << r.keepHeads;
        EXPECT_FALSE(out.builtins);
        EXPECT_FALSE(out.aggregates);
    }
}

// One built-in in a rule, a constraint or a weak constraint is enough to raise the flag.
TEST(BasicRewriting, BuiltinFlagFromEveryPart) {
    const char *const programs[] = {
        "fq(1). fa(X) :- fq(X), X < 2.",
        "fq(1). :- fq(X), X < 2.",
        "fq(1). :~ fq(X), X < 2. [1:1]",
        // Raised before the rule is dropped for its undefined literal.
        "fq(1). fa(X) :- fq(X), X < 2, fundef(X).",
    };
    // The flag must not depend on whether the simplification itself is switched on.
    for (bool on : {true, false})
        for (const char *p : programs) {
            Rewritten out = basic(p, on, true, false);
            EXPECT_TRUE(out.builtins) << p;
            EXPECT_FALSE(out.aggregates) << p;
        }
    // The counter-check: without a comparison in the program the flag stays down.
    EXPECT_FALSE(basic("fq(1). fa(X) :- fq(X).", true, true, false).builtins);
}

// Negated built-ins and aggregates are not written by the parser; other
// rewritings and front-ends make them.
TEST(BasicRewriting, NegatedBuiltinsAndAggregatesRaiseTheirFlags) {
    OptionsGuard g;
    std::vector<TERM> x = {TERM::variable(0)}, x2 = {TERM::variable(0), TERM(2, 0)};
    ATOM head("ng", &x, PT::PT_IDB), q("nq", &x, PT::PT_EDB), less("<", &x2, PT::PT_BUILTIN);
    // A built-in atom made by hand has to be registered before it is used; lit() in the
    // subsumption tests does the same.
    BUILTIN_TYPE::registerAtom(less);
    std::vector<RULE> rs(1);
    rs[0].head = new DISJUNCTION;
    rs[0].head->add(head);
    rs[0].body = new CONJUNCTION;
    rs[0].body->add(LITERAL(q, false));
    // The second argument is the negation, so this literal is the negated comparison.
    rs[0].body->add(LITERAL(less, true));
    std::vector<CONSTRAINT> cs;
    std::vector<WEAKCONSTRAINT> ws;
    bool builtins = false, aggregates = false;
    // The propositional grounder cannot evaluate a built-in: a negated one counts.
    BasicRewriting(rs, cs, ws, builtins, aggregates, false);
    EXPECT_TRUE(builtins);
    EXPECT_FALSE(aggregates);
    ASSERT_EQ(rs.size(), 1u);
    // The negated comparison is still in the body. It is not treated like a negated literal over
    // an undefined predicate, which would be dropped.
    EXPECT_EQ(rs[0].body->size(), 2u);

    CONJUNCTION inner;
    inner.add(LITERAL(ATOM("naux", &x, PT::PT_IDB), false));
    unsigned count = ATOM::Predicates.add("#count", 0, PT::PT_AGGREGATE).first;
    // An aggregate literal is an atom of the predicate "#count" that carries an AGGREGATEATOM.
    // Here it counts over naux and has the same term as lower and upper guard.
    AGGREGATEATOM *agg = new AGGREGATEATOM(AGGREGATEFUNCTION::create(AGGR_COUNT, x, inner), TERM(1, 0), true,
                                           TERM(1, 0), true, false);
    CONJUNCTION body;
    body.add(LITERAL(q, false));
    body.add(LITERAL(ATOM(count, agg), true));
    cs.emplace_back(std::move(body));
    // Removes the rule with the built-in, so only the constraint with the aggregate is left for
    // the second call.
    rs.clear();
    BasicRewriting(rs, cs, ws, builtins, aggregates, false);
    // The variable still held true from the first call, so false here shows that the pass sets its
    // flags anew and does not just raise them.
    EXPECT_FALSE(builtins);
    EXPECT_TRUE(aggregates);
    EXPECT_EQ(cs.size(), 1u);
}

// The undefined enever makes "not enever" true and empties the constraint, which no answer set can
// then satisfy. The process ends with code 0, so the call runs in the child process of a death
// test. With the basic rewriting off the constraint stays as written and the call returns.
TEST(BasicRewriting, AConstraintLeftWithoutBodyEndsTheRun) {
    EXPECT_EXIT(basic("ez(1). :- not enever.", true, true, false), ::testing::ExitedWithCode(0), "");
    Rewritten out = basic("ez(1). :- not enever.", false, true, false);
    EXPECT_EQ(out.constraints, ":- not enever.\n");
}

// ---------------------------------------------------------------- projection

std::string project(const std::string &text) {
    // Both passes work on the globals that load() fills. The constraint pass also gets IDB because
    // its auxiliary rules are added there, behind those of the first pass. The "--" in the result
    // separates rules from constraints.
    load(text);
    ProjectionRewriting(IDB);
    ProjectionRewriting(Constraints, IDB);
    return rules(IDB) + "--\n" + constraints(Constraints);
}

// The name of an auxiliary predicate encodes what was done to each argument. For kp(X,Y,a) the 2
// is the dropped second argument and [3=a] the constant in the third. Equal shapes share one
// auxiliary rule, as in kh and kk, while the constant b needs another. [2=1] says that the kept
// second argument repeats the first, 3=2 that a dropped argument repeats another, and int[5] marks
// a number.
TEST(Projection, KeysNameTheShapeOfTheProjectedLiteral) {
    EXPECT_EQ(project("kh(X) :- kp(X,Y,a), kq(X).\n"
                      "kk(Z) :- kq(Z), kp(Z,W,a).\n"
                      "km(X) :- kp(X,Y,b), kq(X).\n"),
              "kh(_0) :- \"_kp,2,[3=a]\"(_0), kq(_0).\n"
              "kk(_0) :- \"_kp,2,[3=a]\"(_0), kq(_0).\n"
              "km(_0) :- \"_kp,2,[3=b]\"(_0), kq(_0).\n"
              "\"_kp,2,[3=a]\"(_0) :- kp(_0,_1,a).\n"
              "\"_kp,2,[3=b]\"(_0) :- kp(_0,_1,b).\n--\n");
    // Repeated kept and projected variables, integers, a literal left without arguments.
    EXPECT_EQ(project("ko(X) :- kt(X,X,Y), kq(X).\n"
                      "kn :- kq(X), kp(Y,Z,Z).\n"
                      "ki(X) :- kt(X,Y,5), kq(X).\n"),
              "ko(_0) :- \"_kt,[2=1],3\"(_0,_0), kq(_0).\n"
              "kn :- \"_kq,1\", \"_kp,1,2,3=2\".\n"
              "ki(_0) :- \"_kt,2,[3=int[5]]\"(_0), kq(_0).\n"
              "\"_kt,[2=1],3\"(_0,_0) :- kt(_0,_0,_1).\n"
              "\"_kq,1\" :- kq(_0).\n"
              "\"_kp,1,2,3=2\" :- kp(_1,_2,_2).\n"
              "\"_kt,2,[3=int[5]]\"(_0) :- kt(_0,_1,5).\n--\n");
}

// A comparison over the variables of one literal can be evaluated inside its auxiliary rule, and
// then becomes part of the name. In "_kt,2>,3,[2=int[6]]" argument 2 of kt is dropped, and ">"
// compares argument 3 with the integer 6. The constraint has only that test, so it cannot share
// the rule made for kj, which also contains X < 3, and gets one of its own at the end.
TEST(Projection, BuiltinsMoveIntoTheAuxiliaryRule) {
    EXPECT_EQ(project("kg(X) :- kq(X), kt(X,Y,Z), Y < Z.\n"
                      "kj(X) :- kq(X), kt(X,Y,Z), Z > 6, X < 3.\n"
                      ":- kq(X), kt(X,Y,Z), Z > 6.\n"),
              // No local variable: the second pass moves the test alone.
              "kg(_0) :- \"_kt<,2,3\"(_0,_1,_2), kq(_0).\n"
              // Y is local; Z > 6 moves with kt(X,Y,Z), and X < 3 moves into both auxiliary rules.
              "kj(_0) :- \"_kt,2>,3,[2=int[6]]<,1,[2=int[3]]\"(_0,_2), \"_kq<,1,[2=int[3]]\"(_0).\n"
              "\"_kt<,2,3\"(_0,_1,_2) :- <(_1,_2), kt(_0,_1,_2).\n"
              "\"_kt,2>,3,[2=int[6]]<,1,[2=int[3]]\"(_0,_2) :- >(_2,6), <(_0,3), kt(_0,_1,_2).\n"
              "\"_kq<,1,[2=int[3]]\"(_0) :- <(_0,3), kq(_0).\n"
              "\"_kt,2>,3,[2=int[6]]\"(_0,_2) :- >(_2,6), kt(_0,_1,_2).\n"
              "--\n"
              ":- \"_kt,2>,3,[2=int[6]]\"(_0,_2), kq(_0).\n");
}

// Projection needs a second positive literal and a variable that occurs nowhere else. Negated
// literals count as uses: in the rule for kw both Y and Z are needed only by "not kr".
TEST(Projection, WhatIsNeverProjected) {
    const char *const unchanged[] = {
        // One positive literal that is not a built-in.
        "ku(X) :- kt(X,Y,Z).\n",
        "ks(X) :- kq(X), X < 2.\n",
        // Every variable is needed.
        "kv(X,Y) :- kt(X,Y,Z), kr(Z).\n",
        "kw(X) :- kq(X), kt(X,Y,Z), not kr(Y), not kr(Z).\n",
        // Ground.
        "kx :- kt(1,2,3), kq(1).\n",
    };
    for (const char *p : unchanged) {
        load(p);
        // project() loads the same text again, so this is the parser's own printed form of the
        // rule, with its variables already numbered.
        std::string before = rules(IDB);
        EXPECT_EQ(project(p), before + "--\n") << p;
    }
}

// The auxiliary rule for kz is in IDB when the constraint pass runs, and must come out as it went
// in. The constraint repeats Y within one literal and nowhere else, so both places are dropped and
// the name ends in 3=2.
TEST(Projection, AuxiliaryRulesAreNotProjectedAgainAndConstraintsLoseTheSystemMark) {
    load("kz(X) :- kt(X,Y,Z), kq(X), kr(Z). :- kq(X), kt(X,Y,Y).");
    ASSERT_EQ(Constraints.size(), 1u);
    // The mark has to be set between loading and rewriting, so this test calls the passes itself
    // and does not use project().
    Constraints[0].setSystemAdded(true);
    ProjectionRewriting(IDB);
    ProjectionRewriting(Constraints, IDB);
    EXPECT_EQ(rules(IDB),
              "kz(_0) :- \"_kt,2\"(_0,_2), kq(_0), kr(_2).\n"
              "\"_kt,2\"(_0,_2) :- kt(_0,_1,_2).\n"
              "\"_kt,2,3=2\"(_0) :- kt(_0,_1,_1).\n");
    EXPECT_FALSE(Constraints[0].isSystemAdded());
}

// Aggregates count as positive literals and need their guards and inner atom.
TEST(Projection, Aggregates) {
    // Variables 0, 1 and 2 play the parts of X, Y and Z: X is in the head, Y is the candidate for
    // projection and Z is what the aggregate counts.
    std::vector<TERM> x0 = {TERM::variable(0)}, x01 = {TERM::variable(0), TERM::variable(1)},
                      x2 = {TERM::variable(2)}, x21 = {TERM::variable(2), TERM::variable(1)};
    unsigned count = ATOM::Predicates.add("#count", 0, PT::PT_AGGREGATE).first;
    // Builds a count over Z with one inner atom. The name of the atom follows its number of
    // arguments, so one predicate name is not used with two arities.
    auto aggregate = [&](const std::vector<TERM> &inner, TERM guard) {
        CONJUNCTION conj;
        conj.add(LITERAL(ATOM(inner.size() == 1 ? "kagg1" : "kagg2", &inner, PT::PT_IDB), false));
        return LITERAL(ATOM(count, new AGGREGATEATOM(AGGREGATEFUNCTION::create(AGGR_COUNT, x2, conj), guard, true,
                                                     guard, true, false)),
                       false);
    };
    struct Row {
        LITERAL agg;
        bool projected;
    };
    const Row rows[] = {
        {aggregate(x2, TERM(1, 0)), true},
        {aggregate(x21, TERM(1, 0)), false},    // Y occurs in the inner atom
        {aggregate(x2, TERM::variable(1)), false},  // Y is the guard
    };
    // Each round builds kah(X) :- kar(X,Y) and the aggregate. The aggregate is the second positive
    // literal that projection asks for, so only a use of Y can prevent it.
    for (const Row &r : rows) {
        std::vector<RULE> rs(1);
        rs[0].head = new DISJUNCTION;
        rs[0].head->add(ATOM("kah", &x0, PT::PT_IDB));
        rs[0].body = new CONJUNCTION;
        rs[0].body->add(LITERAL(ATOM("kar", &x01, PT::PT_EDB), false));
        rs[0].body->add(r.agg);
        ProjectionRewriting(rs);
        // A projection adds its auxiliary rule to the same vector; otherwise the one rule stays
        // alone.
        EXPECT_EQ(rs.size(), r.projected ? 2u : 1u);
        ASSERT_EQ(rs[0].body->size(), 2u);
        // The quotes are part of the generated name. The argument 2 that it encodes is Y.
        EXPECT_EQ(std::string((*rs[0].body)[0].atom.getName()), r.projected ? "\"_kar,2\"" : "kar");
        EXPECT_TRUE((*rs[0].body)[1].atom.isAggregate());
    }
}

// ---------------------------------------------------------------- renaming

TEST(Renaming, HiddenPredicatesTakeFreePredNames) {
    std::vector<TERM> none, one = {TERM(1, 0)};
    // Takes the first name that a simple numbering would give out, so the renaming has to skip it.
    ATOM user("pred0", &one, PT::PT_EDB);
    ATOM key("\"_rn,1\"", &none, PT::PT_IDB), aux("aux#rn", &one, PT::PT_IDB), query("#query", &none, PT::PT_QUERY);
    unsigned count = ATOM::Predicates.add("#count", 0, PT::PT_AGGREGATE).first;
    // Taken once all predicates of this test are registered. The table may also hold those of
    // other tests, and the loop below covers them too.
    const unsigned n = ATOM::Predicates.size();
    // Copies of the names, since the table itself is about to change.
    std::vector<std::string> before;
    for (unsigned i = 0; i < n; ++i) before.push_back(ATOM::Predicates.getName(i));

    RenameHiddenPredicates();

    std::set<std::string> names;
    for (unsigned i = 0; i < n; ++i) {
        std::string now = ATOM::Predicates.getName(i);
        // insert() reports false for a name already seen, so this finds two predicates with the
        // same name, whether renamed or not.
        EXPECT_TRUE(names.insert(now).second) << now << " given twice";
        // Renaming concerns hidden predicates except aggregates and the query, whose fixed names
        // are kept.
        const bool renamed = ATOM::Predicates.isHidden(i) && ATOM::Predicates.getType(i) != PT::PT_AGGREGATE && before[i] != "#query";
        if (!renamed) {
            EXPECT_EQ(now, before[i]);
            continue;
        }
        // rfind with position 0 tests for a prefix only.
        EXPECT_EQ(now.rfind("pred", 0), 0u) << before[i];
        EXPECT_NE(now, "pred0") << "a user predicate's name was given away";
        // The old name still finds the predicate.
        EXPECT_EQ(ATOM::Predicates.find(before[i]), std::make_pair(i, true));
        // The new name leads to the same index as the old one, so atoms that refer to the
        // predicate by index are not affected.
        EXPECT_EQ(ATOM::Predicates.find(now), std::make_pair(i, true));
    }
    EXPECT_EQ(std::string(user.getName()), "pred0");
    EXPECT_EQ(std::string(ATOM::Predicates.getName(count)), "#count");
    EXPECT_EQ(std::string(query.getName()), "#query");
    EXPECT_TRUE(key.isHidden());
    EXPECT_TRUE(aux.isHidden());
    // Only the name changes; arity, type and the hidden mark stay.
    EXPECT_EQ(aux.getArity(), 1u);
    EXPECT_EQ(aux.getType(), PT::PT_IDB);
    EXPECT_NE(std::string(key.getName()), "\"_rn,1\"");
}

}  // namespace
