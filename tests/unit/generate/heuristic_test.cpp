// The comparison indices and combination modes of the look-ahead ranking.
#include <gtest/gtest.h>

#include "gen_fixture.h"

using namespace gentest;

namespace {

// Fills the counters from field 0 upwards in the order listed below; fields beyond the list keep
// their initial values.
HeuristicCounters counters(std::initializer_list<int> ints, unsigned levels = 0) {
    HeuristicCounters c(levels);
    unsigned i = 0;
    for (int v : ints) c.field(i++) = uint32_t(v);
    return c;
}

// mbtTrue, mbtTrue2, mbtTrue3, newMBT, newMBT2, newMBT3, satisfiedRules,
// criticalSatisfied, constrainedRules, derived, nonHCFSupport, nonHCFTrue
const HeuristicCounters A = counters({5, 3, 2, 1, 1, 0, 7, 4, 1, 9, 6, 2});
const HeuristicCounters B = counters({2, 4, 2, 2, 0, 1, 3, 6, 2, 4, 3, 0});

}  // namespace

// Each D value subtracts a new must-be-true counter from the matching eliminated one: D0 is 5 - 1
// = 4 for A and 2 - 2 = 0 for B, so index 0 gives 4. Other entries are differences of one counter,
// such as index 6 with 7 - 3 = 4 satisfied rules.
TEST(Heuristic, CounterIndices) {
    // D0: A 4, B 0; D2: A 2, B 4; D3: A 2, B 1.
    const std::pair<unsigned, int> table[] = {
        {0, 4},  {1, 4},  {2, -2}, {3, -2}, {4, 1},   {5, 1},     {6, 4},   {9, 3},
        {10, -1}, {11, 0}, {12, 4}, {13, 0}, {14, -1}, {15, -2},  {16, -1}, {21, 5},
        {29, 48}, {30, 18}, {31, 9}, {33, 24}, {34, 47}, {37, -1000}, {7, 0}, {8, 0},
    };
    for (auto [index, want] : table) {
        EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(index, A, B), want) << "index " << index;
        // An offset of 1000 reverses the preference of an index, while 2000 leaves the result as
        // it is for these records.
        EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(index + 1000, A, B), -want) << "index " << index + 1000;
        EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(index + 2000, A, B), want) << "index " << index + 2000;
    }
}

TEST(Heuristic, ExactlyOneWithoutMustBeTrueEliminatedIsATie) {
    HeuristicCounters none = counters({0, 0, 0, 3, 0, 0});
    HeuristicCounters some = counters({1, 0, 0, 0, 0, 0});
    // D0 is 1 for `some` and 0 - 3 = -3 for `none`, a difference of 4. Index 1 drops that
    // difference because only one record has mbtTrue above zero. A and B both have it, which is
    // why indices 0 and 1 agree on them.
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(0, some, none), 4);
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(1, some, none), 0);
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(13, some, none), 1);
}

TEST(Heuristic, CostIndicesAndHardWiredTie) {
    HeuristicCounters a = counters({}, 2), b = counters({}, 2);
    // Entry 0 is level 1 and entry 1 is level 2. The higher level decides, so b's 9 at level 1
    // does not matter against 5 and 4 at level 2.
    a.violatedCost.weights = {1, 5};
    b.violatedCost.weights = {9, 4};
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(7, a, b), -1);  // a's cost is higher at level 2
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(7, b, a), 1);
    // Eliminated cost counts in favour of a record, the reverse of violated cost.
    a.eliminatedCost.weights = {0, 3};
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(8, a, b), 1);
    // Violated cost still decides here, although a is ahead in eliminated cost.
    EXPECT_EQ(GreaterEqualHeuristic::compareHardWired(a, b), -1);
    // Without costs the cost indices cannot tell anything apart.
    EXPECT_EQ(GreaterEqualHeuristic::compareByIndex(7, A, B), 0);
    // A complete tie prefers the first.
    EXPECT_EQ(GreaterEqualHeuristic::compareHardWired(A, A), 1);
}

TEST(Heuristic, CombinationModes) {
    const int a = 3, b = -2;
    // The sum is 1 and the product -6. Mode 3 fits (a + 1)(b + 1) = 4 * -1, and mode 4 fits 2a + b
    // = 6 - 2. Modes 5 and 6 pick the smaller and the larger value. Mode 7 adds the smaller to
    // twice the sum, 2 - 2 = 0, and mode 8 adds it to three times the sum, 3 - 2 = 1.
    const std::pair<unsigned, int> table[] = {
        {0, 1}, {1, -6}, {2, 1 + 6144}, {3, -4}, {4, 4}, {5, -2}, {6, 3}, {7, -2 + 2}, {8, 9 - 8}, {9, 0},
    };
    for (auto [mode, want] : table) EXPECT_EQ(GreaterEqualHeuristic::CombineHeuristics(mode, a, b), want) << mode;
    // Mode 2 adds 1024 times the size of the product to the sum, here 5 + 1024 * 6. With two
    // negative values the product is left out and -7 remains.
    EXPECT_EQ(GreaterEqualHeuristic::CombineHeuristics(2, 2, 3), 5 + 1024 * 6);
    EXPECT_EQ(GreaterEqualHeuristic::CombineHeuristics(2, -3, -4), -7);
}

TEST(Heuristic, CombinedRecordsAndTies) {
    std::vector<unsigned> seq = {0}, comb = {0};
    // Modes that need the worse or better record choose it by the index in this sequence, here
    // index 0, and then take that whole record's counters.
    GreaterEqualHeuristic h(seq, comb);
    HeuristicItem x;
    x.counters = A;
    x.complement = B;
    x.hasComplement = true;
    // The modes apply to each counter: mbtTrue is 5 in A and 2 in B, giving 7 as sum, 10 as
    // product, 6 * 3 = 18 in mode 3 and 2 * 5 + 2 = 12 in mode 4.
    EXPECT_EQ(h.CombineHeuristics(0, x).mbtTrue, 7u);
    EXPECT_EQ(h.CombineHeuristics(1, x).mbtTrue, 10u);
    EXPECT_EQ(h.CombineHeuristics(3, x).mbtTrue, 18u);
    EXPECT_EQ(h.CombineHeuristics(4, x).mbtTrue, 12u);
    // Index 0 prefers A (D0 4 against 0): worse is B, better is A.
    EXPECT_EQ(h.CombineHeuristics(5, x).mbtTrue, B.mbtTrue);
    EXPECT_EQ(h.CombineHeuristics(6, x).mbtTrue, A.mbtTrue);
    EXPECT_EQ(h.CombineHeuristics(7, x).mbtTrue, 2 * 5 + 2 * 2 + 2u);
    // Ties: the worse is the literal's own, the better the complement's.
    HeuristicItem t;
    // D0 is 1 - 0 for the literal and 2 - 1 for the complement: equal, although the mbtTrue values
    // differ and so reveal which record was picked.
    t.counters = counters({1, 0, 0, 0});
    t.complement = counters({2, 0, 0, 1});
    t.hasComplement = true;
    EXPECT_EQ(h.CombineHeuristics(5, t).mbtTrue, 1u);
    EXPECT_EQ(h.CombineHeuristics(6, t).mbtTrue, 2u);
    // Three times both values, plus 1 from the literal's own record, which counts as the worse one
    // in a tie.
    EXPECT_EQ(h.CombineHeuristics(8, t).mbtTrue, 3 + 6 + 1u);
    // Item indices: E0 with mode 0 is D0(lit) + D0(compl).
    HeuristicItem y = x;
    y.counters = B;
    y.complement = B;
    // x combines to 4 + 0 and y to 0 + 0, hence 4; the next line reverses the sign.
    EXPECT_EQ(h.compareByIndex(0, 0, x, y), 4);
    EXPECT_EQ(h.compareByIndex(1000, 0, x, y), -4);
    // Index 6 compares satisfied rules, 7 + 3 for x against 3 + 3 for y.
    EXPECT_EQ(h.compareByIndex(6, 0, x, y), 4);
    EXPECT_EQ(h.compareItems(x, y), 4);
}

// Each comparison runs in a child process, because it ends the process with status 1. The message
// names the index without its offset, so 1017 is reported as 17.
TEST(Heuristic, InvalidIndexEndsTheRunAtFirstUse) {
    for (unsigned bad : {17u, 20u, 32u, 999u, 1017u}) {
        EXPECT_EXIT(GreaterEqualHeuristic::compareByIndex(bad, A, B), ::testing::ExitedWithCode(1),
                    std::to_string(bad % 1000) + ": Invalid heuristic comparison index.");
    }
    std::vector<unsigned> seq = {22}, comb = {0};
    // Construction accepts the invalid index in the test process itself; the exit is expected from
    // the comparison that follows.
    GreaterEqualHeuristic h(seq, comb);
    HeuristicItem x;
    x.hasComplement = true;
    EXPECT_EXIT(h.compareItems(x, x), ::testing::ExitedWithCode(1), "22: Invalid heuristic comparison index.");
}

TEST(Heuristic, SearchWithPtCacheOfOne) {
    OptionScope scope;
    // One slot is the tightest cache for the ranking, and the search must still find the same
    // answer sets: {a, d}, {b, c} and {b, d}, as the constraint removes {a, c}.
    OptionPTCacheSize = 1;
    Program p("a :- not b. b :- not a. c :- not d. d :- not c. :- a, c.");
    Collected got = solve(p);
    EXPECT_EQ(asSet(got.models), asSet(bruteForce(p)));
}

// Where hasRankKeys holds, compareItems is the lexicographic comparison of
// the keys, with and without complements, in every combination mode; the
// indices with tie rules of their own are refused.
TEST(Heuristic, RankKeysOrderAsCompareItems) {
    std::mt19937 rng(4242);
    const std::vector<std::vector<unsigned>> sequences = {
        {0, 2, 4, 15, 37, 7, 8, 9, 10, 11}, {6, 13, 14, 16, 21, 1000, 2004}, {29, 30, 31, 33, 34, 37, 1009}};
    auto randomCounters = [&rng] {
        HeuristicCounters c;
        // Small values and the extremes, so that ties, zeros and clamping occur.
        for (unsigned i = 0; i < HeuristicCounters::INTS; ++i) {
            unsigned r = rng() % 10;
            // Seven draws in ten are 0, 1 or 2, which makes ties frequent. The two constants are
            // the largest and the smallest value of a signed 32-bit integer.
            c.field(i) = r < 7 ? rng() % 3 : (r == 7 ? 0x7fffffffu : (r == 8 ? 0x80000000u : uint32_t(rng())));
        }
        return c;
    };
    unsigned compared = 0;
    for (const auto &seq : sequences)
        for (unsigned mode = 0; mode <= 9; ++mode)
            for (bool complements : {true, false}) {
                std::vector<unsigned> comb(seq.size(), mode);
                GreaterEqualHeuristic h(seq, comb);
                ASSERT_TRUE(h.hasRankKeys());
                // rankKey writes one word for each index of the sequence through a plain pointer,
                // so the buffers must have that length beforehand.
                std::vector<int64_t> ka(seq.size()), kb(seq.size());
                for (int round = 0; round < 300; ++round) {
                    HeuristicItem x, y;
                    x.counters = randomCounters();
                    // One round in four repeats x's counters, so that the later indices, or the
                    // complements, have to decide.
                    y.counters = rng() % 4 ? randomCounters() : x.counters;
                    x.hasComplement = y.hasComplement = complements;
                    // The complements are filled even when hasComplement is false. They differ
                    // between x and y, so a key that read them regardless would disagree with
                    // compareItems.
                    x.complement = randomCounters();
                    y.complement = rng() % 4 ? randomCounters() : x.complement;
                    h.rankKey(x, ka.data());
                    h.rankKey(y, kb.data());
                    int want = h.compareItems(x, y);
                    int got = ka < kb ? -1 : (kb < ka ? 1 : 0);
                    // compareItems may return a difference of any size, while the keys give only
                    // an order; therefore the signs are compared.
                    ASSERT_EQ(got, (want > 0) - (want < 0)) << "mode " << mode << " round " << round;
                    ++compared;
                }
            }
    // Three sequences, ten modes, two settings of complements and 300 rounds make 18000
    // comparisons.
    EXPECT_GT(compared, 10000u);
    // The valid index 0 comes first, so one unsuitable index anywhere is enough for refusal.
    // Asking about the invalid 17 merely returns false and does not end the run.
    for (unsigned index : {1u, 3u, 5u, 12u, 1012u, 17u, 1017u}) {
        std::vector<unsigned> seq = {0, index}, comb = {0, 0};
        EXPECT_FALSE(GreaterEqualHeuristic(seq, comb).hasRankKeys()) << index;
    }
}

// The cache's keys, which also order the costs level by level: their
// unsigned lexicographic order is compareItems' at every combination mode,
// with and without complements, for up to three cost levels with weights
// at the extremes; indices without such a key give no key words.
TEST(Heuristic, CacheKeysOrderAsCompareItems) {
    std::mt19937 rng(777);
    const std::vector<std::vector<unsigned>> sequences = {
        {0, 2, 4, 15, 37, 7, 8, 9, 10, 11}, {8, 1007, 6, 21}, {1008, 7, 1000, 2004, 29},
        {16, 1037, 1009, 2010, 1011, 13, 1015, 1016}};
    // Half of the draws are small weights that tie often; the rest are the maximum, one below it,
    // or large multiples of a power of two.
    auto weightOfRandom = [&rng]() -> WEIGHT {
        switch (rng() % 6) {
        case 0: return COST::MAX_WEIGHT;
        case 1: return COST::MAX_WEIGHT - 1;
        case 2: return WEIGHT(rng()) << 20;
        default: return rng() % 3;
        }
    };
    auto randomCounters = [&](unsigned levels) {
        HeuristicCounters c(levels);
        for (unsigned i = 0; i < HeuristicCounters::INTS; ++i) {
            unsigned r = rng() % 10;
            c.field(i) = r < 7 ? rng() % 3 : (r == 7 ? 0x7fffffffu : (r == 8 ? 0x80000000u : uint32_t(rng())));
        }
        for (unsigned l = 0; l < levels; ++l) {
            c.violatedCost[l] = weightOfRandom();
            c.eliminatedCost[l] = weightOfRandom();
        }
        return c;
    };
    unsigned compared = 0;
    for (const auto &seq : sequences)
        for (unsigned levels = 0; levels <= 3; ++levels)
            for (unsigned mode = 0; mode <= 9; ++mode)
                for (bool complements : {true, false}) {
                    std::vector<unsigned> comb(seq.size(), mode);
                    GreaterEqualHeuristic h(seq, comb);
                    // The number of words depends on the number of cost levels as well as on the
                    // sequence, so it is asked anew for each level count. Zero would mean that no
                    // key exists.
                    const size_t words = h.cacheKeyWords(levels);
                    ASSERT_GT(words, 0u);
                    std::vector<uint64_t> ka(words), kb(words);
                    for (int round = 0; round < 100; ++round) {
                        HeuristicItem x, y;
                        x.counters = randomCounters(levels);
                        y.counters = rng() % 4 ? randomCounters(levels) : x.counters;
                        x.hasComplement = y.hasComplement = complements;
                        x.complement = randomCounters(levels);
                        y.complement = rng() % 4 ? randomCounters(levels) : x.complement;
                        h.cacheKey(x, levels, ka.data());
                        h.cacheKey(y, levels, kb.data());
                        int want = h.compareItems(x, y);
                        // std::vector compares word by word from the front, and with uint64_t
                        // words that is an unsigned order. Negative differences must therefore
                        // already be mapped into it by cacheKey.
                        int got = ka < kb ? -1 : (kb < ka ? 1 : 0);
                        ASSERT_EQ(got, (want > 0) - (want < 0))
                            << "levels " << levels << " mode " << mode << " round " << round;
                        ++compared;
                    }
                }
    // Four sequences, four level counts, ten modes, two settings of complements and 100 rounds
    // make 32000 comparisons.
    EXPECT_GT(compared, 20000u);
    for (unsigned index : {1u, 3u, 5u, 12u, 17u}) {
        std::vector<unsigned> seq = {0, index}, comb = {0, 0};
        EXPECT_EQ(GreaterEqualHeuristic(seq, comb).cacheKeyWords(1), 0u) << index;
    }
    std::vector<unsigned> seq = {0, 7}, comb = {0, 0};
    EXPECT_EQ(GreaterEqualHeuristic(seq, comb).cacheKeyWords(33), 0u);  // too many levels to combine
}

// A level's cache keeps its entries packed: every counter (all 32 bits),
// the complement only where there is one, and the costs of a program with
// cost levels come back as they were stored, also in a slot taken over by
// an entry without a complement.
TEST(Heuristic, CacheEntriesComeBackAsStored) {
    struct Row {
        const char *program;
        unsigned levels;
    };
    const Row rows[] = {{"a :- not b. b :- not a.", 0}, {"a :- not b. b :- not a. :~ a = 2@1. :~ b = 3@2.", 2}};
    OptionScope scope;
    for (const Row &row : rows) {
        Program p(row.program);
        ASSERT_EQ(p.levels, row.levels);
        sizeTables();
        const std::vector<unsigned> seq = defaultSequence();
        // This generator is not run; it is what the cache is reset with, and it carries the
        // program's number of cost levels.
        GeneratorFor made(p, 0, 0, nullptr, nullptr, seq, std::vector<unsigned>(seq.size(), 0));
        MODEL_GENERATOR &g = made.g;
        // Derives a recognisable record from the seed. Two fields in three use the top bit, so
        // storage narrower than 32 bits would lose it. The maximum weight lies at level 2 for the
        // violated cost and at level 1 for the eliminated one, which exposes swapped costs or
        // levels.
        auto make = [&](uint32_t seed) {
            HeuristicCounters c(row.levels);
            for (unsigned i = 0; i < HeuristicCounters::INTS; ++i)
                c.field(i) = i % 3 == 0 ? 0x80000000u + seed : (i % 3 == 1 ? 0xffffffffu - seed : seed * 7 + i);
            for (unsigned l = 0; l < row.levels; ++l) {
                c.violatedCost[l] = l ? COST::MAX_WEIGHT : seed;
                c.eliminatedCost[l] = l ? seed : COST::MAX_WEIGHT;
            }
            return c;
        };
        auto same = [](const HeuristicCounters &x, const HeuristicCounters &y) {
            for (unsigned i = 0; i < HeuristicCounters::INTS; ++i)
                if (x.get(i) != y.get(i)) return false;
            return x.hasCosts == y.hasCosts && x.violatedCost == y.violatedCost && x.eliminatedCost == y.eliminatedCost;
        };
        // The size has to be set before the cache is used. Five slots hold the four entries
        // without displacing one.
        OptionPTCacheSize = 5;
        MODEL_GENERATOR::HeuristicPT pt;
        pt.reset(&g, nullptr);
        for (uint32_t k = 0; k < 4; ++k) {
            HeuristicCounters c = make(k), d = make(k + 100);
            // Odd k gives a negative literal with a complement made from k + 100, even k a
            // positive one without; packed entries with and without complements thus lie side by
            // side.
            pt.insertIntoCache(10 + k, k % 2 == 1, c, k % 2 ? &d : nullptr);
        }
        ASSERT_EQ(pt.entries(), 4u);
        for (size_t i = 0; i < pt.entries(); ++i) {
            HeuristicItem e = pt.entry(i);
            // The entries may come back in a different order, so the seed is recovered from the
            // atom. An atom below 10 would wrap round to a huge number and fail the next check.
            const uint32_t k = e.atom - 10;
            ASSERT_LT(k, 4u);
            EXPECT_EQ(e.negative, k % 2 == 1);
            EXPECT_EQ(e.hasComplement, k % 2 == 1);
            EXPECT_TRUE(same(e.counters, make(k))) << "levels " << row.levels << " atom " << e.atom;
            if (e.hasComplement) {
                EXPECT_TRUE(same(e.complement, make(k + 100))) << "levels " << row.levels;
            }
        }
        // A cache of one: an equal entry without a complement takes the slot over.
        OptionPTCacheSize = 1;
        MODEL_GENERATOR::HeuristicPT one;
        one.reset(&g, nullptr);
        HeuristicCounters c = make(1), d = make(2);
        one.insertIntoCache(3, true, c, &d);
        // Both entries share the counters `c`, so the atom, the sign and the missing complement
        // are what tell the new entry from the old one.
        one.insertIntoCache(4, false, c, nullptr);
        ASSERT_EQ(one.entries(), 1u);
        EXPECT_EQ(one.front().atom, 4u);
        EXPECT_FALSE(one.front().negative);
        EXPECT_FALSE(one.front().hasComplement);
        EXPECT_TRUE(same(one.front().counters, c));
    }
}
