// Dependency graphs of programs: nodes are predicates (non-ground programs)
// or ground atoms (ground programs). The strongly connected components are
// numbered in an order in which they can be evaluated (bodies before heads);
// each carries its subprogram, its constraints and its properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "core/rules.h"

constexpr unsigned long DG_PREDICATES = 0x1;
constexpr unsigned long DG_NEGATION_DISJUNCTION = 0x10;
constexpr unsigned long DG_CONSTRAINTS = 0x100;
constexpr unsigned long DG_NO_COMPONENT_CONSTRAINTS = 0x1000;
constexpr unsigned long DG_SPECIAL_ORDERING = 0x10000;

// Successor lists in one flat array with an offset per node. Ground graphs
// have a node per ground atom, so there is no container per node.
class ADJACENCY_LIST {
public:
    typedef std::pair<unsigned, unsigned> ARC;
    struct Range {
        const unsigned *b, *e;
        const unsigned *begin() const { return b; }
        const unsigned *end() const { return e; }
        size_t size() const { return size_t(e - b); }
        bool empty() const { return b == e; }
    };

    ADJACENCY_LIST() : offsets(1, 0) {}
    // Every node's successors keep the order in which their arcs appear in
    // `arcs`, repeats included; `arcs` is emptied.
    ADJACENCY_LIST(unsigned nodes, std::vector<ARC> &&arcs);

    unsigned size() const { return unsigned(offsets.size() - 1); }
    size_t arcCount() const { return targets.size(); }
    Range successors(unsigned v) const { return {targets.data() + offsets[v], targets.data() + offsets[v + 1]}; }
    size_t firstArc(unsigned v) const { return offsets[v]; }
    size_t endArc(unsigned v) const { return offsets[v + 1]; }
    unsigned target(size_t arc) const { return targets[arc]; }

private:
    std::vector<size_t> offsets;
    std::vector<unsigned> targets;
};

// Collects the components that the search closes and renumbers them.
class COMPONENT_FACTORY {
public:
    struct WEAK_EDGE {
        unsigned from, to;
        bool tree;  // the search's own edge into the node that closed a component
        bool operator==(const WEAK_EDGE &o) const { return from == o.from && to == o.to && tree == o.tree; }
    };

    // nodeFlags (not owned) tells the nodes from the unused node numbers;
    // null means every number is a node.
    COMPONENT_FACTORY(unsigned long nodes, const bool *nodeFlags);

    bool isNode(unsigned v) const { return !flags || flags[v]; }
    void addWeakEdge(unsigned from, unsigned to, bool tree) { weak.push_back({from, to, tree}); }
    // Puts a node into the component being closed; `closed` counts the
    // closed components, this one included.
    void assign(unsigned v, unsigned closed) {
        if (isNode(v)) {
            comp[v] = int(closed - 1 - skipped);
            if (count < closed - skipped) count = closed - skipped;
        } else {
            comp[v] = -1;
            ++skipped;
        }
    }

    // Renumbers once: connected parts get consecutive numbers, and inside
    // a part a component comes before the components that depend on it.
    std::vector<int> &makeNodeComponents();

    const std::vector<int> &nodeComponents() const { return comp; }
    const std::vector<WEAK_EDGE> &weakEdges() const { return weak; }
    unsigned componentCount() const { return count; }
    unsigned long nodeCount() const { return nnodes; }
    bool isDone() const { return done; }

private:
    std::vector<int> comp;
    std::vector<WEAK_EDGE> weak;
    unsigned count = 0;
    unsigned long nnodes;
    bool done = false;
    const bool *flags;
    unsigned skipped = 0;
};

// Tarjan's search for the strongly connected components. The path is an
// explicit stack: ground graphs are far deeper than the call stack allows.
// Successors are visited in list order and components close in the order of
// the recursive formulation, with the same weak edges.
class DEPGRAPH_SCC {
public:
    DEPGRAPH_SCC(const ADJACENCY_LIST &graph, COMPONENT_FACTORY &factory);
    unsigned closedCount() const { return closed; }

private:
    void search(const ADJACENCY_LIST &graph, unsigned root);
    void enter(unsigned v);
    bool close(unsigned v);

    struct Frame {
        unsigned v;
        unsigned next;  // successor of v to look at next
    };

    unsigned nodes;
    unsigned closed = 0;
    COMPONENT_FACTORY *factory;
    std::vector<unsigned> stack;
    unsigned counter = 0;
    std::vector<unsigned> visit;  // 0: not visited
    std::vector<unsigned> low;
    std::vector<uint8_t> onStack;
    std::vector<Frame> path;
};

template <class P>
struct PROGRAM_RULE;
template <class R>
struct PROGRAM_RULE<TPROGRAM<R>> {
    typedef R type;
};

// A = ATOM with RULE and CONSTRAINT, or GATOM with GRULE and GCONSTRAINT.
template <class A, class CV, class P>
class DEPGRAPH {
public:
    typedef typename PROGRAM_RULE<P>::type RULE_TYPE;
    typedef typename CV::value_type CONSTRAINT_TYPE;

    struct EDGE {
        unsigned from, to;
        int kind;  // 0: default-negated body literal to head; 1: between two head atoms
        bool operator==(const EDGE &o) const { return from == o.from && to == o.to && kind == o.kind; }
    };
    struct NodeRange {
        const unsigned *b, *e;
        const unsigned *begin() const { return b; }
        const unsigned *end() const { return e; }
        size_t size() const { return size_t(e - b); }
    };
    struct ConstraintRange {
        const CONSTRAINT_TYPE *b, *e;
        const CONSTRAINT_TYPE *begin() const { return b; }
        const CONSTRAINT_TYPE *end() const { return e; }
        size_t size() const { return size_t(e - b); }
        bool empty() const { return b == e; }
    };

    // The subprograms point into `rules`, which must outlive the graph.
    DEPGRAPH(const std::vector<RULE_TYPE> &rules, const CV &constraints, unsigned long flags);
    DEPGRAPH(const DEPGRAPH &) = delete;
    DEPGRAPH &operator=(const DEPGRAPH &) = delete;

    // Components.
    unsigned numberOfComponents() const { return ncomp; }
    NodeRange componentNodes(unsigned k) const {
        return {compNodes.data() + compOffsets[k], compNodes.data() + compOffsets[k + 1]};
    }
    unsigned componentSize(unsigned k) const { return compOffsets[k + 1] - compOffsets[k]; }
    // -1 for a number that is no node.
    int componentOf(unsigned node) const { return node < nodeComp.size() ? nodeComp[node] : -1; }
    const std::vector<int> &nodeComponents() const { return nodeComp; }
    const P &subprogram(unsigned k) const { return subprograms[k]; }
    const std::vector<P> &allSubprograms() const { return subprograms; }
    ConstraintRange componentConstraints(unsigned k) const {
        if (constraintOffsets.empty()) return {nullptr, nullptr};
        const CONSTRAINT_TYPE *base = compConstraints.data();
        return {base + constraintOffsets[k], base + constraintOffsets[k + 1]};
    }

    // Nodes and arcs.
    // One atom per node (the first occurrence met); null for numbers that are no node.
    const std::vector<const A *> &nodeTable() const { return nodes; }
    bool hasNode(unsigned n) const { return n < nodes.size() && nodes[n]; }
    // Successor lists with repeated arcs kept.
    const ADJACENCY_LIST &arcs() const { return adjacency; }
    // Kind-0 and kind-1 edges in creation order. The kind-1 edges are made
    // here from the heads: a head of n atoms has n(n-1) of them.
    std::vector<EDGE> edges() const;
    bool usesPredicates() const { return predicates; }
    bool usesNegationDisjunction() const { return negationDisjunction; }
    bool ruleHasSelfDependency(size_t rule) const { return ruleSelfDependency[rule] != 0; }

    // Properties of one component.
    bool hasSelfDependency(unsigned k) const { return selfDependent[k] != 0; }
    bool isCyclic(unsigned k) const { return selfDependent[k] || componentSize(k) >= 2; }
    bool isHCF(unsigned k) const { return !(isCyclic(k) && hasHeadEdge(k)); }
    bool isStronglyHCF(unsigned k) const { return !selfDependent[k] && (componentSize(k) < 2 || !hasHeadEdge(k)); }
    bool isStratified(unsigned k) const { return !hasNegativeEdge(k); }
    bool isDisjunctive(unsigned k) const { return hasHeadEdge(k); }
    bool hasNegativeEdge(unsigned k) const {
        computeSpecialEdges();
        return negativeInside[k] != 0;
    }
    bool hasHeadEdge(unsigned k) const {
        computeSpecialEdges();
        return headInside[k] != 0;
    }

    // Properties of the whole graph (computed once).
    bool isCyclic() const;
    bool isHCF() const;
    bool isStronglyHCF() const;

private:
    typedef ADJACENCY_LIST::ARC ARC;

    void putNode(unsigned n, const A *atom);
    void buildGraph(const std::vector<RULE_TYPE> &rules, std::vector<ARC> &arcList);
    void computeSpecialEdges() const;
    void computeAllComponentSubprograms(const std::vector<RULE_TYPE> &rules, std::vector<P> &out);
    void computeAllComponentConstraints(const CV &constraints);
    void special_ordering(const COMPONENT_FACTORY &factory, const bool *nodeFlags);

    ADJACENCY_LIST adjacency;
    bool predicates;
    std::vector<const A *> nodes;
    std::deque<A> extraAtoms;  // nodes that stand in no rule: elements of ground aggregates
    bool negationDisjunction;
    mutable bool specialEdgesDone = false;
    mutable std::vector<uint8_t> negativeInside;  // a kind-0 edge inside the component
    mutable std::vector<uint8_t> headInside;      // a kind-1 edge inside the component
    std::vector<uint8_t> selfDependent;           // a head atom of a self-dependent rule
    std::vector<uint8_t> ruleSelfDependency;
    mutable int cyclicCache = -1, hcfCache = -1, stronglyHcfCache = -1;
    std::vector<EDGE> edgeList;  // kind 0 only
    // The nodes of every head of two or more atoms, one group after another;
    // each group starts with the number of kind-0 edges made before it and
    // its size. Pairs of head atoms would grow with the square of the head.
    std::vector<unsigned> headGroups;
    unsigned ncomp = 0;
    std::vector<unsigned> compOffsets;
    std::vector<unsigned> compNodes;
    std::vector<int> nodeComp;
    std::vector<P> subprograms;
    std::vector<size_t> constraintOffsets;
    std::vector<CONSTRAINT_TYPE> compConstraints;
};

typedef DEPGRAPH<ATOM, std::vector<CONSTRAINT>, PROGRAM> NONGROUND_DEPGRAPH;
typedef DEPGRAPH<GATOM, std::vector<GCONSTRAINT>, GPROGRAM> GROUND_DEPGRAPH;

extern template class DEPGRAPH<ATOM, std::vector<CONSTRAINT>, PROGRAM>;
extern template class DEPGRAPH<GATOM, std::vector<GCONSTRAINT>, GPROGRAM>;

// Component of a ground atom; -1 when it is no node of the graph.
template <class CV, class P>
int atomComponent(const DEPGRAPH<GATOM, CV, P> &graph, const GATOM &atom) {
    return graph.componentOf(atom.getIndex());
}
