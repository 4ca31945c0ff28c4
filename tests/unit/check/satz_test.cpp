/*
 * Checks the answers and models of run_satz, which reads ground rules and constraints as clauses
 * over a chosen set of atoms. The tests describe clauses as Item values, program turns them into
 * ground objects, and expectModel evaluates a returned model on the same items. Expected answers
 * come from hand-written cases, from enumeration, from a small DPLL procedure, or from the way an
 * instance is built. GATOMSET::SIZE is shared by the tests, so each one sets it before it builds
 * atom sets. Global counters such as NB_SEARCH are read after a call to see how the answer was
 * reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "check/satz.h"

namespace {

// A rule or a constraint over atom indexes, as the tests write it.
struct Item {
    // As a clause, the head atoms are the positive literals, and both body lists give negative
    // ones. With head {0}, pos {1} and neg {2}, the item holds when 0 is true, 1 is false or 2 is
    // false.
    std::vector<unsigned> head, pos, neg;
    bool constraint = false;
    // Handed to GRULE for rules; program does not read it for constraints.
    bool hasBody = true;
};

Item rule(std::vector<unsigned> head, std::vector<unsigned> pos = {}, std::vector<unsigned> neg = {}) {
    Item it;
    it.head = std::move(head);
    it.pos = std::move(pos);
    it.neg = std::move(neg);
    // Computed from the members, since the parameters have been moved from by now. A rule without
    // body atoms gets false here; code that needs true with an empty body has to fill an Item
    // directly.
    it.hasBody = !it.pos.empty() || !it.neg.empty();
    return it;
}

Item constraint(std::vector<unsigned> pos, std::vector<unsigned> neg = {}) {
    Item it;
    it.pos = std::move(pos);
    it.neg = std::move(neg);
    it.constraint = true;
    return it;
}

struct Program {
    std::vector<GRULE> rules;
    std::vector<GCONSTRAINT> constraints;
};

// Keeps the order of the items within the rules and within the constraints, and keeps repeated
// atoms, so run_satz meets the duplicates that a case spells out.
Program program(const std::vector<Item> &items) {
    Program p;
    for (const Item &it : items) {
        std::vector<GLITERAL> body;
        // The flag of GLITERAL marks a `not` literal: false for the atoms of pos, true for those
        // of neg.
        for (unsigned a : it.pos) body.emplace_back(GATOM(a), false);
        for (unsigned a : it.neg) body.emplace_back(GATOM(a), true);
        if (it.constraint) {
            GCONJUNCTION c;
            for (const GLITERAL &l : body) c.add(l);
            p.constraints.emplace_back(std::move(c));
        } else {
            std::vector<GATOM> head;
            for (unsigned a : it.head) head.emplace_back(a);
            p.rules.emplace_back(head.data(), unsigned(head.size()), body.data(), unsigned(body.size()), it.hasBody);
        }
    }
    return p;
}

GATOMSET atomSet(std::initializer_list<unsigned> members) {
    GATOMSET s;
    for (unsigned a : members) s.add(a);
    return s;
}

// Gives the indexes in ascending order, such as "0 2 ", so that a failed comparison of two sets
// prints their atoms.
std::string members(const GATOMSET &s) {
    std::string out;
    for (unsigned a = 0; a < s.size(); ++a)
        if (s.contains(a)) out += std::to_string(a) + " ";
    return out;
}

// Depends on the current GATOMSET::SIZE, so a test has to set that first. Filling a model with
// this set before a call shows both whether false atoms get cleared and whether the model is left
// untouched.
GATOMSET allAtoms() {
    GATOMSET s;
    for (unsigned a = 0; a < GATOMSET::SIZE; ++a) s.add(a);
    return s;
}

// The clause meaning of an item under a model: atoms outside `atoms` are false.
bool satisfied(const Item &it, const GATOMSET &atoms, const GATOMSET &model) {
    // An atom outside the instance counts as false even if the model contains it. In a head it
    // therefore adds nothing, and in either body list it makes the item true.
    auto holds = [&](unsigned a) { return atoms.contains(a) && model.contains(a); };
    for (unsigned a : it.head)
        if (holds(a)) return true;
    for (unsigned a : it.pos)
        if (!holds(a)) return true;
    for (unsigned a : it.neg)
        if (!holds(a)) return true;
    // Reached when no literal holds, which includes an item with no atoms at all: the empty clause
    // is unsatisfiable.
    return false;
}

// Fails the test when `model` is no model of the items over `atoms`.
void expectModel(const std::vector<Item> &items, const GATOMSET &atoms, const GATOMSET &model) {
    // Needed beside the clause check, because satisfied ignores model atoms outside the instance
    // and would not notice them. A failed ASSERT returns from this helper only; the calling test
    // goes on.
    for (unsigned a = 0; a < GATOMSET::SIZE; ++a)
        if (!atoms.contains(a)) {
            ASSERT_FALSE(model.contains(a)) << "atom " << a << " is outside the instance";
        }
    for (size_t i = 0; i < items.size(); ++i) ASSERT_TRUE(satisfied(items[i], atoms, model)) << "clause " << i;
}

TEST(Satz, SmallCases) {
    enum { A, B, C, D };
    struct Case {
        const char *name;
        std::vector<Item> items;
        bool sat;
        std::vector<unsigned> model;  // expected exactly, when given
        // Tells an expected empty model from no expectation: {} with true demands that all atoms
        // are false, {} with false leaves the choice of model open.
        bool checkModel;
        std::vector<unsigned> atoms = {A, B, C, D};
    } cases[] = {
        {"unit clauses a and not a", {rule({A}), constraint({A})}, false, {}, false},
        {"propagation decides all; open atom written false", {rule({A}), rule({B}, {A})}, true, {A, B}, true},
        {"not in a body is read as a plain negated atom", {rule({A}, {}, {B}), constraint({A})}, true, {}, true},
        {"branch variable tried true first", {rule({A, B}), constraint({A, B})}, true, {A}, true, {A, B}},
        {"two-variable contradiction",
         {rule({A, B}), constraint({A, B}), rule({A}, {B}), rule({B}, {A})},
         false,
         {},
         false},
        {"two-variable equivalence", {rule({A, B}), rule({A}, {B}), rule({B}, {A})}, true, {A, B}, true, {A, B}},
        {"empty head and no body", {rule({B}), rule({})}, false, {}, false},
        {"empty constraint", {rule({B}), constraint({})}, false, {}, false},
        // The unfounded-set clauses of a v b. a :- b. b :- a. p :- a, q. q :- p. with p assumed.
        {"unfounded set {p, q}",
         {rule({C}), constraint({A, B}), rule({B}, {A}), rule({A}, {B}), rule({A, D}, {C}), rule({C}, {D})},
         true,
         {C, D},
         true},
        {"unfounded-set clauses without a model",
         {rule({A}), constraint({A, B}), rule({B}, {A}), rule({A}, {B})},
         false,
         {},
         false},
        {"repeated literals and an always-true clause",
         {rule({A, A}, {B, B}), rule({B}, {B}), constraint({A, A}), rule({B, C}, {}, {C})},
         true,
         {},
         false},
        {"repeated literal falsified", {rule({A, A}), constraint({A})}, false, {}, false},
    };
    // Larger than the four atoms in use, so indexes 4 and 5 lie outside each instance and
    // expectModel can check that they are cleared.
    GATOMSET::SIZE = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GATOMSET atoms;
        for (unsigned a : c.atoms) atoms.add(a);
        Program p = program(c.items);
        // Starts full: an unsatisfiable call must leave every atom in place, and a satisfiable one
        // must remove the atoms that are false.
        GATOMSET model = allAtoms();
        EXPECT_EQ(run_satz(p.rules, p.constraints, atoms, &model), c.sat);
        if (!c.sat) {
            EXPECT_EQ(model, allAtoms()) << "an unsatisfiable call leaves the model alone";
            continue;
        }
        expectModel(c.items, atoms, model);
        if (c.checkModel) {
            GATOMSET want;
            for (unsigned a : c.model) want.add(a);
            EXPECT_EQ(members(model), members(want));
        }
    }
}

// Covers three ways to finish without branching: a conflict found by unit propagation, a full
// assignment found by it, and atoms that occur with one sign only. The counters are checked before
// the next call to run_satz.
TEST(Satz, NoSearchWhenPropagationOrPurityDecides) {
    enum { A, B, C };
    GATOMSET::SIZE = 3;
    GATOMSET atoms = allAtoms();
    GATOMSET model;

    Program contradiction = program({rule({A}), rule({B}, {A}), constraint({B})});
    EXPECT_FALSE(run_satz(contradiction.rules, contradiction.constraints, atoms, &model));
    EXPECT_EQ(NB_SEARCH, 0);

    // The unit clause makes A true, the second rule then forces B, and the third forces C. Three
    // clauses are counted at the start and none remain.
    Program decided = program({rule({A}), rule({B}, {A}), rule({C}, {A, B})});
    EXPECT_TRUE(run_satz(decided.rules, decided.constraints, atoms, &model));
    EXPECT_EQ(NB_CLAUSE, 0);
    EXPECT_EQ(INIT_NB_CLAUSE, 3);
    EXPECT_EQ(members(model), members(atoms));

    // a occurs only positively, b only negatively once a is fixed.
    std::vector<Item> pure = {rule({A, B}), rule({A, C}), constraint({B, C})};
    // A satisfies the first two clauses, which leaves "not B or not C"; B then occurs only
    // negatively and becomes false. C is not checked by itself, since expectModel covers whatever
    // value it gets.
    Program p = program(pure);
    EXPECT_TRUE(run_satz(p.rules, p.constraints, atoms, &model));
    EXPECT_EQ(NB_SEARCH, 0);
    EXPECT_TRUE(model.contains(A));
    EXPECT_FALSE(model.contains(B));
    expectModel(pure, atoms, model);
}

// X has a valid index below GATOMSET::SIZE but is not in the atoms passed to run_satz. The cases
// put it in a head, a rule body and a constraint; a head made of X alone shrinks to the empty
// clause.
TEST(Satz, AtomsOutsideTheInstanceAreFalse) {
    enum { A, B, X };
    GATOMSET::SIZE = 3;
    GATOMSET atoms = atomSet({A, B});
    GATOMSET model;
    struct Case {
        const char *name;
        std::vector<Item> items;
        bool sat;
    } cases[] = {
        {"outside head atom drops out", {rule({X, A}), constraint({A})}, false},
        {"outside body atom makes the rule true", {rule({A}, {X}), constraint({A})}, true},
        {"outside atom in a constraint makes it true", {constraint({X}), rule({A}), rule({B})}, true},
        {"only outside head atoms", {rule({X})}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Program p = program(c.items);
        model = allAtoms();
        EXPECT_EQ(run_satz(p.rules, p.constraints, atoms, &model), c.sat);
        if (c.sat) expectModel(c.items, atoms, model);
    }
    // No variables at all.
    Program none = program({rule({A}, {X})});
    // Both atoms are outside the empty instance, so the body atom X makes the rule true. The model
    // was filled before the last case above, so the comparison with an empty set also shows that
    // it gets cleared.
    EXPECT_TRUE(run_satz(none.rules, none.constraints, GATOMSET(), &model));
    EXPECT_EQ(model, GATOMSET());
}

// Brute force over clauses as bit masks of the instance's variables.
struct MaskClause {
    // Bit i stands for the atom a with bit[a] == i. A clause with both masks zero and alwaysTrue
    // unset is the empty clause.
    uint32_t pos = 0, neg = 0;
    bool alwaysTrue = false;
};

// A value of -1 in bit marks an atom outside the instance. Such an atom is skipped in a head but
// makes the clause true in a body, the same reading as in satisfied.
std::vector<MaskClause> masks(const std::vector<Item> &items, const std::vector<int> &bit) {
    std::vector<MaskClause> out;
    for (const Item &it : items) {
        MaskClause m;
        for (unsigned a : it.head)
            if (bit[a] >= 0) m.pos |= 1u << bit[a];
        // Both lists go into the negative mask because `not` in a body has no separate meaning in
        // these clauses.
        for (const auto *body : {&it.pos, &it.neg})
            for (unsigned a : *body) {
                if (bit[a] < 0)
                    m.alwaysTrue = true;
                else
                    m.neg |= 1u << bit[a];
            }
        out.push_back(m);
    }
    return out;
}

// Tries each of the 2^nvars assignments, where bit i of m is the value of variable i. With nvars 0
// there is one assignment, so an empty clause list is satisfiable and an empty clause is not. The
// caller uses at most 12 variables, which means 4096 assignments.
bool bruteForce(const std::vector<MaskClause> &clauses, unsigned nvars) {
    for (uint32_t m = 0; m < (1u << nvars); ++m) {
        bool ok = true;
        for (const MaskClause &c : clauses)
            if (!c.alwaysTrue && !(m & c.pos) && !(~m & c.neg)) {
                ok = false;
                break;
            }
        if (ok) return true;
    }
    return false;
}

// Compares run_satz with enumeration on 5000 small programs that mix rules, constraints, repeated
// atoms, atoms outside the instance and empty clauses.
TEST(Satz, RandomInstancesAgainstBruteForce) {
    const unsigned universe = 14;
    GATOMSET::SIZE = universe;
    // The fixed seed gives the same raw number sequence on each run, so a failure can be found
    // again by its instance number. How std::shuffle uses those numbers is up to the library.
    std::mt19937 rng(20240611);
    // Gives a value from 0 to n - 1; n must not be zero.
    auto below = [&](unsigned n) { return unsigned(rng() % n); };
    unsigned nsat = 0, nunsat = 0;
    for (int iter = 0; iter < 5000; ++iter) {
        SCOPED_TRACE("instance " + std::to_string(iter));
        // The variables: a random subset of the universe, of up to 12 atoms.
        std::vector<unsigned> order(universe);
        for (unsigned i = 0; i < universe; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        // From 0 to 12 variables; 0 leaves each atom outside the instance.
        unsigned k = below(13);
        GATOMSET atoms;
        std::vector<int> bit(universe, -1);
        for (unsigned i = 0; i < k; ++i) {
            atoms.add(order[i]);
            bit[order[i]] = int(i);
        }
        // Mostly atoms of the instance, now and then one outside it.
        auto atom = [&]() { return k > 0 && below(25) != 0 ? order[below(k)] : below(universe); };
        auto atoms_list = [&](unsigned n) {
            std::vector<unsigned> v;
            for (unsigned i = 0; i < n; ++i) v.push_back(atom());
            return v;
        };

        std::vector<Item> items;
        // Between 0 and 6k + 3 items: at most 3 for k = 0 and at most 75 for k = 12. The clause
        // count grows with the variables so that both answers keep turning up.
        unsigned n = below(6 * k + 4);
        for (unsigned c = 0; c < n; ++c) {
            if (below(10) < 7) {
                Item it;
                it.head = atoms_list(below(4));
                it.pos = atoms_list(below(3));
                it.neg = atoms_list(below(3));
                // A rule without atoms makes the whole instance unsatisfiable, so three out of
                // four of them get a head atom instead.
                if (it.head.empty() && it.pos.empty() && it.neg.empty() && below(4) != 0) it.head = atoms_list(1);
                // Now and then hasBody is true although both body lists are empty. The expected
                // answer does not depend on the flag, so run_satz must not either.
                it.hasBody = !it.pos.empty() || !it.neg.empty() || below(4) == 0;
                items.push_back(it);
            } else {
                // Empty constraints are kept rare, one in 200, for the same reason: a single one
                // decides the instance.
                unsigned len = below(200) == 0 ? 0 : 1 + below(3);
                Item it;
                it.constraint = true;
                for (unsigned i = 0; i < len; ++i) (below(2) ? it.pos : it.neg).push_back(atom());
                items.push_back(it);
            }
        }

        bool expected = bruteForce(masks(items, bit), k);
        (expected ? nsat : nunsat)++;
        Program p = program(items);
        // Every ninth instance passes no model, which covers the null argument; only the answer
        // can be compared then.
        if (iter % 9 == 0) {
            ASSERT_EQ(run_satz(p.rules, p.constraints, atoms, nullptr), expected);
            continue;
        }
        GATOMSET model = allAtoms();
        ASSERT_EQ(run_satz(p.rules, p.constraints, atoms, &model), expected);
        if (expected)
            expectModel(items, atoms, model);
        else
            ASSERT_EQ(model, allAtoms());
    }
    // Both answers must be common, or the comparison says little.
    EXPECT_GT(nsat, 1000u);
    EXPECT_GT(nunsat, 1000u);
}

// Plain DPLL over clauses of up to 64 variables, as the reference for
// instances too big to enumerate. Clauses with both literals of a variable
// are left out.
struct WideClause {
    // Bit a stands for atom a itself, without renumbering, so atom indexes must stay below 64.
    uint64_t pos = 0, neg = 0;
};

// A bit in set means that the variable is assigned, and the same bit in val is its value. Both are
// passed by value, so returning from a call undoes its assignments. Each recursive call assigns at
// least one more variable, which bounds the depth.
bool referenceDpll(const std::vector<WideClause> &clauses, uint64_t set, uint64_t val) {
    // Unit propagation, repeated until a full pass over the clauses assigns nothing, since one
    // assignment can make an earlier clause unit.
    for (bool changed = true; changed;) {
        changed = false;
        for (const WideClause &c : clauses) {
            if ((c.pos & set & val) || (c.neg & set & ~val)) continue;
            uint64_t open = (c.pos | c.neg) & ~set;
            if (!open) return false;
            // Clearing the lowest set bit leaves zero exactly when one literal is open. With pos
            // 011, neg 100, set 101 and val 100, open is 010; that variable must be true, giving
            // set 111 and val 110.
            if (!(open & (open - 1))) {
                set |= open;
                if (c.pos & open) val |= open;
                changed = true;
            }
        }
    }
    // Finds the first clause not yet satisfied and branches there. Propagation has left at least
    // two open literals in it, so open is not zero.
    for (const WideClause &c : clauses) {
        if ((c.pos & set & val) || (c.neg & set & ~val)) continue;
        // The two's complement trick isolates the lowest open variable: open 0110 gives pick 0010.
        uint64_t open = (c.pos | c.neg) & ~set, pick = open & (~open + 1);
        // Tries true first, then false. Returning here is complete, because one variable with both
        // its values covers all remaining assignments.
        return referenceDpll(clauses, set | pick, val | pick) || referenceDpll(clauses, set | pick, val);
    }
    return true;
}

TEST(Satz, RandomInstancesAgainstReference) {
    std::mt19937 rng(99);
    unsigned nsat = 0, nunsat = 0;
    for (int iter = 0; iter < 1000; ++iter) {
        SCOPED_TRACE("instance " + std::to_string(iter));
        // From 13 to 40 variables, which fits the 64-bit masks of WideClause.
        unsigned n = 13 + rng() % 28;
        GATOMSET::SIZE = n;
        GATOMSET atoms = allAtoms();
        // Mixed lengths around the threshold, so that the search has to
        // branch and backtrack.
        unsigned m = unsigned(n * (3.2 + (rng() % 1000) / 1000.0 * 2.0));
        std::vector<Item> items;
        std::vector<WideClause> wide;
        for (unsigned c = 0; c < m; ++c) {
            // About 80 percent of the clauses get three literals, and about 10 percent each get
            // two or four. Atoms may repeat, so a clause can be shorter in effect.
            unsigned len = 2 + (rng() % 10 < 7 ? 1 : rng() % 3);
            Item it;
            WideClause w;
            for (unsigned i = 0; i < len; ++i) {
                unsigned a = rng() % n;
                if (rng() & 1) {
                    it.head.push_back(a);
                    w.pos |= uint64_t(1) << a;
                } else {
                    it.pos.push_back(a);
                    w.neg |= uint64_t(1) << a;
                }
            }
            // A clause with negative literals only becomes a rule with an empty head and a body,
            // not a constraint, so this test also exercises that form.
            it.hasBody = !it.pos.empty();
            items.push_back(it);
            // The item stays in the program even when its clause is left out here. Being true
            // under every assignment, it cannot change the expected answer.
            if (!(w.pos & w.neg)) wide.push_back(w);
        }
        bool expected = referenceDpll(wide, 0, 0);
        (expected ? nsat : nunsat)++;
        Program p = program(items);
        GATOMSET model;
        ASSERT_EQ(run_satz(p.rules, p.constraints, atoms, &model), expected);
        if (expected) expectModel(items, atoms, model);
    }
    EXPECT_GT(nsat, 250u);
    EXPECT_GT(nunsat, 250u);
}

// Pure 3-clauses as items: a positive literal is a head atom, a negative one a
// positive body atom.
Item clause3(unsigned x, bool px, unsigned y, bool py, unsigned z, bool pz) {
    // Item starts with hasBody true, so it is reset here and set again by the first negative
    // literal; three positive literals then give a plain disjunctive fact.
    Item it;
    it.hasBody = false;
    auto put = [&](unsigned a, bool p) {
        if (p) {
            it.head.push_back(a);
        } else {
            it.pos.push_back(a);
            it.hasBody = true;
        }
    };
    put(x, px);
    put(y, py);
    put(z, pz);
    return it;
}

TEST(Satz, DeeperSearches) {
    // Random 3-SAT near the threshold with a hidden solution: always satisfiable.
    const unsigned n = 120;
    GATOMSET::SIZE = n;
    GATOMSET atoms = allAtoms();
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("planted " + std::to_string(round));
        std::vector<bool> hidden(n);
        for (unsigned v = 0; v < n; ++v) hidden[v] = rng() & 1;
        std::vector<Item> items;
        // About 504 clauses for 120 variables. Rejected draws do not count, so the loop runs until
        // enough clauses are accepted.
        while (items.size() < size_t(4.2 * n)) {
            unsigned x = rng() % n, y = rng() % n, z = rng() % n;
            // Three distinct variables are required, so no clause is shortened by a repetition or
            // made true by opposite literals.
            if (x == y || y == z || x == z) continue;
            bool px = rng() & 1, py = rng() & 1, pz = rng() & 1;
            // A literal is true under the hidden assignment when its sign equals the hidden value.
            // Dropping clauses with three false literals keeps that assignment a model: with
            // hidden values 1, 0, 1 the signs 0, 1, 0 are rejected.
            if (hidden[x] != px && hidden[y] != py && hidden[z] != pz) continue;
            items.push_back(clause3(x, px, y, py, z, pz));
        }
        Program p = program(items);
        GATOMSET model;
        ASSERT_TRUE(run_satz(p.rules, p.constraints, atoms, &model));
        expectModel(items, atoms, model);
    }

    // Seven pigeons in six holes: unsatisfiable only after a real search.
    const unsigned pigeons = 7, holes = 6;
    GATOMSET::SIZE = pigeons * holes;
    // Numbers the pairs row by row: pigeon 2 in hole 3 is atom 2 * 6 + 3 = 15, and the 42 atoms
    // fill the range below GATOMSET::SIZE.
    auto in = [&](unsigned p, unsigned h) { return p * holes + h; };
    std::vector<Item> php;
    for (unsigned p = 0; p < pigeons; ++p) {
        std::vector<unsigned> somewhere;
        for (unsigned h = 0; h < holes; ++h) somewhere.push_back(in(p, h));
        php.push_back(rule(somewhere));
    }
    // Starting q at p + 1 lists each pair of pigeons once: 21 pairs for each of 6 holes give 126
    // constraints beside the 7 rules.
    for (unsigned h = 0; h < holes; ++h)
        for (unsigned p = 0; p < pigeons; ++p)
            for (unsigned q = p + 1; q < pigeons; ++q) php.push_back(constraint({in(p, h), in(q, h)}));
    Program p = program(php);
    EXPECT_FALSE(run_satz(p.rules, p.constraints, allAtoms(), nullptr));
    // There is no unit clause to start propagation and each atom occurs with both signs, so the
    // contradiction has to come from branching.
    EXPECT_GT(NB_SEARCH, 0);
}

// A model of the ground program read as clauses, checked on the ground
// rules themselves (every atom is a variable).
bool isModel(const Program &p, const GATOMSET &model) {
    // Body atoms are tested without looking at `not`, in line with the clause reading of
    // satisfied. An empty rule or constraint has nothing to make it true and fails the check.
    for (const GRULE &r : p.rules) {
        bool ok = false;
        for (const GATOM *h = r.head_begin(); h != r.head_end() && !ok; ++h) ok = model.contains(*h);
        for (const GLITERAL *l = r.body_begin(); l != r.body_end() && !ok; ++l) ok = !model.contains(l->atom);
        if (!ok) return false;
    }
    for (const GCONSTRAINT &c : p.constraints) {
        bool ok = false;
        for (const GLITERAL &l : c) ok = ok || !model.contains(l.atom);
        if (!ok) return false;
    }
    return true;
}

// Adds directly to the ground program, without the detour through Item that would hold a large
// instance twice.
void addRule(Program &p, std::initializer_list<unsigned> head, std::initializer_list<unsigned> pos) {
    std::vector<GATOM> h;
    for (unsigned a : head) h.emplace_back(a);
    std::vector<GLITERAL> b;
    for (unsigned a : pos) b.emplace_back(GATOM(a), false);
    p.rules.emplace_back(h.data(), unsigned(h.size()), b.data(), unsigned(b.size()), !b.empty());
}

void addConstraint(Program &p, unsigned x, unsigned y) {
    GCONJUNCTION c;
    c.add(GLITERAL(GATOM(x), false));
    c.add(GLITERAL(GATOM(y), false));
    p.constraints.emplace_back(std::move(c));
}

// More variables and clauses than the initial capacities: a long implication
// chain with ternary clauses beside it, hung on a small core of ten
// variables. Satisfiable: the core alternates and either of its solutions
// makes the chain true, which the search propagates outside the probes.
// Unsatisfiable: a unit clause propagates the chain before the search, and
// the core (at most one of ten, and one of each neighbouring pair) fails.
Program largeInstance(unsigned chain, bool satisfiable) {
    const unsigned core = chain;  // the core variables follow the chain
    Program p;
    // Enough for all rules: the chain gives 4 * chain - 10 of them, and the core and its links add
    // at most 12.
    p.rules.reserve(4 * chain + 20);
    for (unsigned a = 0; a < chain; ++a) {
        if (a + 1 < chain) addRule(p, {a + 1}, {a});
        if (a + 3 < chain) {
            addRule(p, {a + 1, a + 2}, {a});
            addRule(p, {a + 2, a + 3}, {a});
            addRule(p, {a + 1, a + 3}, {a});
        }
    }
    for (unsigned i = 0; i < 10; ++i) {
        // The modulo closes the core into a ring, so variable 9 is paired with variable 0. Ten is
        // even, which lets true and false alternate all the way round.
        unsigned x = core + i, y = core + (i + 1) % 10;
        addRule(p, {x, y}, {});
        if (satisfiable)
            addConstraint(p, x, y);
        else
            for (unsigned j = i + 1; j < 10; ++j) addConstraint(p, x, core + j);
    }
    if (satisfiable) {
        // These two core variables are neighbours, so exactly one of them is true in either
        // solution, and each implies the start of the chain.
        addRule(p, {0}, {core});
        addRule(p, {0}, {core + 1});
    } else {
        // Makes the start of the chain a fact, so the whole chain follows by unit propagation. One
        // true core variable covers just two of the ten neighbouring pairs, so the core itself
        // cannot be satisfied.
        addRule(p, {0}, {});
    }
    return p;
}

// Runs the two large instances and then a small one. GATOMSET::SIZE has to match the chain plus
// the ten core variables before the sets are built.
TEST(Satz, BeyondInitialCapacities) {
    const unsigned chain = 120000;
    GATOMSET::SIZE = chain + 10;
    GATOMSET atoms = allAtoms();
    {
        Program p = largeInstance(chain, true);
        GATOMSET model;
        ASSERT_TRUE(run_satz(p.rules, p.constraints, atoms, &model));
        EXPECT_GT(NB_VAR, 100000);
        EXPECT_GT(INIT_NB_CLAUSE, 400000);
        EXPECT_TRUE(isModel(p, model));
        // Atom 0 is implied by the core and each chain atom by the one before it, so a model must
        // contain the entire chain.
        for (unsigned i = 0; i < chain; ++i) ASSERT_TRUE(model.contains(i)) << i;
    }
    {
        Program p = largeInstance(chain, false);
        EXPECT_FALSE(run_satz(p.rules, p.constraints, atoms, nullptr));
        EXPECT_GT(INIT_NB_CLAUSE, 400000);
        // Once the chain is propagated away, what remains is the core with its 10 rules and 45
        // constraints.
        EXPECT_LT(NB_CLAUSE, 100);
    }
    // The grown arrays serve small instances afterwards.
    GATOMSET::SIZE = 3;
    // Atom 0 is tried true first, which makes 1 false through the constraint and forces 2. The set
    // {1} is a model too, so the exact comparison below depends on that branching order.
    Program small = program({rule({0, 1}), constraint({0, 1}), rule({2}, {0})});
    GATOMSET model;
    EXPECT_TRUE(run_satz(small.rules, small.constraints, allAtoms(), &model));
    EXPECT_EQ(members(model), members(atomSet({0, 2})));
}

}  // namespace
