/*
 * Builds dependency graphs from small programs written as text and checks their arcs, components,
 * component order, subprograms and constraints. Program parses the text into rules, and its
 * ground() repeats them over interned atoms, so one program can feed both NONGROUND_DEPGRAPH and
 * GROUND_DEPGRAPH. Nodes are numbered by predicate or ground atom index, which is why tests
 * declare predicates first where the order matters. Graphs hold pointers into the rule vectors, so
 * rules must not be added while a graph over them is in use. Random inputs are compared with
 * slower reference versions written here.
 */
#include <gtest/gtest.h>
#include <ucontext.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/depgraph.h"

namespace {

// ---------------------------------------------------------------- fixtures

// A small program written as text ("a v b :- q, not r(X)."), with predicate
// names under a prefix of its own so that tests never share predicates.
// Uppercase arguments are variables, the rest string constants.
class Program {
public:
    // The counter gives each object its own prefix, dg0_, dg1_ and so on. The predicate table
    // outlives a test, so a shared name could meet an old arity or an old index.
    Program() {
        static int next = 0;
        prefix = "dg" + std::to_string(next++) + "_";
    }

    // Enters predicates in the given order (to fix their indexes).
    void declare(std::initializer_list<const char *> names) {
        // Declares with arity 0, so only predicates without arguments can be listed here.
        for (const char *n : names) pred(n);
    }
    // Returns the existing index if the predicate is known. The accepted flag is dropped, so the
    // caller must pass the arity used in the rules, as in pred("q", 1) for q(X).
    unsigned pred(const std::string &name, unsigned arity = 0) {
        return ATOM::Predicates.add(prefix + name, arity, PREDICATE_NAMES::PT_UNDEF).first;
    }

    // Takes one rule, fact or constraint. Without ":-" the rule gets a null body; without a head
    // the text becomes a constraint, and ":- ." gives one with no literals.
    void add(const std::string &text) {
        std::string t = trim(text);
        if (!t.empty() && t.back() == '.') t.pop_back();
        size_t arrow = t.find(":-");
        std::string head = trim(arrow == std::string::npos ? t : t.substr(0, arrow));
        // Variable numbers start over for each rule, so the first variable met is _0 again.
        vars.clear();
        // The body is parsed before the head. Without declare(), "h :- b." therefore enters b
        // before h, and variables are numbered from the body on.
        std::vector<LITERAL> body;
        if (arrow != std::string::npos)
            for (const std::string &l : split(t.substr(arrow + 2), ','))
                if (!l.empty()) body.push_back(literal(l));
        CONJUNCTION conj;
        for (LITERAL &l : body) conj.add(l);
        if (head.empty()) {
            constraints.push_back(CONSTRAINT(conj));
            return;
        }
        DISJUNCTION h;
        for (const std::string &a : splitHead(head)) h.add(atom(a));
        rules.push_back(RULE(&h, arrow == std::string::npos ? nullptr : &conj));
    }

    // The same program over interned ground atoms (every atom must be ground).
    void ground() {
        // Cleared first so that ground() can be called again after more rules were added. Atoms
        // already interned keep their indexes.
        grules.clear();
        gconstraints.clear();
        for (const RULE &r : rules) {
            std::vector<GATOM> h;
            // Head atoms are interned before body atoms, the opposite of the order in which add()
            // enters predicates.
            for (const ATOM &a : r.head->atoms) h.push_back(GATOM(a));
            GCONJUNCTION b;
            if (r.body)
                for (const LITERAL &l : *r.body) b.add(GLITERAL(GATOM(l.atom), l.negative));
            // A null body stays null, so a fact is still a fact in the ground program.
            grules.push_back(GRULE(h, r.body ? &b : nullptr));
        }
        for (const CONSTRAINT &c : constraints) {
            GCONJUNCTION b;
            for (const LITERAL &l : c) b.add(GLITERAL(GATOM(l.atom), l.negative));
            gconstraints.push_back(GCONSTRAINT(b));
        }
    }

    // Parses a predicate name with optional arguments and adds the prefix. Only add() clears the
    // variable map, so a call from a test should use ground atoms.
    ATOM atom(const std::string &text) {
        std::string t = trim(text);
        size_t open = t.find('(');
        std::vector<TERM> args;
        if (open != std::string::npos) {
            // The length leaves out the opening and the closing parenthesis: in "r(X,y)", size 6
            // with the parenthesis at 1, three characters from position 2 give "X,y". The text
            // must therefore end with the closing one.
            for (const std::string &a : split(t.substr(open + 1, t.size() - open - 2), ',')) {
                // The cast is needed because isupper is undefined for a negative char.
                if (std::isupper(static_cast<unsigned char>(a[0]))) {
                    // emplace keeps an existing entry, so a repeated variable gets its first
                    // number back. The size is read before the insertion, which makes the numbers
                    // start at 0.
                    auto it = vars.emplace(a, unsigned(vars.size())).first;
                    args.push_back(TERM::variable(it->second));
                } else {
                    args.push_back(TERM(a.c_str()));
                }
            }
            t = t.substr(0, open);
        }
        return ATOM(prefix + t, args.data(), unsigned(args.size()), PREDICATE_NAMES::PT_UNDEF);
    }
    // Node of a ground atom written as text.
    unsigned gnode(const std::string &text) { return GATOM(atom(text)).getIndex(); }

    std::string prefix;
    std::vector<RULE> rules;
    std::vector<CONSTRAINT> constraints;
    std::vector<GRULE> grules;
    std::vector<GCONSTRAINT> gconstraints;

private:
    LITERAL literal(const std::string &text) {
        std::string t = trim(text);
        // Tests for a leading "not " with its blank, so a predicate whose name merely begins with
        // those letters stays positive.
        bool neg = t.rfind("not ", 0) == 0;
        return LITERAL(atom(neg ? t.substr(4) : t), neg);
    }
    static std::string trim(const std::string &s) {
        size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
        // A string of blanks has no first non-blank, so it gives an empty string before the
        // subtraction is reached.
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    }
    // Splits at separators outside parentheses.
    static std::vector<std::string> split(const std::string &s, char sep) {
        // Starts with one empty piece, so an empty input gives one empty string. add() skips such
        // pieces in a body.
        std::vector<std::string> out(1);
        int depth = 0;
        for (char c : s) {
            if (c == '(') ++depth;
            if (c == ')') --depth;
            // The depth keeps the comma in "p(X,Y)" from ending a literal.
            if (c == sep && depth == 0)
                out.emplace_back();
            else
                out.back() += c;
        }
        for (std::string &x : out) x = trim(x);
        return out;
    }
    static std::vector<std::string> splitHead(const std::string &s) {
        std::vector<std::string> out;
        size_t from = 0, at;
        // The separator includes its blanks, so a "v" inside a name does not split the head. In "a
        // v b" the match is at 1 and the next piece starts at 4.
        while ((at = s.find(" v ", from)) != std::string::npos) {
            out.push_back(s.substr(from, at - from));
            from = at + 3;
        }
        out.push_back(s.substr(from));
        return out;
    }
    std::map<std::string, unsigned> vars;
};

// Copies the range into a vector and keeps its order, so tests can compare order and repeats as
// well as membership.
std::vector<unsigned> successors(const ADJACENCY_LIST &g, unsigned v) {
    auto r = g.successors(v);
    return std::vector<unsigned>(r.begin(), r.end());
}

// Prints the rules of component k in stored order, for either kind of graph, so that expectations
// can be written as text.
template <class G>
std::vector<std::string> programText(const G &g, unsigned k) {
    std::vector<std::string> out;
    for (auto *r : g.subprogram(k)) {
        std::ostringstream o;
        o << *r;
        out.push_back(o.str());
    }
    return out;
}

// ---------------------------------------------------------------- arcs and edges

TEST(DepGraph, ArcsEdgesAndNodeTableOfBothKinds) {
    Program p;
    // Fixes the indexes in the order a, b, c, d, independent of the order in which the rules
    // mention them.
    p.declare({"a", "b", "c", "d"});
    p.add("a v b :- c, not d.");
    p.add("a :- c.");
    p.ground();
    unsigned a = p.pred("a"), b = p.pred("b"), c = p.pred("c"), d = p.pred("d");
    unsigned ga = p.gnode("a"), gb = p.gnode("b"), gc = p.gnode("c"), gd = p.gnode("d");

    // The flag moves the negative and disjunctive edges into the arcs that the component search
    // follows. The edge list itself is the same with and without it.
    for (unsigned long flag : {0ul, DG_NEGATION_DISJUNCTION}) {
        SCOPED_TRACE(flag);
        NONGROUND_DEPGRAPH ng(p.rules, p.constraints, DG_PREDICATES | flag);
        GROUND_DEPGRAPH gg(p.grules, p.gconstraints, flag);
        typedef NONGROUND_DEPGRAPH::EDGE E;
        typedef GROUND_DEPGRAPH::EDGE GE;
        // Kind 1 links two head atoms in both directions, and kind 0 goes from a negative body
        // atom to each head atom. The positive c therefore appears only among the arcs.
        EXPECT_EQ(ng.edges(), (std::vector<E>{{a, b, 1}, {b, a, 1}, {d, a, 0}, {d, b, 0}}));
        EXPECT_EQ(gg.edges(), (std::vector<GE>{{ga, gb, 1}, {gb, ga, 1}, {gd, ga, 0}, {gd, gb, 0}}));
        // Repeated arcs stay: c -> a comes from both rules.
        EXPECT_EQ(successors(ng.arcs(), c), (std::vector<unsigned>{a, b, a}));
        EXPECT_EQ(successors(gg.arcs(), gc), (std::vector<unsigned>{ga, gb, ga}));
        if (flag) {
            EXPECT_EQ(successors(ng.arcs(), d), (std::vector<unsigned>{a, b}));
            EXPECT_EQ(successors(ng.arcs(), a), std::vector<unsigned>{b});
            EXPECT_EQ(successors(ng.arcs(), b), std::vector<unsigned>{a});
            EXPECT_EQ(successors(gg.arcs(), gd), (std::vector<unsigned>{ga, gb}));
            EXPECT_EQ(successors(gg.arcs(), ga), std::vector<unsigned>{gb});
        } else {
            EXPECT_TRUE(ng.arcs().successors(d).empty());
            EXPECT_TRUE(ng.arcs().successors(a).empty());
            EXPECT_TRUE(gg.arcs().successors(gd).empty());
        }
        // One representative atom per node, the first occurrence met.
        ASSERT_GT(ng.nodeTable().size(), d);
        // Compares addresses: the table points at the atoms inside the rules instead of copying
        // them.
        EXPECT_EQ(ng.nodeTable()[a], &p.rules[0].head->atoms[0]);
        EXPECT_EQ(ng.nodeTable()[c], &(*p.rules[0].body)[0].atom);
        EXPECT_EQ(gg.nodeTable()[ga], p.grules[0].head_begin());
        EXPECT_EQ(gg.nodeTable()[gd]->getIndex(), gd);
        EXPECT_TRUE(ng.usesPredicates());
        EXPECT_FALSE(gg.usesPredicates());
        EXPECT_EQ(ng.usesNegationDisjunction(), flag != 0);
        // The three positive arcs are c to a, c to b and c to a again; the flag adds the four
        // edges checked above.
        EXPECT_EQ(ng.arcs().arcCount(), flag ? 7u : 3u);
    }
}

TEST(DepGraph, NumbersThatAreNoNodeStayOutOfComponents) {
    Program p;
    // Declaring the gaps puts unused predicate indexes before and between h and b. They fall
    // inside the node range without being nodes.
    p.declare({"gap1", "gap2", "h", "gap3", "b"});
    p.add("h :- b.");
    NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES);
    EXPECT_EQ(g.numberOfComponents(), 2u);
    for (const char *gap : {"gap1", "gap2", "gap3"}) {
        EXPECT_FALSE(g.hasNode(p.pred(gap)));
        EXPECT_EQ(g.componentOf(p.pred(gap)), -1);
    }
    EXPECT_EQ(g.componentOf(p.pred("b")), 0);
    EXPECT_EQ(g.componentOf(p.pred("h")), 1);
    // A number past the end of the table is answered with -1 too, like a gap inside it.
    EXPECT_EQ(g.componentOf(ATOM::Predicates.size() + 10), -1);
    EXPECT_EQ(std::vector<unsigned>(g.componentNodes(1).begin(), g.componentNodes(1).end()),
              std::vector<unsigned>{p.pred("h")});
}

// ---------------------------------------------------------------- properties

struct Verdict {
    const char *name;
    std::vector<const char *> rules;
    unsigned long flags;
    unsigned components;
    // hcf fails when a rule has two head atoms in one component of several nodes. stronglyHcf
    // fails then as well, and also when an atom of a rule's head recurs in its body, as in p :- p.
    bool cyclic, hcf, stronglyHcf;
};

TEST(DepGraph, WholeGraphVerdicts) {
    // "a v b." has two components and no cycle on its own arcs, but one cyclic component once
    // disjunction joins its head atoms. A negative loop joins in the same way and stays hcf,
    // because each head has one atom.
    const Verdict table[] = {
        {"two-cycle", {"a :- b.", "b :- a."}, 0, 1, true, true, true},
        {"two-cycle with disjunction inside", {"a :- b.", "b :- a.", "a v b :- e."}, 0, 2, true, false, false},
        {"two-cycle with disjunction leaving it", {"a :- b.", "b :- a.", "a v f :- b."}, 0, 2, true, true, true},
        {"self-dependency", {"p :- p."}, 0, 1, true, true, false},
        {"negative self-dependency", {"p :- not p."}, 0, 1, true, true, false},
        {"disjunctive fact", {"a v b."}, 0, 2, false, true, true},
        {"disjunctive fact joined", {"a v b."}, DG_NEGATION_DISJUNCTION, 1, true, false, false},
        {"even negative loop", {"p :- not q.", "q :- not p."}, 0, 2, false, true, true},
        {"even negative loop joined", {"p :- not q.", "q :- not p."}, DG_NEGATION_DISJUNCTION, 1, true, true, true},
        {"chain", {"b :- a.", "c :- b."}, 0, 3, false, true, true},
        {"nothing", {}, 0, 0, false, true, true},
    };
    for (const Verdict &v : table) {
        SCOPED_TRACE(v.name);
        // A new Program per row gives new predicates, so "a" in one row has nothing to do with "a"
        // in the next.
        Program p;
        for (const char *r : v.rules) p.add(r);
        p.ground();
        NONGROUND_DEPGRAPH ng(p.rules, p.constraints, DG_PREDICATES | v.flags);
        GROUND_DEPGRAPH gg(p.grules, p.gconstraints, v.flags);
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(kind ? "ground" : "non-ground");
            unsigned n = kind ? gg.numberOfComponents() : ng.numberOfComponents();
            EXPECT_EQ(n, v.components);
            // Asked twice: the second answer comes from the cache.
            for (int twice = 0; twice < 2; ++twice) {
                EXPECT_EQ(kind ? gg.isCyclic() : ng.isCyclic(), v.cyclic);
                EXPECT_EQ(kind ? gg.isHCF() : ng.isHCF(), v.hcf);
                EXPECT_EQ(kind ? gg.isStronglyHCF() : ng.isStronglyHCF(), v.stronglyHcf);
            }
        }
    }
}

TEST(DepGraph, ComponentProperties) {
    {
        Program p;
        p.add("a :- b.");
        p.add("b :- a.");
        p.add("a v f :- b.");
        NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES);
        int ab = g.componentOf(p.pred("a")), f = g.componentOf(p.pred("f"));
        EXPECT_EQ(ab, g.componentOf(p.pred("b")));
        EXPECT_NE(ab, f);
        EXPECT_EQ(g.componentSize(ab), 2u);
        EXPECT_TRUE(g.isCyclic(ab));
        EXPECT_TRUE(g.isHCF(ab));
        // Only a of the head "a v f" lies in this component. A rule makes a component disjunctive
        // when two of its head atoms are in it.
        EXPECT_FALSE(g.isDisjunctive(ab));
        EXPECT_FALSE(g.isCyclic(f));
        EXPECT_TRUE(g.isHCF(f));
        EXPECT_TRUE(g.isStratified(ab));
    }
    {
        Program p;
        p.add("p :- p.");
        p.add("q :- p.");
        NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES);
        int cp = g.componentOf(p.pred("p")), cq = g.componentOf(p.pred("q"));
        // The argument is a rule number, not a component. The second rule has p in its body and q
        // in its head, so it does not depend on itself.
        EXPECT_TRUE(g.ruleHasSelfDependency(0));
        EXPECT_FALSE(g.ruleHasSelfDependency(1));
        EXPECT_TRUE(g.hasSelfDependency(cp));
        EXPECT_TRUE(g.isCyclic(cp));
        EXPECT_FALSE(g.isStronglyHCF(cp));
        EXPECT_TRUE(g.isHCF(cp));
        EXPECT_FALSE(g.isCyclic(cq));
        EXPECT_TRUE(g.isStronglyHCF(cq));
    }
    // Without the flag the negative edges run between two components, so each is stratified. With
    // it p and q fall into one component that has negative edges inside, and that component is
    // not.
    for (unsigned long flag : {0ul, DG_NEGATION_DISJUNCTION}) {
        Program p;
        p.add("p :- not q.");
        p.add("q :- not p.");
        p.ground();
        NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES | flag);
        GROUND_DEPGRAPH gg(p.grules, p.gconstraints, flag);
        int cp = g.componentOf(p.pred("p")), cq = g.componentOf(p.pred("q"));
        int gp = atomComponent(gg, GATOM(p.atom("p"))), gq = atomComponent(gg, GATOM(p.atom("q")));
        EXPECT_EQ(cp == cq, flag != 0);
        EXPECT_EQ(gp == gq, flag != 0);
        EXPECT_EQ(g.isStratified(cp), flag == 0);
        EXPECT_EQ(g.isStratified(cq), flag == 0);
        EXPECT_EQ(gg.isStratified(gp), flag == 0);
        EXPECT_FALSE(g.isDisjunctive(cp));
    }
    {
        // With the flag the disjunctive fact is one disjunctive component.
        Program p;
        p.add("a v b.");
        NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES | DG_NEGATION_DISJUNCTION);
        ASSERT_EQ(g.numberOfComponents(), 1u);
        EXPECT_TRUE(g.isDisjunctive(0));
        EXPECT_FALSE(g.isHCF(0));
        // Still stratified: only negative edges inside a component count against it, not those
        // between head atoms.
        EXPECT_TRUE(g.isStratified(0));
        // Two head atoms of one predicate: a kind-1 edge from the node to itself.
        Program q;
        q.add("r(x) v r(y).");
        NONGROUND_DEPGRAPH h(q.rules, q.constraints, DG_PREDICATES);
        ASSERT_EQ(h.numberOfComponents(), 1u);
        unsigned r = q.pred("r", 1);
        // One pair of head atoms gives an edge for each direction; both have the same ends here
        // because r(x) and r(y) are the same predicate node.
        EXPECT_EQ(h.edges(), (std::vector<NONGROUND_DEPGRAPH::EDGE>{{r, r, 1}, {r, r, 1}}));
        EXPECT_TRUE(h.isDisjunctive(0));
        EXPECT_TRUE(h.isHCF(0));  // a single node without self-dependency
    }
}

TEST(DepGraph, SelfDependencyByPredicateOrByAtom) {
    Program p;
    p.add("r(x) :- r(y).");
    p.add("s(x) :- not s(x).");
    p.ground();
    NONGROUND_DEPGRAPH byPred(p.rules, p.constraints, DG_PREDICATES);
    // Without DG_PREDICATES the rules are compared atom by atom, so r(x) and r(y) differ and rule
    // 0 has no self-dependency. Rule 1 repeats the very same atom, and its negation does not
    // matter.
    NONGROUND_DEPGRAPH byAtom(p.rules, p.constraints, 0);
    GROUND_DEPGRAPH ground(p.grules, p.gconstraints, 0);
    EXPECT_TRUE(byPred.ruleHasSelfDependency(0));
    EXPECT_FALSE(byAtom.ruleHasSelfDependency(0));
    EXPECT_FALSE(ground.ruleHasSelfDependency(0));
    EXPECT_TRUE(byPred.ruleHasSelfDependency(1));
    EXPECT_TRUE(byAtom.ruleHasSelfDependency(1));
    EXPECT_TRUE(ground.ruleHasSelfDependency(1));
}

// ---------------------------------------------------------------- order

TEST(DepGraph, BodiesBeforeHeadsWhateverTheIndexes) {
    // The predicate indexes are swapped between the rounds while the expected numbers stay, so the
    // order must come from the arc. The ground atoms are interned head first in both rounds.
    for (bool bodyFirst : {true, false}) {
        Program p;
        if (bodyFirst)
            p.declare({"b", "h"});
        else
            p.declare({"h", "b"});
        p.add("h :- b.");
        p.ground();
        for (unsigned long flags : {0ul, DG_SPECIAL_ORDERING}) {
            NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES | flags);
            GROUND_DEPGRAPH gg(p.grules, p.gconstraints, flags);
            EXPECT_EQ(g.componentOf(p.pred("b")), 0);
            EXPECT_EQ(g.componentOf(p.pred("h")), 1);
            EXPECT_EQ(gg.componentOf(p.gnode("b")), 0);
            EXPECT_EQ(gg.componentOf(p.gnode("h")), 1);
        }
    }
}

TEST(DepGraph, NegativeDependenciesOrderOnlyWithSpecialOrdering) {
    for (bool qFirst : {true, false}) {
        SCOPED_TRACE(qFirst);
        Program p;
        if (qFirst)
            p.declare({"q", "p"});
        else
            p.declare({"p", "q"});
        p.add("p :- not q.");
        NONGROUND_DEPGRAPH special(p.rules, p.constraints, DG_PREDICATES | DG_SPECIAL_ORDERING);
        // The special ordering puts q first because p depends on it negatively, although no arc
        // joins them and they remain two components.
        EXPECT_LT(special.componentOf(p.pred("q")), special.componentOf(p.pred("p")));
        // Unrelated otherwise: the larger index gets the smaller number.
        NONGROUND_DEPGRAPH plain(p.rules, p.constraints, DG_PREDICATES);
        EXPECT_EQ(plain.componentOf(p.pred("q")) < plain.componentOf(p.pred("p")), !qFirst);
    }
}

TEST(DepGraph, SpecialOrderingFirstNegativeEdgeBetweenTwoComponentsWins) {
    // Both rules are negative and ask for opposite orders. The result follows the first rule in
    // both rounds, so it comes from rule order and not from the predicate indexes.
    for (bool qFirst : {true, false}) {
        SCOPED_TRACE(qFirst);
        Program p;
        if (qFirst)
            p.declare({"q", "p"});
        else
            p.declare({"p", "q"});
        p.add("p :- not q.");
        p.add("q :- not p.");  // the reverse arc is not added
        NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES | DG_SPECIAL_ORDERING);
        EXPECT_LT(g.componentOf(p.pred("q")), g.componentOf(p.pred("p")));
    }
    // A cycle of negative edges is one group: the order inside stays.
    Program p;
    p.declare({"p", "q", "r"});
    p.add("p :- not q.");
    p.add("q :- not r.");
    p.add("r :- not p.");
    NONGROUND_DEPGRAPH plain(p.rules, p.constraints, DG_PREDICATES);
    NONGROUND_DEPGRAPH special(p.rules, p.constraints, DG_PREDICATES | DG_SPECIAL_ORDERING);
    // Three unrelated nodes are numbered from the largest index down: r gets 0, q gets 1 and p
    // gets 2. The negative cycle must not disturb that.
    for (const char *n : {"p", "q", "r"}) EXPECT_EQ(special.componentOf(p.pred(n)), plain.componentOf(p.pred(n)));
    EXPECT_EQ(plain.componentOf(p.pred("r")), 0);
    EXPECT_EQ(plain.componentOf(p.pred("p")), 2);
}

TEST(DepGraph, SpecialOrderingKeepsPositiveOrder) {
    // u and v depend on each other negatively, w on both positively, and
    // y negatively on w.
    Program p;
    // The order of declaration differs from the order the rules require, so index order alone
    // cannot satisfy the checks below.
    p.declare({"w", "x", "u", "v", "y"});
    p.add("u :- x, not v.");
    p.add("v :- not u.");
    p.add("w :- u, v.");
    p.add("y :- not w.");
    NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES | DG_SPECIAL_ORDERING);
    ASSERT_EQ(g.numberOfComponents(), 5u);
    auto c = [&](const char *n) { return g.componentOf(p.pred(n)); };
    // Only the order between related components is tested. The rules leave the order of u and v
    // open, so a fixed number for each would ask for too much.
    EXPECT_LT(c("x"), c("u"));
    EXPECT_LT(c("u"), c("w"));
    EXPECT_LT(c("v"), c("w"));
    EXPECT_LT(c("w"), c("y"));
    // Equality with 0 to 4 shows that reordering left the five numbers distinct and without gaps.
    std::set<int> all = {c("w"), c("x"), c("u"), c("v"), c("y")};
    EXPECT_EQ(all, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(DepGraph, ConnectedPartsGetConsecutiveNumbers) {
    Program p;
    // The two parts alternate in index order, so grouping them needs the renumbering: a2 and b2
    // get 0 and 1, then a1, b1 and c1 get 2, 3 and 4.
    p.declare({"a1", "b1", "a2", "b2", "c1"});
    p.add("b1 :- a1.");
    p.add("b2 :- a2.");
    p.add("c1 :- b1.");
    NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES);
    int a1 = g.componentOf(p.pred("a1")), b1 = g.componentOf(p.pred("b1")), c1 = g.componentOf(p.pred("c1"));
    int a2 = g.componentOf(p.pred("a2")), b2 = g.componentOf(p.pred("b2"));
    EXPECT_EQ(b1, a1 + 1);
    EXPECT_EQ(c1, b1 + 1);
    EXPECT_EQ(b2, a2 + 1);
    // The part searched first (from a1) takes the highest numbers.
    EXPECT_EQ(a2, 0);
    EXPECT_EQ(a1, 2);
}

// ---------------------------------------------------------------- subprograms

TEST(DepGraph, SubprogramsPutExitRulesFirst) {
    Program p;
    p.add("a :- b.");
    p.add("a :- c.");
    p.add("b :- a, not d.");
    p.add("a :- d.");
    p.add("a v f :- b.");
    p.add("f :- c.");
    p.add("c.");
    p.ground();
    NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES);
    GROUND_DEPGRAPH gg(p.grules, p.gconstraints, 0);
    std::string x = p.prefix;
    // a and b form one component. Rules 1 and 3 have no positive body atom in it and come first,
    // followed by rules 0, 2 and 4; each group keeps program order, and the split is 2.
    std::vector<std::string> ab = {x + "a :- " + x + "c.",        x + "a :- " + x + "d.",
                                   x + "a :- " + x + "b.",        x + "b :- " + x + "a, not " + x + "d.",
                                   x + "a v " + x + "f :- " + x + "b."};
    std::vector<std::string> f = {x + "a v " + x + "f :- " + x + "b.", x + "f :- " + x + "c."};
    int cab = g.componentOf(p.pred("a")), cf = g.componentOf(p.pred("f"));
    EXPECT_EQ(programText(g, cab), ab);
    EXPECT_EQ(g.subprogram(cab).getSplit(), 2u);
    // The rule with heads in two components is listed in both, exit for f.
    EXPECT_EQ(programText(g, cf), f);
    EXPECT_EQ(g.subprogram(cf).getSplit(), 2u);
    // Both subprograms point at the same rule object in p.rules, so the rule is shared and not
    // copied.
    EXPECT_EQ(g.subprogram(cab)[4], &p.rules[4]);
    EXPECT_EQ(g.subprogram(cf)[0], &p.rules[4]);
    EXPECT_EQ(programText(g, g.componentOf(p.pred("c"))), std::vector<std::string>{x + "c."});
    // d has a component because it occurs in a body, but no rule has it in the head.
    EXPECT_TRUE(g.subprogram(g.componentOf(p.pred("d"))).empty());
    int gab = atomComponent(gg, GATOM(p.atom("a")));
    EXPECT_EQ(programText(gg, gab), ab);
    EXPECT_EQ(gg.subprogram(gab).getSplit(), 2u);
    EXPECT_EQ(programText(gg, atomComponent(gg, GATOM(p.atom("f")))), f);
}

// The subprograms match the rule-by-rule filling (exit rules inserted at the split).
TEST(DepGraph, SubprogramsMatchInsertionAtTheSplit) {
    // A fixed seed gives the same programs on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        Program p;
        const int preds = 2 + int(rng() % 8);
        auto name = [&](unsigned i) { return "p" + std::to_string(i); };
        // The bound is drawn again before every pass, so a program has at least three rules and a
        // varying number beyond that. Drawing it once in front of the loop would change all the
        // programs that follow.
        for (int r = 0; r < 3 + int(rng() % 25); ++r) {
            std::string text;
            unsigned heads = 1 + rng() % 3;
            for (unsigned h = 0; h < heads; ++h) text += (h ? " v " : "") + name(rng() % preds);
            unsigned body = rng() % 4;
            for (unsigned b = 0; b < body; ++b)
                text += std::string(b ? ", " : " :- ") + (rng() % 3 == 0 ? "not " : "") + name(rng() % preds);
            p.add(text + ".");
        }
        unsigned long flags = DG_PREDICATES | ((rng() & 1) ? DG_NEGATION_DISJUNCTION : 0);
        NONGROUND_DEPGRAPH g(p.rules, p.constraints, flags);
        std::vector<PROGRAM> expected(g.numberOfComponents());
        for (const RULE &r : p.rules) {
            // Components already served by this rule. Two head atoms in one component must list
            // the rule there once, while heads in different components list it in each.
            std::vector<int> seen;
            for (const ATOM &h : r.head->atoms) {
                int c = g.componentOf(h.getIndex());
                if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
                seen.push_back(c);
                // A rule is recursive for c when a positive body atom lies in c. Negative atoms do
                // not count, even when the flag has joined them to the component.
                bool recursive = false;
                if (r.body)
                    for (auto it = r.body->pos_begin(); it != r.body->pos_end(); ++it)
                        recursive |= g.componentOf(it->atom.getIndex()) == c;
                if (recursive)
                    expected[c].addRecursive(&r);
                else
                    expected[c].addExit(&r);
            }
        }
        for (unsigned k = 0; k < g.numberOfComponents(); ++k) {
            // Compares the rule pointers in order, so a different order within the exit or the
            // recursive group fails too.
            EXPECT_EQ(g.subprogram(k).rules, expected[k].rules);
            EXPECT_EQ(g.subprogram(k).getSplit(), expected[k].getSplit());
        }
    }
}

// ---------------------------------------------------------------- constraints

TEST(DepGraph, ConstraintsGoToTheirHighestComponent) {
    Program p;
    p.add("p(X) :- q(X).");
    p.add("r(X) :- p(X).");
    p.add(":- e(X), not p(X).");  // e occurs in no rule
    p.add(":- p(X), not z(X).");  // z has no node: ignored
    p.add(":- r(X), q(X).");
    p.add(":- q(X), p(X).");
    p.add(":- .");
    p.add(":- not z(a).");
    NONGROUND_DEPGRAPH g(p.rules, p.constraints, DG_PREDICATES);
    // The arity has to be given because these predicates have one argument.
    int cq = g.componentOf(p.pred("q", 1)), cp = g.componentOf(p.pred("p", 1)), cr = g.componentOf(p.pred("r", 1));
    ASSERT_EQ(g.numberOfComponents(), 3u);
    auto texts = [&](int k) {
        std::vector<std::string> out;
        for (const CONSTRAINT &c : g.componentConstraints(k)) {
            std::ostringstream o;
            o << c;
            out.push_back(o.str());
        }
        return out;
    };
    std::string x = p.prefix;
    EXPECT_TRUE(texts(cq).empty());
    // The first constraint is missing here: its positive e has no node, so it belongs to no
    // component. A negative literal without a node is merely passed over, which leaves p to decide
    // for the second one. ":- q(X), p(X)" goes to p because p has the higher number.
    EXPECT_EQ(texts(cp), (std::vector<std::string>{":- " + x + "p(_0), not " + x + "z(_0).",
                                                    ":- " + x + "q(_0), " + x + "p(_0)."}));
    EXPECT_EQ(texts(cr), std::vector<std::string>{":- " + x + "r(_0), " + x + "q(_0)."});

    // With this flag the constraints are not distributed at all, so every list stays empty.
    NONGROUND_DEPGRAPH none(p.rules, p.constraints, DG_PREDICATES | DG_NO_COMPONENT_CONSTRAINTS);
    for (unsigned k = 0; k < none.numberOfComponents(); ++k) EXPECT_TRUE(none.componentConstraints(k).empty());
}

TEST(DepGraph, ConstraintLiteralsJoinOneComponent) {
    Program p;
    p.add("a :- c.");
    p.add("b :- d.");
    p.add("f :- a.");
    p.add(":- e, a, not b.");  // e has no node; a is the hub
    p.ground();
    NONGROUND_DEPGRAPH plain(p.rules, p.constraints, DG_PREDICATES);
    EXPECT_NE(plain.componentOf(p.pred("a")), plain.componentOf(p.pred("b")));
    NONGROUND_DEPGRAPH joined(p.rules, p.constraints, DG_PREDICATES | DG_CONSTRAINTS);
    EXPECT_EQ(joined.componentOf(p.pred("a")), joined.componentOf(p.pred("b")));
    // f depends on a, but nothing leads back from f, so joining a and b does not draw it in.
    EXPECT_NE(joined.componentOf(p.pred("a")), joined.componentOf(p.pred("f")));
    // The arc to f comes from a rule and the one to b from the constraint. The first literal that
    // has a node is linked with the others in both directions, and e is passed over.
    EXPECT_EQ(successors(joined.arcs(), p.pred("a")), (std::vector<unsigned>{p.pred("f"), p.pred("b")}));
    EXPECT_EQ(successors(joined.arcs(), p.pred("b")), std::vector<unsigned>{p.pred("a")});
    GROUND_DEPGRAPH gj(p.grules, p.gconstraints, DG_CONSTRAINTS);
    EXPECT_EQ(gj.componentOf(p.gnode("a")), gj.componentOf(p.gnode("b")));
}

TEST(DepGraph, AtomComponentOfAtomsOutsideTheGraph) {
    Program p;
    p.add("h :- b.");
    p.ground();
    // The first ground() has interned h and b, and the second one will add k, so this index lies
    // between atoms that are nodes.
    unsigned gap = p.gnode("gap");  // interned between the program's atoms
    p.add("k :- h.");
    p.ground();
    unsigned outside = p.gnode("outside");  // interned after every atom of the program
    GROUND_DEPGRAPH g(p.grules, p.gconstraints, 0);
    // Makes sure that gap tests an unused entry inside the table and not a number past its end,
    // which the next atoms cover.
    EXPECT_LT(gap, g.nodeTable().size());
    EXPECT_EQ(atomComponent(g, GATOM(gap)), -1);
    EXPECT_EQ(atomComponent(g, GATOM(outside)), -1);
    EXPECT_EQ(atomComponent(g, GATOM(0xfffffff0u)), -1);
    EXPECT_EQ(atomComponent(g, GATOM(p.atom("b"))), 0);
    EXPECT_EQ(atomComponent(g, GATOM(p.atom("k"))), 2);
}

// ---------------------------------------------------------------- the search

// The search as the recursive formulation states it.
struct RecursiveReference {
    // Held by reference, so both arguments must outlive the object.
    const std::vector<std::vector<unsigned>> &succ;
    const std::vector<bool> &flags;
    // 0 in visit means not visited, so the counter is raised before its first use.
    std::vector<unsigned> visit, low;
    std::vector<bool> onStack;
    std::vector<unsigned> stack;
    std::vector<int> comp;
    std::vector<COMPONENT_FACTORY::WEAK_EDGE> weak;
    // closed counts every finished component, skipped those of numbers that are no node, and count
    // the ones that received a number.
    unsigned counter = 0, closed = 0, skipped = 0, count = 0;

    RecursiveReference(const std::vector<std::vector<unsigned>> &s, const std::vector<bool> &f)
        : succ(s), flags(f), visit(s.size(), 0), low(s.size(), 0), onStack(s.size(), false), comp(s.size(), -1) {
        for (unsigned v = 0; v < s.size(); ++v)
            if (!visit[v]) search(v);
    }
    // Returns true when v closed a component of its own. The caller then knows that its arc to v
    // leaves its component.
    bool search(unsigned v) {
        visit[v] = low[v] = ++counter;
        stack.push_back(v);
        onStack[v] = true;
        for (unsigned w : succ[v]) {
            if (!visit[w]) {
                // Arcs between components are kept for renumbered(); the flag tells an arc to a
                // newly visited node from one to a component closed earlier.
                if (search(w)) weak.push_back({v, w, true});
                // Harmless after w has closed its component: low[w] then equals visit[w], which is
                // larger than visit[v] and so than low[v].
                low[v] = std::min(low[v], low[w]);
            } else if (visit[w] >= visit[v]) {
            } else if (onStack[w]) {
                // The branch before this one drops arcs to nodes visited later and self-loops, as
                // they cannot lower low[v]. A node still on the stack can reach v, so it belongs
                // to the same component.
                low[v] = std::min(low[v], visit[w]);
            } else if (visit[w] < low[v]) {
                weak.push_back({v, w, false});
            }
        }
        // v is the first visited node of its component only if nothing earlier was reached.
        // Otherwise its nodes stay on the stack for an ancestor to close.
        if (low[v] != visit[v]) return false;
        ++closed;
        unsigned x;
        do {
            x = stack.back();
            stack.pop_back();
            onStack[x] = false;
            if (flags[x]) {
                // Skipped components leave no gap in the numbers: with 3 closed and 1 skipped,
                // this one gets 1. It relies on non-nodes having no arcs, so that each closes
                // alone.
                comp[x] = int(closed - 1 - skipped);
                count = std::max(count, closed - skipped);
            } else {
                ++skipped;
            }
        } while (x != v);
        return true;
    }
    // Parts of the undirected component graph, each in increasing number.
    std::vector<int> renumbered() const {
        // Without components there is nothing to renumber, and the entries all stay -1.
        if (!count) return comp;
        std::vector<std::vector<unsigned>> csucc(count);
        for (auto &e : weak) {
            // Entering each edge in both directions makes the strongly connected parts of this
            // graph the connected parts of the original one.
            csucc[comp[e.from]].push_back(comp[e.to]);
            csucc[comp[e.to]].push_back(comp[e.from]);
        }
        std::vector<bool> all(count, true);
        RecursiveReference parts(csucc, all);
        std::vector<unsigned> order(count);
        for (unsigned c = 0; c < count; ++c) order[c] = c;
        // Sorts by part; being stable, it keeps the earlier order of components within a part.
        std::stable_sort(order.begin(), order.end(),
                         [&](unsigned x, unsigned y) { return parts.comp[x] < parts.comp[y]; });
        std::vector<unsigned> fresh(count);
        for (unsigned i = 0; i < count; ++i) fresh[order[i]] = i;
        std::vector<int> out = comp;
        // Turns the order round, because the search closes heads before bodies. For a1 to b1 to c1
        // and a2 to b2, the search gives c1, b1, a1, b2, a2 the numbers 0 to 4, and they become 4,
        // 3, 2, 1, 0. Non-nodes keep -1.
        for (int &c : out)
            if (c >= 0) c = int(count - fresh[c] - 1);
        return out;
    }
};

TEST(DepGraphSearch, MatchesTheRecursiveSearchOnRandomGraphs) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 3000; ++round) {
        unsigned n = 1 + rng() % 40;
        std::vector<bool> flags(n);
        // About one number in six is no node, so the skipping is tested along with the search.
        for (unsigned v = 0; v < n; ++v) flags[v] = rng() % 6 != 0;
        std::vector<unsigned> real;
        for (unsigned v = 0; v < n; ++v)
            if (flags[v]) real.push_back(v);
        std::vector<std::vector<unsigned>> succ(n);
        std::vector<ADJACENCY_LIST::ARC> arcs;
        if (!real.empty()) {
            unsigned m = rng() % (3 * n + 1);
            for (unsigned i = 0; i < m; ++i) {
                // Repeats and self-loops included; numbers that are no node stay isolated.
                unsigned a = real[rng() % real.size()], b = real[rng() % real.size()];
                succ[a].push_back(b);
                arcs.push_back({a, b});
            }
        }
        // A vector<bool> packs its values and cannot supply a bool pointer, so the flags are
        // copied into a plain array.
        std::unique_ptr<bool[]> f(new bool[n]);
        for (unsigned v = 0; v < n; ++v) f[v] = flags[v];

        RecursiveReference ref(succ, flags);
        ADJACENCY_LIST g(n, std::move(arcs));
        // The adjacency list must keep each node's arcs in the order given, since the search
        // result and the weak edges below depend on it.
        for (unsigned v = 0; v < n; ++v) ASSERT_EQ(successors(g, v), succ[v]);
        COMPONENT_FACTORY factory(n, f.get());
        DEPGRAPH_SCC search(g, factory);
        // The search numbers are compared before makeNodeComponents() is called, so an error in
        // the search shows apart from one in the renumbering.
        ASSERT_EQ(factory.nodeComponents(), ref.comp) << "round " << round;
        ASSERT_EQ(factory.weakEdges(), ref.weak) << "round " << round;
        ASSERT_EQ(factory.componentCount(), ref.count);
        ASSERT_EQ(search.closedCount(), ref.closed);
        ASSERT_EQ(factory.makeNodeComponents(), ref.renumbered()) << "round " << round;
        // A graph without any node has no component, and the factory then does not report itself
        // as done.
        ASSERT_EQ(factory.isDone(), ref.count > 0);
        // Done once: asking again changes nothing.
        ASSERT_EQ(factory.makeNodeComponents(), ref.renumbered());
    }
}

// Components are the strongly connected parts, ordered along positive arcs,
// with or without the special ordering.
TEST(DepGraph, RandomProgramsRespectPositiveDependencies) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        Program p;
        const unsigned preds = 2 + rng() % 12;
        // Enters all predicates before the rules, so index order does not depend on which rule
        // names them first.
        for (unsigned i = 0; i < preds; ++i) p.pred("p" + std::to_string(i));
        // As above, the bound is drawn anew before each pass; there is at least one rule.
        for (int r = 0; r < 1 + int(rng() % 20); ++r) {
            std::string text = "p" + std::to_string(rng() % preds);
            unsigned body = rng() % 3;
            for (unsigned b = 0; b < body; ++b)
                text += std::string(b ? ", " : " :- ") + (rng() % 2 ? "not " : "") + "p" + std::to_string(rng() % preds);
            p.add(text + ".");
        }
        NONGROUND_DEPGRAPH plain(p.rules, p.constraints, DG_PREDICATES);
        NONGROUND_DEPGRAPH special(p.rules, p.constraints, DG_PREDICATES | DG_SPECIAL_ORDERING);
        ASSERT_EQ(plain.numberOfComponents(), special.numberOfComponents());
        const ADJACENCY_LIST &g = plain.arcs();
        // Reachability by closure over the program's own nodes, to check the partition.
        std::vector<unsigned> node;
        // Predicate indexes depend on everything entered before, so the nodes are mapped to 0 up
        // to n - 1 for the matrix.
        std::map<unsigned, unsigned> local;
        for (unsigned v = 0; v < g.size(); ++v)
            if (plain.hasNode(v)) {
                local[v] = unsigned(node.size());
                node.push_back(v);
            }
        unsigned n = unsigned(node.size());
        std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
        for (unsigned i = 0; i < n; ++i) {
            // A node reaches itself, so it must also agree with its own component in the check
            // below.
            reach[i][i] = true;
            for (unsigned w : g.successors(node[i])) reach[i][local.at(w)] = true;
        }
        // The middle node k has to be the outermost loop: after its pass, reach covers the paths
        // whose inner nodes are among the first k + 1.
        for (unsigned k = 0; k < n; ++k)
            for (unsigned i = 0; i < n; ++i)
                if (reach[i][k])
                    for (unsigned j = 0; j < n; ++j)
                        if (reach[k][j]) reach[i][j] = true;
        for (const NONGROUND_DEPGRAPH *d : {&plain, &special}) {
            std::vector<bool> used(d->numberOfComponents(), false);
            for (unsigned i = 0; i < n; ++i) {
                unsigned v = node[i];
                used[d->componentOf(v)] = true;
                for (unsigned j = 0; j < n; ++j)
                    ASSERT_EQ(d->componentOf(v) == d->componentOf(node[j]), reach[i][j] && reach[j][i]);
                // Equal numbers are allowed inside a component; between components an arc must
                // lead to a higher number.
                for (unsigned w : g.successors(v)) ASSERT_LE(d->componentOf(v), d->componentOf(w));
            }
            // Every number below the count has to belong to some node, so the numbering has no
            // gaps.
            for (bool u : used) ASSERT_TRUE(u);
        }
    }
}

// ---------------------------------------------------------------- depth

// Runs f to its end on a stack of `bytes` of its own, then comes back.
template <class F>
void runOnSmallStack(size_t bytes, F &&f) {
    // makecontext takes a plain function without captures, so the callable is passed through a
    // static pointer, one for each type F.
    static F *run;
    run = &f;
    std::vector<char> stack(bytes);
    ucontext_t caller, callee;
    // makecontext needs a context that getcontext has filled in; only then are the stack and the
    // successor set.
    ASSERT_EQ(getcontext(&callee), 0);
    callee.uc_stack.ss_sp = stack.data();
    callee.uc_stack.ss_size = stack.size();
    // When f returns, execution goes on in caller. Without a successor the thread would end there.
    callee.uc_link = &caller;
    makecontext(&callee, [] { (*run)(); }, 0);
    // Saves the present context in caller before it switches, which is what uc_link needs. It
    // returns 0 here once f has finished, so the stack vector is still alive during the whole run.
    ASSERT_EQ(swapcontext(&caller, &callee), 0);
}

// a(i+1) :- a(i) for a million atoms: a path as deep as the graph, which a
// search that recurses per node cannot take on a 1 MiB stack.
TEST(DepGraph, MillionNodeChainOnASmallStack) {
    const unsigned N = 1000000;
    Program p;
    unsigned pred = p.pred("a", 1);
    std::vector<unsigned> id(N);
    for (unsigned i = 0; i < N; ++i) {
        TERM t(int(i), 0);
        // The indexes are stored because they depend on how many atoms were interned before this
        // test.
        id[i] = GATOM(ATOM(pred, &t, 1)).getIndex();
    }
    std::vector<GRULE> rules;
    // Exactly enough: N - 1 rules for the chain and one more for the ring.
    rules.reserve(N);
    for (unsigned i = 0; i + 1 < N; ++i) {
        GATOM h(id[i + 1]);
        GLITERAL b(GATOM(id[i]), false);
        rules.emplace_back(&h, 1, &b, 1, true);
    }
    std::vector<GCONSTRAINT> none;
    // A failed ASSERT returns only from this lambda, so the ring below is still tested.
    runOnSmallStack(1 << 20, [&] {
        GROUND_DEPGRAPH g(rules, none, 0);
        ASSERT_EQ(g.numberOfComponents(), N);
        // Collected in one flag, so a wrong order gives one failure and not up to a million.
        bool ordered = true;
        for (unsigned i = 0; i < N; ++i) ordered &= atomComponent(g, GATOM(id[i])) == int(i);
        EXPECT_TRUE(ordered);
        // a(0) is in no head, so its subprogram is empty. The last atom has one rule whose body
        // lies in the component before it, hence one exit rule.
        EXPECT_TRUE(g.subprogram(0).empty());
        EXPECT_EQ(g.subprogram(N - 1).size(), 1u);
        EXPECT_EQ(g.subprogram(N - 1).getSplit(), 1u);
        EXPECT_FALSE(g.isCyclic());
        EXPECT_TRUE(g.isHCF());
    });
    // Closing the chain into a ring makes one component of a million nodes.
    GATOM h(id[0]);
    GLITERAL b(GATOM(id[N - 1]), false);
    // The first graph was destroyed with its lambda, so changing the vector leaves no graph with
    // outdated pointers.
    rules.emplace_back(&h, 1, &b, 1, true);
    runOnSmallStack(1 << 20, [&] {
        GROUND_DEPGRAPH g(rules, none, 0);
        ASSERT_EQ(g.numberOfComponents(), 1u);
        EXPECT_EQ(g.componentSize(0), N);
        EXPECT_EQ(g.subprogram(0).size(), size_t(N));
        // Each body atom now lies in the same component as its head, so there are no exit rules.
        EXPECT_EQ(g.subprogram(0).getSplit(), 0u);
        EXPECT_TRUE(g.isCyclic());
        // Cyclic, but each head has a single atom, so no two head atoms can share the component.
        EXPECT_TRUE(g.isHCF());
    });
}

}  // namespace

TEST(DepGraph, HeadAtomsShareAComponentAnywhereInALongHead) {
    // a and c are tied by rules, b and d stand alone: only the component of
    // a and c holds two atoms of the head, which are not next to each other.
    Program p;
    p.declare({"a", "b", "c", "d", "e"});
    // a and c are separated by b in this head, so comparing only neighbours would miss the pair.
    p.add("a v b v c v d.");
    p.add("a :- c.");
    p.add("c :- a.");
    p.add("e v b.");
    p.ground();
    GROUND_DEPGRAPH gg(p.grules, p.gconstraints, 0);
    int ca = atomComponent(gg, GATOM(p.atom("a"))), cb = atomComponent(gg, GATOM(p.atom("b")));
    int cd = atomComponent(gg, GATOM(p.atom("d"))), ce = atomComponent(gg, GATOM(p.atom("e")));
    EXPECT_EQ(ca, atomComponent(gg, GATOM(p.atom("c"))));
    EXPECT_TRUE(gg.isDisjunctive(unsigned(ca)));
    EXPECT_FALSE(gg.isHCF(unsigned(ca)));
    // b stands in two heads, but sharing a head does not join components without
    // DG_NEGATION_DISJUNCTION.
    for (int k : {cb, cd, ce}) {
        EXPECT_FALSE(gg.isDisjunctive(unsigned(k)));
        EXPECT_TRUE(gg.isHCF(unsigned(k)));
    }
    // The kind-1 edges still come out pairwise, in creation order.
    EXPECT_EQ(gg.edges().size(), 4u * 3u + 2u);
}
