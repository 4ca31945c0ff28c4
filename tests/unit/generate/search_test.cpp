// Answer sets against a brute-force enumerator, optimisation, deep searches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "gen_fixture.h"

using namespace gentest;

namespace {

Program randomProgram(std::mt19937 &rng, unsigned atoms, unsigned nRules, bool disjunctive, bool withWeak) {
    auto name = [](unsigned i) { return "y" + std::to_string(i); };
    auto pick = [&](unsigned k, std::vector<unsigned> &taken) {
        std::vector<unsigned> out;
        for (unsigned i = 0; i < k; ++i) {
            unsigned a = rng() % atoms;
            if (std::find(taken.begin(), taken.end(), a) == taken.end()) {
                taken.push_back(a);
                out.push_back(a);
            }
        }
        return out;
    };
    auto bodyText = [&](std::vector<unsigned> &taken, unsigned maxPos, unsigned maxNeg) {
        std::string b;
        for (unsigned a : pick(rng() % (maxPos + 1), taken)) b += (b.empty() ? "" : ", ") + name(a);
        for (unsigned a : pick(rng() % (maxNeg + 1), taken)) b += (b.empty() ? "" : ", ") + ("not " + name(a));
        return b;
    };
    std::string text;
    for (unsigned r = 0; r < nRules; ++r) {
        std::vector<unsigned> taken;
        unsigned hs = disjunctive && rng() % 3 == 0 ? 2 + rng() % 2 : 1;
        std::string h;
        for (unsigned a : pick(hs, taken)) h += (h.empty() ? "" : " v ") + name(a);
        std::string b = bodyText(taken, 2, 2);
        text += h + (b.empty() ? "" : " :- " + b) + ". ";
    }
    for (unsigned c = rng() % 3; c-- > 0;) {
        std::vector<unsigned> taken;
        std::string b = bodyText(taken, 2, 1);
        if (!b.empty()) text += ":- " + b + ". ";
    }
    if (withWeak)
        for (unsigned w = 1 + rng() % 3; w-- > 0;) {
            std::vector<unsigned> taken;
            std::string b = bodyText(taken, 2, 1);
            if (!b.empty())
                text += ":~ " + b + " = " + std::to_string(1 + rng() % 3) + "@" + std::to_string(1 + rng() % 2) + ". ";
        }
    Program p(text);
    for (unsigned i = 0; i < atoms; ++i) p.use(name(i));
    if (withWeak && p.levels == 0) p.levels = 1;
    return p;
}

bool groundHCF(const Program &p) {
    sizeTables();
    std::vector<GCONSTRAINT> none;
    GROUND_DEPGRAPH g(p.rules, none, 0);
    return g.isHCF();
}

std::string text(const std::vector<Model> &ms) {
    std::string s;
    for (const Model &m : ms) s += show(m) + " ";
    return s;
}

struct Config {
    const char *name;
    Options o;
};

std::vector<Config> configs(bool hcf) {
    const int G = MODEL_GENERATOR::GUS, C = MODEL_GENERATOR::MODEL_CHECK, H = MODEL_GENERATOR::HCF;
    std::vector<Config> out;
    for (bool heur : {true, false})
        for (bool neg : {true, false}) {
            Options o;
            o.heuristics = heur;
            o.negpts = neg;
            o.flags = G | C;
            out.push_back({"gus+check", o});
            o.flags = C;
            out.push_back({"check", o});
            if (hcf) {
                o.flags = G | C | H;
                out.push_back({"gus+hcf", o});
                o.flags = G;
                out.push_back({"gus only", o});
            }
        }
    return out;
}

}  // namespace

TEST(Search, HandWrittenPrograms) {
    struct Case {
        const char *program;
        std::vector<std::vector<const char *>> models;
    };
    const Case cases[] = {
        {"a :- not b. b :- not a.", {{"a"}, {"b"}}},
        {"a :- not a.", {}},
        {"p :- q. q :- p. p :- not r. r :- not p.", {{"p", "q"}, {"r"}}},
        {"a v b v c. :- a.", {{"b"}, {"c"}}},
        {"a v b :- c. c. :- not a, not b.", {{"a", "c"}, {"b", "c"}}},
        {"x :- y. y :- x. :- not x.", {}},
        {"a. b :- a, not c. c :- not b.", {{"a", "b"}, {"a", "c"}}},
    };
    for (const Case &c : cases) {
        Program p(c.program);
        std::set<Model> want;
        for (const auto &m : c.models) {
            Model s;
            for (const char *a : m) s.insert(atomId(a));
            want.insert(s);
        }
        ASSERT_EQ(asSet(bruteForce(p)), want) << c.program;
        for (const Config &cfg : configs(groundHCF(p))) {
            Collected got = solve(p, cfg.o);
            EXPECT_EQ(asSet(got.models), want) << c.program << " [" << cfg.name << "] got " << text(got.models);
            EXPECT_EQ(got.models.size(), want.size()) << c.program << " [" << cfg.name << "] duplicates";
        }
    }
}

TEST(Search, RandomProgramsMatchBruteForce) {
    std::mt19937 rng(4711);
    unsigned checked = 0;
    for (int round = 0; round < 400; ++round) {
        bool disjunctive = round % 2 == 1;
        Program p = randomProgram(rng, 6 + rng() % 3, 5 + rng() % 6, disjunctive, false);
        bool hcf = groundHCF(p);
        if (!hcf) continue;  // the stand-in stability check is exact for these only
        std::vector<Model> want = bruteForce(p);
        for (const Config &cfg : configs(hcf)) {
            Collected got = solve(p, cfg.o);
            ASSERT_EQ(asSet(got.models), asSet(want))
                << "round " << round << " [" << cfg.name << (cfg.o.heuristics ? " heur" : " scan")
                << (cfg.o.negpts ? " negpts" : " pospts") << "] want " << text(want) << " got " << text(got.models) << "\n" << programText(p);
            ASSERT_EQ(got.models.size(), want.size()) << "round " << round << " duplicates";
        }
        ++checked;
    }
    EXPECT_GT(checked, 200u);
}

// Three-literal constraints keep no counters either: the search with them
// is the search with counted ones, answer sets, costs and figures, whether
// their literals are positive or negative, fixed by facts or repeated.
TEST(Search, ThreeLiteralConstraintsActLikeCountedOnes) {
    std::mt19937 rng(1123);
    unsigned stateless = 0;
    for (int round = 0; round < 250; ++round) {
        const unsigned n = 5 + rng() % 5;
        auto lit = [&](bool allowNegative) {
            std::string a = "x" + std::to_string(rng() % n);
            return allowNegative && rng() % 3 == 0 ? "not " + a : a;
        };
        std::string src = "f. ";
        for (unsigned i = 0; i < n; ++i) src += "x" + std::to_string(i) + " v y" + std::to_string(i) + ". ";
        for (unsigned c = 0, m = n + rng() % (2 * n); c < m; ++c) {
            src += ":- " + lit(true) + ", " + lit(true) + ", " + (rng() % 8 == 0 ? std::string("f") : lit(true)) + ". ";
            if (rng() % 4 == 0) src += ":- " + lit(false) + ", " + lit(true) + ". ";
        }
        if (rng() % 3 == 0) src += "z :- x0, not x1. :- z, x2, not y3. ";
        if (rng() % 3 == 0) src += ":~ x1, y2, not x3 = 2@1. :~ y0 = 1@1. ";
        Program p(src);
        for (bool heur : {true, false}) {
            Options o;
            o.heuristics = heur;
            o.flags = MODEL_GENERATOR::MODEL_CHECK;
            Collected kept = solve(p, o);
            o.statelessTriples = false;
            Collected counted = solve(p, o);
            ASSERT_EQ(text(kept.models), text(counted.models)) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(kept.costs, counted.costs) << "round " << round;
            ASSERT_EQ(kept.figures, counted.figures) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(kept.skippedLevels, counted.skippedLevels) << "round " << round;
        }
        stateless += p.constraints.size();
    }
    EXPECT_GT(stateless, 2000u);
}

// The unfounded sets kept up to date through the sources of the atoms are
// those of the whole component at every computation, whatever the search.
TEST(Search, KeptUnfoundedSetsAreTheComponents) {
    std::mt19937 rng(5772);
    unsigned checks = 0, compared = 0;
    for (int round = 0; round < 300; ++round) {
        Program p(positiveLoops(rng));
        const bool hcf = groundHCF(p);
        const std::vector<Model> want = hcf ? bruteForce(p) : std::vector<Model>();
        for (bool heur : {true, false})
            for (bool neg : {true, false}) {
                Options o;
                o.heuristics = heur;
                o.negpts = neg;
                Collected got = solve(p, o);
                ASSERT_EQ(got.gusMismatches, 0u) << "round " << round << "\n" << programText(p);
                checks += got.gusChecks;
                if (hcf) {
                    ASSERT_EQ(asSet(got.models), asSet(want)) << "round " << round << "\n" << programText(p);
                    ++compared;
                }
            }
    }
    EXPECT_GT(checks, 5000u);
    EXPECT_GT(compared, 400u);
}

// Choices between pairs, tied loosely by rules over them (and, with
// evenLoops, by pairs of rules through default negation): most look-aheads
// and most of the ranking stay the same from one choice point to the next.
static std::string looselyTiedPairs(std::mt19937 &rng, unsigned pairs, unsigned minRules, bool evenLoops) {
    auto atom = [&](const char *p, unsigned i) { return p + std::to_string(i % pairs); };
    std::string src;
    for (unsigned i = 0; i < pairs; ++i) src += atom("a", i) + " v " + atom("b", i) + ". ";
    for (unsigned j = 0, n = minRules + rng() % pairs; j < n; ++j) {
        src += atom("c", rng()) + " :- " + atom("a", rng()) + (rng() % 2 ? ", not " : ", ") + atom("b", rng()) + ". ";
        if (rng() % 3 == 0) src += atom("d", rng()) + " v " + atom("e", rng()) + " :- " + atom("c", rng()) + ". ";
        if (rng() % 3 == 0) src += ":- " + atom("c", rng()) + ", " + atom(rng() % 2 ? "d" : "a", rng()) + ". ";
        if (evenLoops && rng() % 4 == 0)
            src += atom("f", rng()) + " :- not " + atom("g", rng()) + ". " + atom("g", rng()) + " :- not " + atom("f", rng()) + ". ";
    }
    return src;
}

// Independent random 3-CNF parts side by side, some with weak constraints:
// a part that fails does so whatever the other parts chose.
static std::string independentParts(std::mt19937 &rng, bool weak) {
    std::string src;
    for (unsigned part = 0, parts = 2 + rng() % 3; part < parts; ++part) {
        const unsigned n = 5 + rng() % 8;
        auto var = [&](unsigned v, bool positive) {
            return std::string(positive ? "x" : "nx") + std::to_string(part) + "_" + std::to_string(v);
        };
        for (unsigned v = 0; v < n; ++v) src += var(v, true) + " v " + var(v, false) + ". ";
        for (unsigned c = 0, m = n * 4 + rng() % (n + 1); c < m; ++c) {
            std::string body;
            for (unsigned k = 0; k < 3; ++k) body += (k ? ", " : "") + var(rng() % n, rng() % 2);
            src += ":- " + body + ". ";
        }
        if (weak && rng() % 2) src += ":~ " + var(0, true) + " = 1@1. :~ " + var(1, false) + " = 2@1. ";
    }
    return src;
}

// Backjumping skips only levels without answer sets: the same answer sets
// in the same order, never more choice points, and on these programs some
// levels are skipped.
TEST(Search, BackjumpingSkipsOnlyDeadLevels) {
    std::mt19937 rng(4242);
    uint64_t skipped = 0;
    for (int round = 0; round < 120; ++round) {
        Program p(independentParts(rng, round % 3 == 0));
        for (bool heur : {true, false}) {
            Options o;
            o.heuristics = heur;
            o.flags = MODEL_GENERATOR::MODEL_CHECK;
            o.stopAfter = round % 4 == 1 ? 1 + unsigned(rng() % 3) : 0;
            Collected jumping = solve(p, o);
            SearchBackjumping = false;
            Collected chronological = solve(p, o);
            SearchBackjumping = true;
            ASSERT_EQ(text(jumping.models), text(chronological.models)) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(jumping.costs, chronological.costs) << "round " << round;
            ASSERT_LE(jumping.figures[0], chronological.figures[0]) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(chronological.skippedLevels, 0u);
            skipped += jumping.skippedLevels;
        }
    }
    EXPECT_GT(skipped, 0u);
}

// Small guesses under 3-literal constraints, some tied to positive loops
// (unfounded sets) and some with weak constraints: few enough atoms for the
// brute-force enumerator.
static std::string smallTangle(std::mt19937 &rng, bool weak) {
    const unsigned n = 4 + rng() % 2;
    auto var = [&](unsigned v, bool positive) { return std::string(positive ? "x" : "nx") + std::to_string(v % n); };
    std::string src;
    for (unsigned v = 0; v < n; ++v) src += var(v, true) + " v " + var(v, false) + ". ";
    for (unsigned c = 0, m = 2 * n + rng() % (n + 1); c < m; ++c)
        src += ":- " + var(rng(), rng() % 2) + ", " + var(rng(), rng() % 2) + ", " + var(rng(), rng() % 2) + ". ";
    if (rng() % 2)  // p and q hold each other up: only x0 or nx1 gives them support
        src += "p :- q. q :- p. p :- " + var(0, true) + ". q :- " + var(1, false) + ". :- not p, " + var(2, true) + ". ";
    if (weak)
        for (unsigned w = 1 + rng() % 3; w-- > 0;)
            src += ":~ " + var(rng(), rng() % 2) + ", " + var(rng(), rng() % 2) + " = " + std::to_string(1 + rng() % 3) +
                   "@" + std::to_string(1 + rng() % 2) + ". ";
    return src;
}

// Every nogood the search learns holds of the program: no answer set has
// all of its literals, and of one resting on the best cost none that the
// search would still have wanted (cheaper, or as cheap while equal costs
// are not accepted).
TEST(Search, LearntNogoodsHoldOfTheAnswerSets) {
    std::mt19937 rng(9091);
    unsigned checked = 0, onCost = 0;
    for (int round = 0; round < 400; ++round) {
        Program p(smallTangle(rng, round % 3 == 0));
        const std::vector<Model> all = bruteForce(p);
        bool wrong = false;
        std::string which;
        Options o;
        o.heuristics = round % 4 != 3;
        o.stopAfter = round % 5 == 2 ? 1 : 0;
        o.learnt = [&](const std::vector<uint32_t> &lits, bool cost, const COST &best, bool equalAccepted) {
            ++checked;
            onCost += cost;
            for (const Model &m : all) {
                bool holds = true;
                for (uint32_t l : lits) holds = holds && (m.count(NOGOOD_STORE::atomOf(l)) != 0) == !(l & 1);
                if (!holds) continue;
                const COST c = costOf(p, m);
                if (!cost || best > c || (equalAccepted && c == best)) {
                    wrong = true;
                    which = show(m);
                }
            }
        };
        Collected learning = solve(p, o);
        ASSERT_FALSE(wrong) << "round " << round << ": answer set " << which << "\n" << programText(p);
        SearchBackjumping = false;
        o.learnt = nullptr;
        Collected chronological = solve(p, o);
        SearchBackjumping = true;
        ASSERT_EQ(text(learning.models), text(chronological.models)) << "round " << round << "\n" << programText(p);
        ASSERT_EQ(learning.costs, chronological.costs) << "round " << round;
    }
    EXPECT_GT(checked, 200u);
    EXPECT_GT(onCost, 10u);
}

// Look-ahead results kept across choice points must be what the look-ahead
// gives when computed anew, and the search with them the search without:
// the same answer sets in the same order and the same figures.
TEST(Search, KeptLookaheadsChangeNothing) {
    std::mt19937 rng(2718);
    unsigned checks = 0;
    for (int round = 0; round < 200; ++round) {
        unsigned pairs = 5 + rng() % 5;
        Program p(looselyTiedPairs(rng, pairs, 2, false));
        for (bool neg : {true, false}) {
            Options o;
            o.flags = MODEL_GENERATOR::MODEL_CHECK;
            o.negpts = neg;
            Collected kept = solve(p, o);
            o.verifyMemo = true;
            Collected verified = solve(p, o);
            o.lookaheadMemo = false;
            Collected fresh = solve(p, o);
            ASSERT_EQ(verified.memoMismatches, 0u) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(text(kept.models), text(fresh.models)) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(kept.figures, fresh.figures) << "round " << round << "\n" << programText(p);
            checks += verified.memoChecks;
        }
    }
    EXPECT_GT(checks, 1000u);  // the memo was used
}

// The ranking kept across choice points gives the cache the exact scan
// gives (checked at every kept pass), so the same answer sets in the same
// order and the same figures, whatever the ranking options.
TEST(Search, KeptRankingChangesNothing) {
    struct Ranking {
        std::vector<unsigned> sequence, combination;
        bool complements;
        int cache;
    };
    const std::vector<Ranking> rankings = {
        {{}, {}, true, 5},
        {{}, {}, false, 5},
        {{}, {}, true, 1},
        {{6, 13, 14, 16, 21, 1000, 2004}, {5, 6, 7, 8, 1, 2, 3}, true, 2},
        {{29, 30, 31, 33, 34, 37, 9}, {4, 4, 4, 4, 4, 4, 4}, true, 3},
        {{0, 1, 12}, {0, 0, 0}, true, 5},  // tie rules of their own: the exact scan only
    };
    OptionScope scope;
    std::mt19937 rng(1618);
    unsigned checks = 0;
    for (int round = 0; round < 120; ++round) {
        unsigned pairs = 6 + rng() % 6;
        Program p(looselyTiedPairs(rng, pairs, 1, true));
        const Ranking &r = rankings[unsigned(round) % rankings.size()];
        OptionHeuristicsConsiderComplementaryPT = r.complements;
        OptionPTCacheSize = r.cache;
        for (bool neg : {true, false}) {
            Options o;
            o.flags = MODEL_GENERATOR::MODEL_CHECK;
            o.negpts = neg;
            o.sequence = r.sequence;
            o.combination = r.combination;
            o.verifyRanking = true;
            Collected kept = solve(p, o);
            o.keptRanking = false;
            o.verifyRanking = false;
            Collected exact = solve(p, o);
            ASSERT_EQ(kept.rankingMismatches, 0u) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(text(kept.models), text(exact.models)) << "round " << round << "\n" << programText(p);
            ASSERT_EQ(kept.figures, exact.figures) << "round " << round << "\n" << programText(p);
            if (r.sequence.size() == 3) {
                ASSERT_EQ(kept.rankingChecks, 0u);
            }
            checks += kept.rankingChecks;
        }
    }
    EXPECT_GT(checks, 500u);
}

// Look-ahead results past the memo's budget are kept without the atoms
// they set, and given up at the next change: whatever the budget, the
// search is the one without the memo (the kept results checked against
// the look-aheads computed anew, the kept ranking against the exact scan).
TEST(Search, LookaheadsPastTheBudgetChangeNothing) {
    std::mt19937 rng(3141);
    uint64_t broad = 0;
    unsigned memoChecks = 0, rankingChecks = 0;
    for (int round = 0; round < 60; ++round) {
        Program p(looselyTiedPairs(rng, 5 + rng() % 6, 2, round % 2 == 0));
        // Every result past it, some, none.
        for (uint64_t budget : {1, 24, 0}) {
            for (bool neg : {true, false}) {
                Options o;
                o.flags = MODEL_GENERATOR::MODEL_CHECK;
                o.negpts = neg;
                o.resultBudget = budget;
                o.lookaheadMemo = false;
                Collected fresh = solve(p, o);
                o.lookaheadMemo = true;
                o.verifyRanking = true;
                Collected kept = solve(p, o);
                o.verifyRanking = false;
                o.verifyMemo = true;
                Collected verified = solve(p, o);
                const std::string where = "round " + std::to_string(round) + " budget " + std::to_string(budget);
                ASSERT_EQ(verified.memoMismatches, 0u) << where << "\n" << programText(p);
                ASSERT_EQ(kept.rankingMismatches, 0u) << where << "\n" << programText(p);
                ASSERT_EQ(text(kept.models), text(fresh.models)) << where << "\n" << programText(p);
                ASSERT_EQ(kept.figures, fresh.figures) << where << "\n" << programText(p);
                ASSERT_EQ(verified.figures, fresh.figures) << where << "\n" << programText(p);
                if (budget == 0) {
                    ASSERT_EQ(kept.broadResults, 0u) << where;
                }
                broad += kept.broadResults;
                memoChecks += verified.memoChecks;
                rankingChecks += kept.rankingChecks;
            }
        }
    }
    EXPECT_GT(broad, 1000u);
    EXPECT_GT(memoChecks, 500u);  // results within the budget came back
    EXPECT_GT(rankingChecks, 200u);
}

// Each look-ahead on one wide disjunction sets nearly all of its atoms:
// the memo keeps room for a few pairs per occurrence of an atom, not for
// one pair per look-ahead and atom.
TEST(Search, WideDisjunctionKeepsTheMemoWithinItsBudget) {
    const unsigned n = 1500;
    std::string src;
    for (unsigned i = 0; i < n; ++i) src += (i ? " v h" : "h") + std::to_string(i);
    // A few choices after the wide one.
    src += ". a v b :- h0. c v d :- not a. e v f :- c.";
    Program p(src);
    Options o;
    o.flags = MODEL_GENERATOR::MODEL_CHECK;
    o.stopAfter = 3;
    Collected kept = solve(p, o);
    o.lookaheadMemo = false;
    Collected fresh = solve(p, o);
    EXPECT_EQ(text(kept.models), text(fresh.models));
    EXPECT_EQ(kept.figures, fresh.figures);
    EXPECT_GT(kept.broadResults, 0u);
    EXPECT_LE(kept.peakWatchRoom, 2 * kept.resultBudget);
    EXPECT_LT(kept.resultBudget, uint64_t(n) * n / 8);
}

TEST(Search, WeakConstraintsGiveTheOptimalAnswerSets) {
    std::mt19937 rng(99);
    for (int round = 0; round < 250; ++round) {
        Program p = randomProgram(rng, 6 + rng() % 2, 5 + rng() % 5, round % 2 == 1, true);
        if (!groundHCF(p)) continue;
        COST best;
        std::vector<Model> want = optimal(p, &best);
        for (const Config &cfg : configs(true)) {
            Collected got = solve(p, cfg.o);
            ASSERT_EQ(asSet(got.models), asSet(want))
                << "round " << round << " [" << cfg.name << (cfg.o.heuristics ? " heur" : " scan") << "] want "
                << text(want) << " got " << text(got.models) << "\n" << programText(p);
            for (const COST &c : got.costs) ASSERT_EQ(c, best) << "round " << round;
        }
    }
}

TEST(Search, CostBoundReportsEveryAnswerSetWithin) {
    Program p("a :- not b. b :- not a. c :- not d. d :- not c. :~ a = 2@1. :~ c = 1@1. :~ d = 3@1.");
    COST bound(1);
    bound.weights = {3000};
    Options o;
    o.bound = &bound;
    Collected got = solve(p, o);
    std::set<Model> want;
    for (const Model &m : bruteForce(p))
        if (!(costOf(p, m) > bound)) want.insert(m);
    EXPECT_EQ(asSet(got.models), want);
    EXPECT_EQ(want.size(), 3u);  // {a,c}=3, {b,c}=1, {b,d}=3
}

TEST(Search, StopsAfterTheModelsWanted) {
    Program p("a :- not b. b :- not a. c :- not d. d :- not c. e :- not f. f :- not e.");
    for (bool heur : {true, false}) {
        Options o;
        o.stopAfter = 2;
        o.heuristics = heur;
        Collected got = solve(p, o);
        EXPECT_EQ(got.models.size(), 2u);
    }
}

TEST(Search, DecidedByPropagationAloneStaysAtLevelOne) {
    Program p("a. b :- a. c :- not b.");
    sizeTables();
    Collected c;
    c.program = &p;
    collecting = &c;
    unsigned maxModels = 0;
    COST bound, base;
    MODEL_GENERATOR g(p.rules, p.constraints, p.weak, nullptr, nullptr, nullptr, maxModels, &bound,
                      MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK, collect, nullptr, false, &base, false,
                      false, false, false, 0, 0, defaultSequence(), std::vector<unsigned>(10, 0));
    g.run();
    collecting = nullptr;
    ASSERT_EQ(c.models.size(), 1u);
    EXPECT_EQ(c.models[0], (Model{atomId("a"), atomId("b")}));
    EXPECT_EQ(g.maxLevel, 1u);
    EXPECT_TRUE(g.optimumFound);
}

TEST(Search, SecondRunReportsEveryOptimalAnswerSet) {
    // No answer set costs only what is forced before the search, so the first
    // run cannot prove the optimum; the driver's second run reports all.
    Program p("a v b. c v d. :~ a = 1@1. :~ b = 1@1. :~ c = 2@1. :~ d = 2@1.");
    Collected got = solve(p);
    EXPECT_EQ(asSet(got.models), asSet(optimal(p)));
    EXPECT_EQ(got.models.size(), 4u);
}

// 200,000 nested choices: each level is one frame on the heap. Run in a
// child process: the 400,000 atoms and predicates it interns would stay in
// the process-wide tables and size the tables of every later test. The
// child writes the figures to standard error for the parent to compare.
static void deepChain(unsigned n) {
    std::vector<GRULE> rules;
    rules.reserve(2 * n);
    for (unsigned i = 0; i < n; ++i) {
        GATOM a(atomId("c" + std::to_string(i))), b(atomId("d" + std::to_string(i)));
        GCONJUNCTION na, nb;
        na.add(GLITERAL(b, true));
        nb.add(GLITERAL(a, true));
        rules.emplace_back(std::vector<GATOM>{a}, &na);
        rules.emplace_back(std::vector<GATOM>{b}, &nb);
    }
    sizeTables();
    OptionScope scope;
    OptionUseHeuristics = false;
    Program empty;
    Collected c;
    c.program = &empty;
    c.stopAfter = 1;
    collecting = &c;
    unsigned maxModels = 1;
    COST bound, base;
    std::vector<GCONSTRAINT> none;
    std::vector<GWEAKCONSTRAINT> noWeak;
    MODEL_GENERATOR g(rules, none, noWeak, nullptr, nullptr, nullptr, maxModels, &bound,
                      MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK | MODEL_GENERATOR::HCF, collect, nullptr,
                      false, &base, false, false, false, false, 0, 0, defaultSequence(),
                      std::vector<unsigned>(10, 0));
    g.run();
    collecting = nullptr;
    std::cerr << "answer sets " << c.models.size() << ", level " << g.maxLevel << ", stop " << g.stopFlag << '\n';
    std::exit(0);
}

TEST(Search, DeepChainDoesNotExhaustTheStack) {
    EXPECT_EXIT(deepChain(200000), ::testing::ExitedWithCode(0), "^answer sets 1, level 200001, stop 1\n$");
}
