// Small ground programs written as text, a brute-force answer-set
// enumerator, and a driver-like run of the generator.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "generate/generate.h"

namespace gentest {

// The index stands for the atom throughout the fixture, and atomName turns it back into the name.
// Program::use relies on equal names giving equal indices.
inline unsigned atomId(const std::string &name) {
    return GATOM(ATOM(name.c_str(), nullptr, PREDICATE_NAMES::PT_IDB)).getIndex();
}
inline std::string atomName(unsigned a) { return GATOM(a).getAtom().getName(); }

// Statements end with '.':  "a v b :- c, not d."  ":- a, not b."
// ":~ a, not b = 3@1." (weight 3 at level 1).
struct Program {
    std::vector<GRULE> rules;
    std::vector<GCONSTRAINT> constraints;
    std::vector<GWEAKCONSTRAINT> weak;
    // The position here is the atom's bit in bruteForce's masks. An atom missing from this list is
    // invisible to the enumeration and to collect().
    std::vector<unsigned> atoms;  // in order of appearance
    // The highest level seen, not the number of distinct ones: a single weak constraint at level 2
    // gives 2.
    unsigned levels = 0;

    // Registers a name once and returns its index. Body and head parsing both go through here, so
    // `atoms` covers whatever the statements mention.
    unsigned use(const std::string &name) {
        unsigned a = atomId(name);
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
        return a;
    }
    static std::string trim(const std::string &s) {
        size_t b = s.find_first_not_of(" \n\t"), e = s.find_last_not_of(" \n\t");
        return b == std::string::npos ? "" : s.substr(b, e - b + 1);
    }
    // Pieces come back trimmed, and a separator at the end yields a last empty piece: "a. b."
    // gives "a", "b" and "", which add() skips.
    static std::vector<std::string> split(const std::string &s, const std::string &sep) {
        std::vector<std::string> out;
        size_t start = 0;
        for (;;) {
            size_t p = s.find(sep, start);
            out.push_back(trim(s.substr(start, p == std::string::npos ? std::string::npos : p - start)));
            if (p == std::string::npos) break;
            start = p + sep.size();
        }
        return out;
    }
    GCONJUNCTION body(const std::string &text) {
        GCONJUNCTION b;
        // Splitting blank text would give one empty piece and thereby an atom without a name.
        if (trim(text).empty()) return b;
        for (const std::string &lit : split(text, ",")) {
            // The pieces are trimmed, so a negation starts at position 0. The blank belongs to the
            // prefix: "not d" is negative, an atom called "note" is not.
            bool neg = lit.rfind("not ", 0) == 0;
            b.add(GLITERAL(GATOM(use(trim(neg ? lit.substr(4) : lit))), neg));
        }
        return b;
    }
    // Appends the statements of `text` to those already held. The two prefixes are tested before
    // the general rule, because a constraint also contains ":-" and would otherwise be read as a
    // rule with a nameless head atom. Since the text is cut at every '.', names and weights cannot
    // contain one.
    void add(const std::string &text) {
        for (const std::string &st : split(text, ".")) {
            if (st.empty()) continue;
            if (st.rfind(":~", 0) == 0) {
                std::string rest = st.substr(2);
                // For ":~ a, not b = 3@1" the part before '=' is the body and " 3@1" splits at '@'
                // into weight 3 and level 1; stoi skips the leading blank.
                size_t eq = rest.find('=');
                std::string wl = rest.substr(eq + 1);
                size_t at = wl.find('@');
                int w = std::stoi(wl.substr(0, at)), l = std::stoi(wl.substr(at + 1));
                weak.emplace_back(body(rest.substr(0, eq)), TERM(w * 1000, 0), TERM(l, 0));
                if (unsigned(l) > levels) levels = unsigned(l);
            } else if (st.rfind(":-", 0) == 0) {
                constraints.emplace_back(body(st.substr(2)));
            } else {
                size_t arrow = st.find(":-");
                std::vector<GATOM> head;
                // Without an arrow, substr(0, npos) takes the whole statement, so a fact needs no
                // case of its own here. The blanks around "v" keep names containing that letter in
                // one piece.
                for (const std::string &h : split(st.substr(0, arrow), " v ")) head.push_back(GATOM(use(h)));
                if (arrow == std::string::npos) {
                    rules.emplace_back(head, nullptr);
                } else {
                    GCONJUNCTION b = body(st.substr(arrow + 2));
                    rules.emplace_back(head, &b);
                }
            }
        }
    }
    explicit Program(const std::string &text = "") { add(text); }
};

// The true atoms; an atom that is absent counts as false.
typedef std::set<unsigned> Model;

inline std::string show(const Model &m) {
    std::string s = "{";
    for (unsigned a : m) s += (s.size() > 1 ? "," : "") + atomName(a);
    return s + "}";
}

// For "not b" with b absent, membership is false and differs from negative = true, so the literal
// is true.
inline bool litTrue(const GLITERAL &l, const Model &m) { return (m.count(l.atom.getIndex()) != 0) != l.negative; }

// Tests the rules only; constraints are left to bruteForce. With reductOf set, negative literals
// are judged by `ref` and positive ones by `m`, which is the same as testing `m` against the
// reduct of the program by `ref`. Without it `ref` is not read.
inline bool isModel(const Program &p, const Model &m, bool reductOf, const Model &ref) {
    for (const GRULE &r : p.rules) {
        // An empty body stays true, so a fact requires one of its head atoms.
        bool body = true;
        for (const GLITERAL &l : r.body()) {
            bool t = l.negative ? (reductOf ? ref.count(l.atom.getIndex()) == 0 : litTrue(l, m)) : litTrue(l, m);
            body = body && t;
        }
        if (!body) continue;
        bool head = false;
        for (const GATOM &h : r.head()) head = head || m.count(h.getIndex());
        if (!head) return false;
    }
    return true;
}

// Adds the weight of each weak constraint whose literals are all true in `m`, at its own level. A
// model that makes none of them true keeps the initial cost.
inline COST costOf(const Program &p, const Model &m) {
    COST c(p.levels);
    for (const GWEAKCONSTRAINT &w : p.weak) {
        bool all = true;
        for (const GLITERAL &l : w) all = all && litTrue(l, m);
        if (all) c.add(unsigned(w.getLevel().getInt()), w.getWeight().value);
    }
    return c;
}

// Every answer set, by enumeration of all subsets and a minimality test
// against every subset of the candidate.
inline std::vector<Model> bruteForce(const Program &p) {
    std::vector<Model> out;
    unsigned n = unsigned(p.atoms.size());
    // Bit i of the mask decides atom i. The shift needs fewer than 32 atoms, and the running time
    // limits the number much sooner.
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        Model m;
        for (unsigned i = 0; i < n; ++i)
            if (mask >> i & 1) m.insert(p.atoms[i]);
        if (!isModel(p, m, false, m)) continue;
        bool violated = false;
        // Constraints reject the candidate but take no part in the minimality test, so a smaller
        // model of the reduct defeats a candidate even if it violates a constraint itself.
        for (const GCONSTRAINT &c : p.constraints) {
            bool all = true;
            for (const GLITERAL &l : c) all = all && litTrue(l, m);
            violated = violated || all;
        }
        if (violated) continue;
        bool minimal = true;
        for (unsigned sub = mask; minimal && sub;) {
            // Steps through the proper subsets of the mask in descending order: for 101 these are
            // 100, 001 and 000. For the empty candidate the loop is not entered, and it counts as
            // minimal.
            sub = (sub - 1) & mask;
            Model s;
            for (unsigned i = 0; i < n; ++i)
                if (sub >> i & 1) s.insert(p.atoms[i]);
            // For "a :- not a." the candidate {a} satisfies the rule, but its reduct drops the
            // rule, the empty set is a model of that, and {a} is rejected.
            if (isModel(p, s, true, m)) minimal = false;
            if (sub == 0) break;
        }
        if (minimal) out.push_back(m);
    }
    return out;
}

// The answer sets of least cost.
inline std::vector<Model> optimal(const Program &p, COST *best = nullptr) {
    std::vector<Model> all = bruteForce(p), out;
    if (all.empty()) return out;
    COST b = costOf(p, all[0]);
    for (const Model &m : all)
        if (b > costOf(p, m)) b = costOf(p, m);
    for (const Model &m : all)
        if (costOf(p, m) == b) out.push_back(m);
    if (best) *best = b;
    return out;
}

// What the model callback saw.
struct Collected {
    std::vector<Model> models;
    std::vector<COST> costs;
    // The search's own figures: choice points, look-aheads, inconsistent ones, candidates.
    std::vector<unsigned> figures;
    unsigned memoChecks = 0, memoMismatches = 0;
    unsigned rankingChecks = 0, rankingMismatches = 0;
    uint64_t broadResults = 0, peakWatchRoom = 0, resultBudget = 0;
    uint64_t skippedLevels = 0;
    unsigned gusChecks = 0, gusMismatches = 0;
    const Program *program = nullptr;
    unsigned stopAfter = 0;
};
// Set while solve() runs and null otherwise, because the callback has no parameter for it.
inline Collected *collecting = nullptr;

// Records the model restricted to the atoms of the program, since the atom table may hold atoms of
// other programs. It also advances `printed`: with stopAfter 2 the second call returns false and
// ends the search.
inline bool collect(MODEL_GENERATOR *g, const INTERPRET *, const GINTERPRET *m) {
    Model s;
    for (unsigned a : collecting->program->atoms)
        if (m->isTrue(a)) s.insert(a);
    collecting->models.push_back(s);
    collecting->costs.push_back(m->cost);
    ++g->printed;
    return !(collecting->stopAfter && g->printed >= collecting->stopAfter);
}

struct Options {
    int flags = MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK;
    bool heuristics = true;
    bool negpts = true;
    unsigned stopAfter = 0;
    // Null means no bound at any level; the generator is also told whether one was given.
    const COST *bound = nullptr;
    bool lookaheadMemo = true;
    bool verifyMemo = false;  // kept look-aheads are computed again and compared
    bool keptRanking = true;
    bool verifyRanking = false;  // every kept ranking is checked against the exact scan
    std::vector<unsigned> sequence, combination;  // empty: the defaults
    uint64_t resultBudget = 0;  // words for what look-ahead results keep (0: the program's)
    // Called with each nogood the search learns (see MODEL_GENERATOR::onLearnt).
    std::function<void(const std::vector<uint32_t> &, bool, const COST &, bool)> learnt;
    bool verifyUnfounded = true;  // every unfounded set is computed over its whole component too
    bool statelessTriples = true;  // three-literal constraints keep no counters
};

inline std::vector<unsigned> defaultSequence() { return {0, 2, 4, 15, 37, 7, 8, 9, 10, 11}; }

// Saves the options when constructed and restores them when destroyed, also if a failed ASSERT
// leaves the scope early. It must therefore be declared before the first option is changed.
struct OptionScope {
    bool h = OptionUseHeuristics, n = OptionUseOldPTs, complements = OptionHeuristicsConsiderComplementaryPT;
    int cache = OptionPTCacheSize;
    ~OptionScope() {
        OptionUseHeuristics = h;
        OptionUseOldPTs = n;
        OptionHeuristicsConsiderComplementaryPT = complements;
        OptionPTCacheSize = cache;
    }
};

// A generator over p as the driver builds one: the bound and base cost of
// its levels, none given unless `given`.
struct GeneratorFor {
    // The constructor of `g` receives the addresses of these two. Members are initialised in the
    // order of declaration, so they have to stay ahead of `g`.
    COST bound, base;
    MODEL_GENERATOR g;
    GeneratorFor(const Program &p, unsigned maxModels, int flags, ModelCallback callback, const COST *given,
                 const std::vector<unsigned> &seq, const std::vector<unsigned> &comb)
        : bound(given ? *given : COST(p.levels, COST::NO_BOUND)),
          base(p.levels, 0),
          g(p.rules, p.constraints, p.weak, nullptr, nullptr, nullptr, maxModels, &bound, flags, callback, nullptr,
            false, &base, !p.weak.empty(), !p.weak.empty(), false, given != nullptr, p.levels, 0, seq, comb) {}
};

// Takes the number of atoms at the time of the call, so it belongs after the program is parsed and
// before its generator is built.
inline void sizeTables() { GINTERPRET::SIZE = GATOMSET::SIZE = GATOM::size(); }

// Runs like the driver: a second run reports the optimal answer sets when
// the first could not prove the optimum.
inline Collected solve(const Program &p, const Options &o = Options()) {
    OptionScope scope;
    OptionUseHeuristics = o.heuristics;
    OptionUseOldPTs = o.negpts;
    sizeTables();
    Collected c;
    c.program = &p;
    c.stopAfter = o.stopAfter;
    collecting = &c;
    std::vector<unsigned> seq = o.sequence.empty() ? defaultSequence() : o.sequence;
    // Combination modes pair with the sequence by position, hence one zero for each comparison
    // index.
    std::vector<unsigned> comb = o.combination.empty() ? std::vector<unsigned>(seq.size(), 0) : o.combination;
    GeneratorFor made(p, o.stopAfter, o.flags, collect, o.bound, seq, comb);
    MODEL_GENERATOR &g = made.g;
    g.useLookaheadMemo = o.lookaheadMemo;
    g.verifyLookaheadMemo = o.verifyMemo;
    g.useKeptRanking = o.keptRanking;
    g.verifyKeptRanking = o.verifyRanking;
    g.resultBudgetOverride = o.resultBudget;
    g.onLearnt = o.learnt;
    g.verifyUnfoundedSets = o.verifyUnfounded;
    g.statelessTriples = o.statelessTriples;
    g.run();
    // Models of this second run are appended to the same lists as those of the first.
    if (!g.optimumFound && g.bestModel) {
        g.optimumFound = true;
        g.baseCost = made.base;
        g.run();
    }
    // `c` is a local object, so the pointer must not outlive this call.
    collecting = nullptr;
    // Readers address these by position: 0 is choice points, 3 the pruning look-aheads, 5 the
    // highest level reached.
    c.figures = {g.choicePoints, g.lookaheadsPerformed, g.inconsistentLookaheads, g.pruningLookaheads, g.candidates,
                 g.maxLevel};
    c.memoChecks = g.memoChecks;
    c.memoMismatches = g.memoMismatches;
    c.rankingChecks = g.rankingChecks;
    c.rankingMismatches = g.rankingMismatches;
    c.broadResults = g.broadResults;
    c.peakWatchRoom = g.peakWatchRoom;
    c.resultBudget = g.resultBudget();
    c.skippedLevels = g.skippedLevels;
    c.gusChecks = g.gusChecks;
    c.gusMismatches = g.gusMismatches;
    return c;
}

// Positive loops under choices: atoms p supporting each other, supported
// from outside by rules whose bodies and other head atoms are chosen.
inline std::string positiveLoops(std::mt19937 &rng) {
    const unsigned n = 3 + rng() % 4, guesses = 2 + rng() % 2;
    // The modulo lets callers pass a raw random number: with n = 3, p(7) is p1.
    auto p = [&](unsigned i) { return "p" + std::to_string(i % n); };
    auto q = [&](unsigned i) { return "q" + std::to_string(i % guesses); };
    std::string src;
    for (unsigned i = 0; i < guesses; ++i) src += q(i) + " :- not n" + q(i) + ". n" + q(i) + " :- not " + q(i) + ". ";
    // Between n and 3n - 1 rules, each with a positive p atom in its body. On their own they
    // cannot support the p atoms; that takes the one to three rules added after this loop, whose
    // bodies contain no p.
    for (unsigned j = 0, rules = n + rng() % (2 * n); j < rules; ++j) {
        src += p(rng());
        if (rng() % 4 == 0) src += " v " + (rng() % 2 ? q(rng()) : "o" + std::to_string(rng() % 3));
        src += " :- " + p(rng());
        if (rng() % 3 == 0) src += ", " + p(rng());
        if (rng() % 2) src += std::string(rng() % 2 ? ", not " : ", ") + q(rng());
        src += ". ";
    }
    for (unsigned j = 0, out = 1 + rng() % 3; j < out; ++j)
        src += p(rng()) + (rng() % 2 ? " :- " + q(rng()) : " :- not " + q(rng())) + ". ";
    if (rng() % 2) src += ":- not " + p(rng()) + ". ";
    if (rng() % 2) src += ":- " + p(rng()) + ", " + q(rng()) + ". ";
    // Must-be-true atoms in the heads of the rules from outside.
    if (rng() % 2) src += ":- n" + q(rng()) + ", not " + q(rng()) + ". ";
    if (rng() % 2) src += ":- not o" + std::to_string(rng() % 3) + ", " + q(rng()) + ". ";
    return src;
}

// Drops order and repetitions, so comparing two of these sets does not show whether a model was
// reported twice.
inline std::set<Model> asSet(const std::vector<Model> &v) { return std::set<Model>(v.begin(), v.end()); }

// The program as text, for the message of a failed check.
inline std::string programText(const Program &p) {
    std::ostringstream o;
    for (const GRULE &r : p.rules) o << r << ' ';
    for (const GCONSTRAINT &c : p.constraints) o << c << ' ';
    for (const GWEAKCONSTRAINT &w : p.weak) o << w << ' ';
    return o.str();
}

}  // namespace gentest
