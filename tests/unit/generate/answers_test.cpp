// The search narrowed to answer sets that change collected query answers:
// the watch's verdicts, and the answers against brute force.
#include <gtest/gtest.h>

#include "gen_fixture.h"

using namespace gentest;

namespace {

constexpr TruthValue U = UNDEFINED, F = FALSE, M = MUST_BE_TRUE, T = TRUE_FROM_UNDEFINED,
                     TM = TRUE_FROM_MUST_BE_TRUE;

// A fresh watch judges each row. For a brave query, open atoms that are all false are DEAD, and
// one undefined atom among false ones is UNIT. For a cautious query a false atom is what could
// still remove an answer, so truth and falsity swap roles and must-be-true counts with the true
// values.
TEST(AnswerWatch, Verdicts) {
    struct Case {
        ANSWER_WATCH::Kind kind;
        std::vector<TruthValue> values;  // of the open atoms 0, 1, ...
        ANSWER_WATCH::Verdict want;
        // A position in `values`, turned into an atom number where it is checked.
        unsigned unit;  // with UNIT
    };
    const auto B = ANSWER_WATCH::BRAVE, C = ANSWER_WATCH::CAUTIOUS;
    const auto ALIVE = ANSWER_WATCH::ALIVE, DEAD = ANSWER_WATCH::DEAD, UNIT = ANSWER_WATCH::UNIT;
    const std::vector<Case> cases = {
        {B, {}, DEAD, 0},
        {B, {F, F, F}, DEAD, 0},
        {B, {F, U, F}, UNIT, 1},
        {B, {F, M, F}, ALIVE, 0},   // must-be-true adds the answer, or there is no answer set
        {B, {F, TM, F}, ALIVE, 0},
        {B, {U, U, F}, ALIVE, 0},
        {B, {T}, ALIVE, 0},
        {C, {T, M, TM}, DEAD, 0},   // must-be-true removes nothing
        {C, {T, U, T}, UNIT, 1},
        {C, {T, F, U}, ALIVE, 0},
        {C, {U, U}, ALIVE, 0},
        {C, {F}, ALIVE, 0},
        {C, {U}, UNIT, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        // Open atoms spread out, with atoms that are not open in between.
        std::vector<TruthValue> values(2 * c.values.size() + 1, F);
        std::vector<unsigned> open;
        for (size_t k = 0; k < c.values.size(); ++k) {
            // Position k becomes atom 2k + 1, so three values sit at atoms 1, 3 and 5 of seven.
            // The fillers are false: a watch that read them would call the cautious row {T, M, TM}
            // ALIVE instead of DEAD.
            open.push_back(unsigned(2 * k + 1));
            values[2 * k + 1] = c.values[k];
        }
        ANSWER_WATCH w;
        w.watch(c.kind, open);
        unsigned unit = ANSWER_WATCH::NONE;
        EXPECT_EQ(w.verdict(values, unit), c.want) << "case " << i;
        if (c.want == UNIT) {
            // For {F, U, F} the undefined value has position 1, hence atom 3.
            EXPECT_EQ(unit, 2 * c.unit + 1) << "case " << i;
        }
    }
}

// The watches follow the values down a branch and back up: a watch is
// replaced when its atom dies, and undone values make the old verdicts hold.
TEST(AnswerWatch, FollowsTheBranchDownAndBack) {
    ANSWER_WATCH w;
    w.watch(ANSWER_WATCH::BRAVE, {0, 1, 2, 3});
    std::vector<TruthValue> v(4, U);
    unsigned unit = 0;
    const std::vector<std::pair<std::vector<TruthValue>, ANSWER_WATCH::Verdict>> steps = {
        {{U, U, U, U}, ANSWER_WATCH::ALIVE}, {{F, U, U, U}, ANSWER_WATCH::ALIVE}, {{F, F, U, U}, ANSWER_WATCH::ALIVE},
        {{F, F, F, U}, ANSWER_WATCH::UNIT},  {{F, F, F, F}, ANSWER_WATCH::DEAD},  {{F, U, F, U}, ANSWER_WATCH::ALIVE},
        {{F, U, F, F}, ANSWER_WATCH::UNIT},  {{U, U, U, U}, ANSWER_WATCH::ALIVE}, {{F, F, M, F}, ANSWER_WATCH::ALIVE},
        {{F, F, F, F}, ANSWER_WATCH::DEAD},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // The same watch object is asked again without a new call of watch(), so what it keeps
        // from one step must still serve the next. Steps 3 to 5 go UNIT, DEAD, and back to ALIVE
        // once two atoms are undefined again.
        v.assign(steps[i].first.begin(), steps[i].first.end());
        EXPECT_EQ(w.verdict(v, unit), steps[i].second) << "step " << i;
    }
    // Fewer open atoms: the old watches are not kept.
    w.watch(ANSWER_WATCH::BRAVE, {3});
    // Atoms 0 to 2 are true, which would make a brave watch over them ALIVE. UNIT with atom 3
    // shows that the second watch() replaced the list.
    v = {T, T, T, U};
    EXPECT_EQ(w.verdict(v, unit), ANSWER_WATCH::UNIT);
    EXPECT_EQ(unit, 3u);
}

// A collection of answers as the driver's callbacks keep one: every atom of
// `query` true in some (brave) or in every (cautious) answer set counted.
struct Answers {
    ANSWER_WATCH::Kind kind = ANSWER_WATCH::BRAVE;
    std::vector<unsigned> query;
    // Grows from empty for a brave query, shrinks from the whole query for a cautious one.
    std::set<unsigned> got;
    // Tells a program without counted answer sets from one whose answers are empty.
    bool started = false;
    unsigned seen = 0;
};
// The callback receives no user data and finds its collection here. solveForAnswers sets the
// pointer around its runs, so two of them cannot overlap.
Answers *answers = nullptr;

// Updates `got` from one answer set, then tells the generator which query atoms can still change.
// Returning false ends the search.
bool collectAnswers(MODEL_GENERATOR *g, const INTERPRET *, const GINTERPRET *m) {
    Answers &a = *answers;
    if (!g->optimumFound) return true;  // counted by none: only optimal ones count
    ++a.seen;
    if (!a.started) {
        a.started = true;
        a.got.clear();
        if (a.kind == ANSWER_WATCH::CAUTIOUS) a.got.insert(a.query.begin(), a.query.end());
    }
    std::vector<unsigned> open;
    // The update precedes the test for open atoms, so an atom settled by this answer set is
    // already left out. With the brave query {1, 2} and a model containing 1, `got` becomes {1}
    // and `open` {2}.
    for (unsigned q : a.query) {
        if (a.kind == ANSWER_WATCH::BRAVE) {
            if (m->isTrue(q)) a.got.insert(q);
            if (!a.got.count(q)) open.push_back(q);
        } else {
            if (!m->isTrue(q)) a.got.erase(q);
            if (a.got.count(q)) open.push_back(q);
        }
    }
    // With no open atom, further answer sets cannot change `got`.
    if (open.empty()) return false;
    g->watchAnswers(a.kind, open);
    return true;
}

struct Outcome {
    bool any = false;
    std::set<unsigned> answers;
    unsigned seen = 0;
    unsigned choicePoints = 0;
};

Outcome solveForAnswers(const Program &p, ANSWER_WATCH::Kind kind, const std::vector<unsigned> &query, bool heuristics) {
    OptionScope scope;
    OptionUseHeuristics = heuristics;
    sizeTables();
    Answers a;
    a.kind = kind;
    a.query = query;
    answers = &a;
    GeneratorFor made(p, 0, MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK, collectAnswers, nullptr,
                      defaultSequence(), std::vector<unsigned>(defaultSequence().size(), 0));
    MODEL_GENERATOR &g = made.g;
    g.run();
    // The callback ignored the models reported while optimumFound was false, so counting starts
    // with this second run. If the first run did set the flag, there is no second one and nothing
    // is counted twice.
    if (!g.optimumFound && g.bestModel) {
        g.optimumFound = true;
        g.baseCost = made.base;
        g.run();
    }
    answers = nullptr;
    return {a.started, a.got, a.seen, g.choicePoints};
}

// Guessed pairs and rules over them, some weak constraints: many answer
// sets, of which a few decide the answers.
Program guessedPairs(std::mt19937 &rng, bool weak) {
    // At most five pairs and five derived atoms make 15 atoms, which keeps the enumeration of
    // subsets in bruteForce affordable.
    const unsigned pairs = 3 + rng() % 3, derived = 3 + rng() % 3;
    auto x = [](unsigned i) { return "x" + std::to_string(i); };
    auto nx = [](unsigned i) { return "nx" + std::to_string(i); };
    auto d = [](unsigned i) { return "d" + std::to_string(i); };
    std::string src;
    for (unsigned i = 0; i < pairs; ++i) src += x(i) + " v " + nx(i) + ". ";
    auto guessed = [&]() { return (rng() % 2 ? x(rng() % pairs) : nx(rng() % pairs)); };
    for (unsigned j = 0, n = derived + rng() % 4; j < n; ++j) {
        std::string head = d(rng() % derived);
        if (rng() % 4 == 0) head += " v " + d(rng() % derived);
        // Two bodies in three start from a guessed atom. The others start from a derived one, so
        // derived atoms can depend on each other in a loop.
        std::string body = rng() % 3 ? guessed() : d(rng() % derived);
        if (rng() % 3 == 0) body += ", not " + guessed();
        src += head + " :- " + body + ". ";
    }
    if (rng() % 3 == 0) src += ":- " + guessed() + ", " + guessed() + ". ";
    if (weak)
        for (unsigned k = 1 + rng() % 2; k-- > 0;)
            src += ":~ " + guessed() + " = " + std::to_string(1 + rng() % 3) + "@" + std::to_string(1 + rng() % 2) + ". ";
    Program p(src);
    // Registers derived atoms that no rule happened to mention. They are false in every answer set
    // but still belong to the query.
    for (unsigned i = 0; i < derived; ++i) p.use(d(i));
    return p;
}

TEST(AnswerWatch, AnswersOfTheNarrowedSearchAreTheConsequences) {
    std::mt19937 rng(5203);
    unsigned fewer = 0;
    for (int round = 0; round < 300; ++round) {
        const bool weak = round % 3 == 2;
        Program p = guessedPairs(rng, weak);
        const std::vector<Model> models = weak ? optimal(p) : bruteForce(p);
        // The query: the derived atoms and one guessed atom.
        std::vector<unsigned> query;
        for (unsigned a : p.atoms)
            if (atomName(a)[0] == 'd') query.push_back(a);
        // The draw runs over all atoms and may repeat one already in the query; the sets `got` and
        // `want` absorb the duplicate.
        query.push_back(p.atoms[rng() % p.atoms.size()]);
        for (auto kind : {ANSWER_WATCH::BRAVE, ANSWER_WATCH::CAUTIOUS}) {
            std::set<unsigned> want;
            if (kind == ANSWER_WATCH::CAUTIOUS) want.insert(query.begin(), query.end());
            for (const Model &m : models)
                for (unsigned q : query) {
                    if (kind == ANSWER_WATCH::BRAVE && m.count(q)) want.insert(q);
                    if (kind == ANSWER_WATCH::CAUTIOUS && !m.count(q)) want.erase(q);
                }
            for (bool heuristics : {true, false}) {
                Outcome jumping = solveForAnswers(p, kind, query, heuristics);
                // OptionScope does not cover this switch, so it is put back by hand, and before
                // the assertions, because a failing ASSERT leaves the test at once.
                SearchBackjumping = false;
                Outcome chronological = solveForAnswers(p, kind, query, heuristics);
                SearchBackjumping = true;
                const std::string where = "round " + std::to_string(round) + (kind ? " cautious" : " brave") +
                                          (heuristics ? " heuristics" : " scan") + "\n" + programText(p);
                ASSERT_EQ(jumping.any, !models.empty()) << where;
                // Without models `want` would still hold the whole query for the cautious kind,
                // while the search collected nothing.
                if (models.empty()) continue;
                ASSERT_EQ(show(jumping.answers), show(want)) << where;
                ASSERT_EQ(show(chronological.answers), show(want)) << where;
                ASSERT_EQ(jumping.seen, chronological.seen) << where;
                ASSERT_LE(jumping.choicePoints, chronological.choicePoints) << where;
                // Counts the runs that saw fewer answer sets than exist, through narrowing or an
                // early stop. The final check demands at least one, or the comparison would say
                // nothing about either.
                fewer += jumping.seen < models.size();
            }
        }
    }
    EXPECT_GT(fewer, 0u);
}

}  // namespace
