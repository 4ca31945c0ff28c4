// Statistics of grounding and search, and the dependency-graph dump.
#include <iostream>
#include <set>

#include "core/aggregate.h"
#include "core/depgraph.h"
#include "core/options.h"
#include "core/program.h"
#include "core/timer.h"
#include "driver/stages.h"
#include "frontends/plan/plan.h"
#include "generate/generate.h"
#include "grounding/ground_program.h"

namespace {

// The residual Herbrand universe: every interned constant.
unsigned universe() {
    // Strings are counted by the size of their table, but integers have to be collected by
    // scanning facts, ground atoms and rules. The set keeps repeats out: 5 strings and the facts
    // p(1), p(2), q(2) give 5 + 2 = 7.
    std::set<int> integers;
    auto note = [&](const TERM &t) {
        if (t.type == TERM_INTEGER) integers.insert(t.getInt());
    };
    for (unsigned p = 0; p < EDB.size(); ++p)
        for (const ATOM &a : EDB.getSet(p))
            for (const TERM &t : a) note(t);
    for (unsigned i = 0; i < GATOM::size(); ++i)
        for (const TERM &t : GATOM(i).getAtom()) note(t);
    for (const RULE &r : IDB) {
        // Head and body are pointers that may be null; a rule without a body, for example, has a
        // null one.
        if (r.head)
            for (const ATOM &h : *r.head)
                for (const TERM &t : h) note(t);
        if (r.body)
            for (const LITERAL &l : *r.body)
                for (const TERM &t : l.atom) note(t);
    }
    return TERM::Strings.size() + unsigned(integers.size());
}

// Computes n to the power e modulo 2^32. With e = 0 the result is 1, so a predicate without
// arguments counts as one atom and a ground rule as one instance. Large values wrap: 1000 to the
// power 4 gives 3567587328, so the totals built on it are exact only below 2^32.
uint32_t power(uint32_t n, unsigned e) {
    uint32_t r = 1;
    for (unsigned i = 0; i < e; ++i) r *= n;
    return r;
}

// Adds up the possible atoms of one kind of predicate: with n = 10, one predicate of arity 2 and
// one of arity 0 give 100 + 1 = 101.
uint32_t tallyGroundAtoms(PREDICATE_NAMES::TYPE kind, uint32_t n) {
    uint32_t sum = 0;
    for (unsigned p = 0; p < ATOM::Predicates.size(); ++p)
        if (ATOM::Predicates.getType(p) == kind) sum += power(n, ATOM::Predicates.getArity(p));
    return sum;
}

// Counts the variables of one rule or constraint. The caller passes a function that feeds each of
// its atoms to the visitor, so the same counting serves different containers. The set is new on
// each call, so equal variable numbers in two rules do not mix.
template <class F>
unsigned distinctVariables(F &&forEachAtom) {
    std::set<unsigned> vars;
    forEachAtom([&](const ATOM &a) {
        // Aggregate atoms are left out, so a variable that occurs only inside an aggregate does
        // not raise the estimate.
        if (a.isAggregate()) return;
        for (const TERM &t : a)
            if (t.type == TERM_VARIABLE) vars.insert(t.value);
    });
    return unsigned(vars.size());
}

// Estimates the instances of the rules when each variable may take each of n constants. With n =
// 10, p(X,Y) :- q(X,Z) has three variables and adds 1000.
uint32_t tallyGroundRules(uint32_t n) {
    uint32_t sum = 0;
    for (const RULE &r : IDB)
        sum += power(n, distinctVariables([&](auto f) {
                         if (r.head)
                             for (const ATOM &h : *r.head) f(h);
                         if (r.body)
                             for (const LITERAL &l : *r.body) f(l.atom);
                     }));
    return sum;
}

// The same estimate for constraints, whose literals are all in the body; X repeated in two
// literals still counts once.
uint32_t tallyGroundConstraints(uint32_t n) {
    uint32_t sum = 0;
    for (const CONSTRAINT &c : Constraints)
        sum += power(n, distinctVariables([&](auto f) {
                         for (const LITERAL &l : c) f(l.atom);
                     }));
    return sum;
}

// Gives only the extra size of an aggregate, the elements of its set. The aggregate literal itself
// is already in the body size that tallyStructuralSize adds.
unsigned aggregateElements(const GLITERAL &l) {
    const ATOM &a = l.atom.getAtom();
    return a.isAggregate() ? unsigned(a.getAggregate().getFunction().getSet().size()) : 0;
}

// Counts literals over the ground program. A rule with one head atom and two body literals, one of
// them an aggregate over 4 elements, adds 1 + 2 + 4 = 7. Facts are not included;
// printGroundingStatistics adds them.
uint32_t tallyStructuralSize() {
    uint32_t sum = 0;
    for (const GRULE &r : GroundIDB) {
        sum += r.headSize() + r.bodySize();
        for (const GLITERAL &l : r.body()) sum += aggregateElements(l);
    }
    for (const GCONSTRAINT &c : GroundConstraints) {
        sum += unsigned(c.size());
        for (const GLITERAL &l : c) sum += aggregateElements(l);
    }
    for (const GWEAKCONSTRAINT &w : GroundWConstraints) sum += unsigned(w.size());
    return sum;
}

size_t factCount() {
    size_t n = 0;
    for (unsigned p = 0; p < EDB.size(); ++p) n += EDB.getSet(p).size();
    return n;
}

// A sum of two stopwatches, seconds and microseconds apart.
TIMER plus(const TIMER &a, const TIMER &b) {
    // One carry is enough: two microsecond parts of at most 999999 sum to less than two seconds.
    // For example, 1 s 700000 plus 2 s 500000 is first 3 s 1200000 and then 4 s 200000. The branch
    // for a negative sum borrows a second in the same way.
    TIMER t;
    t.sec = a.sec + b.sec;
    t.usec = a.usec + b.usec;
    if (t.usec < 0) {
        t.sec -= 1;
        t.usec += 1000000;
    } else if (t.usec > 999999) {
        t.sec += 1;
        t.usec -= 1000000;
    }
    return t;
}

}  // namespace

void printGroundingStatistics() {
    // Statistics go to standard error, which keeps them apart from the models on standard output.
    std::ostream &e = std::cerr;
    e << "\n\nOptions: "
      << "  ORb = " << OptionBasicRewrite << "  ORp = " << OptionProjectionRewrite << "  ORdr = "
      << OptionRewriteDeleteRules << "  ODMS = " << OptionDisjunctiveMagicSets << "  ODMS+ = "
      << OptionSubsumptionCheckingAfterDMS << "  OODMS = " << OptionOptimizedDisjunctiveMagicSets
      << "  OS = " << OptionSubsumptionChecking << "  OGp = " << OptionGroundingProp << "  OGo = "
      << OptionGroundingReorder << "  OGs = " << OptionGroundingSemiNaive << "  OH = " << OptionUseHeuristics
      << "  OPf = " << OptionPartialChecksForwards << "\n\n";
    // Level 1 reports only the sizes of the ground lists. The other levels add the estimates,
    // which cost a scan of the facts, atoms and rules.
    if (OptionStatsLevel == 1) {
        e << "\nResidual Instantiation\n"
          << " Rules                    : " << GroundIDB.size() << '\n'
          << " Constraints              : " << GroundConstraints.size() << '\n'
          << " Weak Constraints         : " << GroundWConstraints.size() << '\n';
    } else {
        // Computed once, since the Herbrand base and both full-grounding figures are estimated
        // from this number. Comparing full with actual grounding shows how many instances were
        // avoided.
        uint32_t U = universe();
        e << '\n'
          << "Predicates                : " << ATOM::Predicates.size() << '\n'
          << "|Herbrand Base|           : "
          << uint32_t(tallyGroundAtoms(PREDICATE_NAMES::PT_EDB, U) + tallyGroundAtoms(PREDICATE_NAMES::PT_IDB, U))
          << '\n'
          << "|Residual Herbrand Univ.| : " << U << '\n'
          << "|Residual Herbrand Base|  : " << GATOM::size() << '\n'
          << "Facts (EDB)               : " << factCount() << '\n'
          << "Rules (IDB)               : " << IDB.size() << '\n'
          << " are ground?              : " << (IsIDBGround ? "yes" : "no") << '\n'
          << " full grounding           : " << tallyGroundRules(U) << '\n'
          << " actual grounding         : " << GroundIDB.size() << '\n'
          << "Constraints               : " << Constraints.size() << '\n'
          << " are ground?              : " << (IsConstraintsGround ? "yes" : "no") << '\n'
          << " full grounding           : " << tallyGroundConstraints(U) << '\n'
          << " actual grounding         : " << GroundConstraints.size() << '\n'
          << "Weak Constraints          : " << WConstraints.size() << '\n'
          << " (actual) grounding       : " << GroundWConstraints.size() << '\n';
    }
    e << "Structural Size           : " << uint32_t(tallyStructuralSize() + factCount()) << '\n';
}

// Accepts a null generator, for a run that ended without a search. The search passes its own
// generator and deletes it afterwards, so this function frees only its placeholder.
void printFinalStatistics(MODEL_GENERATOR *generator) {
    std::ostream &e = std::cerr;
    MODEL_GENERATOR *g = generator;
    // The placeholder is constructed from these empty lists and the counter; they stay alive until
    // it is deleted at the end.
    std::vector<GRULE> noRules;
    std::vector<GCONSTRAINT> noConstraints;
    std::vector<GWEAKCONSTRAINT> noWeak;
    unsigned none = 0;
    MODEL_GENERATOR *placeholder = nullptr;
    // Without a generator, an empty one is made just so that printTimers can be called on it
    // below.
    if (!g) {
        placeholder = new MODEL_GENERATOR(noRules, noConstraints, noWeak, nullptr, &EDB, &I, none, nullptr,
                                          MODEL_GENERATOR::MODEL_CHECK, nullptr, nullptr, false, nullptr, false, false,
                                          false, false, 0, 0, {}, {});
    }
    if (g) {
        g->printStatistics(e);
        e << "Time for first answer set : ";
        // The generator's timers cover the search alone, and search stops T_TOTAL before creating
        // the generator, so their sum is the time from the start.
        if (g->computed)
            e << plus(g->firstAnswerTimer, timer[T_TOTAL]);
        else
            e << "n/a";
        e << "\n (including instantiation)\n";
        e << "Time for all answer sets  : ";
        if (g->computed)
            e << plus(g->totalTimer, timer[T_TOTAL]);
        else
            e << "n/a";
        e << "\n (including instantiation)\n";
    } else {
        // With no search, everything happened before T_TOTAL was read, so the first and all answer
        // sets share one time.
        e << "Time for first answer set : " << timer[T_TOTAL] << "\n (including instantiation)\n";
        e << "Time for all answer sets  : " << timer[T_TOTAL] << "\n (including instantiation)\n";
    }
    if (OptionStatsLevel > 1) {
        e << "Parsing                   : " << timer[T_PARSING] << '\n'
          << "Rewriting-Basic           : " << timer[T_REWRITE_BASIC] << '\n'
          << "Rewriting-Projection      : " << timer[T_REWRITE_PROJECTION] << '\n'
          << "SubsumptionChecking       : " << timer[T_SUBSUMPTION] << '\n';
    }
    e << "Instantiation time        : " << timer[T_INSTANTIATION] << '\n';
    if (OptionStatsLevel > 1)
        e << " Depgraph                 : " << timer[T_DEPGRAPH] << '\n'
          << " Postprocessing           : " << timer[T_POSTPROCESSING] << '\n'
          << " Constraints              : " << timer[T_CONSTRAINTS] << '\n';
    if (OptionStatsLevel > 1 && OptionFrontend == FRONTEND_PLAN_K && (FPlan & PLAN_SECURE))
        e << "Plan sec.checks/cache hits: " << planCheckCounter << '/' << planCacheHit << '\n';
    (g ? g : placeholder)->printTimers(e);
    e << "\n(Timers are informational only and must not be used for benchmarks.  See\n"
      << "<https://zeko.example.org/statistics> for further information.)\n";
    // Null when a generator was passed in, and deleting null does nothing.
    delete placeholder;
}

namespace {

// Writes one graph as its totals, node list, arc matrix and components. It is a template because
// nonground and ground graphs differ in node and rule types; the caller supplies how each is
// printed. The negations flag only selects headings and properties, so it must agree with how the
// caller built g.
template <class G, class PRINTNODE, class PRINTRULE>
void dumpGraph(G &g, const char *heading, bool negations, PRINTNODE printNode, PRINTRULE printRule) {
    std::ostream &o = std::cout;
    o << heading << (negations ? "with" : "without") << " negations and disjunctions:\n\n";
    const auto &nodes = g.nodeTable();
    unsigned nnodes = 0;
    // The table is indexed by predicate or atom number and may have null entries; these are
    // skipped here and in each listing below.
    for (const auto *n : nodes)
        if (n) ++nnodes;
    o << "DEPGRAPH: (" << nnodes << " atoms, " << g.numberOfComponents() << " components)\n";
    // Cycles and HCF are asked only of the graph without negations, while stratification and
    // disjunction are asked per component of the other one.
    if (!negations) {
        o << "DEPGRAPH::isCyclic() : " << (g.isCyclic() ? "true" : "false") << '\n';
        o << "DEPGRAPH::isHCF() : " << (g.isHCF() ? "true" : "false") << '\n';
        o << "DEPGRAPH::isStronglyHCF() : " << (g.isStronglyHCF() ? "true" : "false") << '\n';
    }
    o << '\n';
    for (unsigned i = 0; i < nodes.size(); ++i)
        if (nodes[i]) {
            printNode(o, i);
            o << ' ';
        }
    o << '\n';
    const auto &adj = g.arcs();
    for (unsigned i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]) continue;
        // One matrix row: entry j is the number of arcs from i to j, so parallel arcs add up. Two
        // arcs from 0 to 1 and one from 0 to 2 print row 0 as 0 2 1.
        std::vector<unsigned> counts(nodes.size(), 0);
        // The arc table can be shorter than the node table; a node beyond its end gets a row of
        // zeros.
        if (i < adj.size())
            for (unsigned t : adj.successors(i))
                if (t < counts.size()) ++counts[t];
        for (unsigned j = 0; j < nodes.size(); ++j)
            if (nodes[j]) o << counts[j] << ' ';
        o << '\n';
    }
    o << '\n';
    for (unsigned k = 0; k < g.numberOfComponents(); ++k) {
        // Components are numbered from 0 in the graph but from 1 in the output.
        o << "COMPONENT " << k + 1 << ':';
        if (negations)
            o << (g.isStratified(k) ? "  stratified" : "  not stratified")
              << (g.isDisjunctive(k) ? "  disjunctive" : "  not disjunctive");
        else
            o << (g.isHCF(k) ? "  hcf" : "  not hcf") << (g.isStronglyHCF(k) ? "  strongly hcf" : "  not strongly hcf")
              << (g.isCyclic(k) ? "  cyclic" : "  acyclic");
        o << "\n   { ";
        bool first = true;
        for (unsigned n : g.componentNodes(k)) {
            if (!first) o << " , ";
            first = false;
            printNode(o, n);
        }
        o << " }\n";
        for (const auto *r : g.subprogram(k)) {
            o << "   ";
            printRule(o, *r);
            o << '\n';
        }
        for (const auto &c : g.componentConstraints(k)) o << "   " << c << '\n';
    }
    o << "\n\n";
}

}  // namespace

void printDependencyGraphs() {
    std::cout << "The nonground DG without negation and disjunction uses Varnel's ordering.\n";
    auto predicateNode = [](std::ostream &o, unsigned i) { o << ATOM::Predicates.getName(i); };
    auto nongroundRule = [](std::ostream &o, const auto &r) { o << r; };
    {
        // Each graph lives in its own block, so it is freed before the next one is built.
        NONGROUND_DEPGRAPH g(IDB, Constraints, 0x11);
        dumpGraph(g, "DG ", true, predicateNode, nongroundRule);
    }
    {
        // Uses the same flag value as the graph in GroundProgram, so the components appear as
        // grounding would get them from these lists.
        NONGROUND_DEPGRAPH g(IDB, Constraints, 0x10001);
        dumpGraph(g, "DG ", false, predicateNode, nongroundRule);
    }
    // With OptionPrintSATlike ordinary atoms appear as their numbers, but aggregates are still
    // written out.
    auto groundNode = [](std::ostream &o, unsigned i) {
        if (OptionPrintSATlike && !GATOM(i).isAggregate())
            o << i;
        else
            o << GATOM(i);
    };
    auto groundRule = [](std::ostream &o, const auto &r) { o << r; };
    {
        GROUND_DEPGRAPH g(GroundIDB, GroundConstraints, 0x10);
        dumpGraph(g, "GDG ", true, groundNode, groundRule);
    }
    {
        GROUND_DEPGRAPH g(GroundIDB, GroundConstraints, 0);
        dumpGraph(g, "GDG ", false, groundNode, groundRule);
    }
}
