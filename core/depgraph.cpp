/*
 * Builds the dependency graph of a program and splits it into strongly connected components. The
 * constructor sizes the node table, turns rules into body-to-head arcs, packs them into an
 * adjacency list and runs an iterative Tarjan search over it, which reports closed components and
 * weak edges to a factory. The factory then flips the closing order, so that bodies get lower
 * component numbers than the heads depending on them. Only once these numbers are final are nodes,
 * rules and constraints grouped by component. Negative edges and head groups recorded on the way
 * are evaluated lazily, when a component's properties are first asked for.
 */
#include "core/depgraph.h"

#include <memory>
#include <type_traits>

#include "core/aggregate_hooks.h"
#include "core/exit.h"
#include "core/keyset.h"

// ---------------------------------------------------------------- adjacency

ADJACENCY_LIST::ADJACENCY_LIST(unsigned n, std::vector<ARC> &&arcs) : offsets(size_t(n) + 1, 0) {
    // A counting sort. Counts go one slot to the right, so that the running sum leaves in
    // offsets[v] the start of v's block. With n = 3 and arcs (0,1), (2,0), (0,2) the counts are
    // 0,2,0,1, the sums 0,2,2,3 and the targets 1,2,0.
    for (const ARC &a : arcs) {
        // Checked before either number is used as an index; the placement loop below relies on
        // this and doesn't check again.
        if (a.first >= n || a.second >= n) InternalError("ADJACENCY_LIST");
        ++offsets[a.first + 1];
    }
    for (unsigned v = 0; v < n; ++v) offsets[v + 1] += offsets[v];
    targets.resize(arcs.size());
    // A stable placement keeps each node's arcs in their order; offsets[v]
    // serves as v's cursor and ends at the start of v + 1.
    for (const ARC &a : arcs) targets[offsets[a.first]++] = a.second;
    // Undoes the cursor movement: each entry now holds the next node's start, so shifting right
    // restores the starts. In the example 2,2,3,3 becomes 0,2,2,3. It must run downwards, or the
    // first value would be copied over the rest.
    for (unsigned v = n; v > 0; --v) offsets[v] = offsets[v - 1];
    offsets[0] = 0;
    // The parameter is only a reference to the caller's vector, so its memory is released here
    // explicitly; clear() would keep the capacity.
    std::vector<ARC>().swap(arcs);
}

// ---------------------------------------------------------------- components

COMPONENT_FACTORY::COMPONENT_FACTORY(unsigned long nodes, const bool *nodeFlags)
    : comp(nodes, -1), nnodes(nodes), flags(nodeFlags) {}

DEPGRAPH_SCC::DEPGRAPH_SCC(const ADJACENCY_LIST &graph, COMPONENT_FACTORY &f)
    : nodes(graph.size()), factory(&f), visit(nodes, 0), low(nodes, 0), onStack(nodes, 0) {
    // One search reaches only what its root leads to, so each node still unvisited starts another.
    // The visit numbers and the closed count run on across the roots.
    for (unsigned v = 0; v < nodes; ++v)
        if (!visit[v]) search(graph, v);
}

// Numbers start at 1 because 0 in `visit` means not visited. The node joins the Tarjan stack,
// where it stays until its component closes, which can be long after its frame has left `path`.
void DEPGRAPH_SCC::enter(unsigned v) {
    ++counter;
    visit[v] = low[v] = counter;
    stack.push_back(v);
    onStack[v] = 1;
}

// A node whose low value is still its own visit number reaches nothing older on the stack, so it
// and all that lies above it form one component. Returns whether v was such a root.
bool DEPGRAPH_SCC::close(unsigned v) {
    if (low[v] != visit[v]) return false;
    // Raised before the nodes are handed over, since assign() expects a count that includes this
    // component.
    ++closed;
    unsigned x;
    do {
        x = stack.back();
        stack.pop_back();
        onStack[x] = 0;
        factory->assign(x, closed);
    } while (x != v);
    return true;
}

// Each frame stands for one active call of the recursive search; its
// cursor stays on the successor it descended to until that call returns.
void DEPGRAPH_SCC::search(const ADJACENCY_LIST &g, unsigned root) {
    enter(root);
    path.push_back({root, 0});
    while (!path.empty()) {
        unsigned v = path.back().v;
        size_t first = g.firstArc(v), next = first + path.back().next, end = g.endArc(v);
        bool descended = false;
        for (; next < end; ++next) {
            unsigned w = g.target(next);
            if (!visit[w]) {
                // Saved as an offset from v's first arc, before the push, which can reallocate
                // `path`.
                path.back().next = unsigned(next - first);
                enter(w);
                path.push_back({w, 0});
                descended = true;
                break;
            }
            // w is v itself or was first reached below v. Its low value has already been passed up
            // through the tree edges, so this arc adds nothing.
            if (visit[w] >= visit[v]) continue;
            // An older node still on the stack belongs to v's component and can lower v's low
            // value. One that has left it is in a closed component, and the arc becomes a weak
            // edge. If its number isn't below low[v], tree edges already link the two components
            // and no edge is recorded.
            if (onStack[w]) {
                if (visit[w] < low[v]) low[v] = visit[w];
            } else if (visit[w] < low[v]) {
                factory->addWeakEdge(v, w, false);
            }
        }
        if (descended) continue;
        bool closedHere = close(v);
        path.pop_back();
        if (path.empty()) break;
        Frame &parent = path.back();
        unsigned u = parent.v;
        // The child is finished, so the cursor moves past it; otherwise the parent would look at
        // the same arc again.
        ++parent.next;
        // When v closed a component, u lies in another one and the tree edge joins the two.
        // Otherwise both are in the same component. The low update below has no effect after a
        // closing, because low[v] then equals visit[v], which is greater than visit[u].
        if (closedHere) factory->addWeakEdge(u, v, true);
        if (low[v] < low[u]) low[u] = low[v];
    }
}

// The connected parts of the undirected graph that the weak edges make over
// the components, numbered as a search from every component in increasing
// order closes them: by their smallest component. Union-find gives the same
// parts without building that graph.
std::vector<int> &COMPONENT_FACTORY::makeNodeComponents() {
    // Renumbering reverses the order, so a second pass would undo it; `done` makes later calls
    // return the finished table.
    if (done || count == 0) return comp;
    std::vector<unsigned> parent(count);
    for (unsigned c = 0; c < count; ++c) parent[c] = c;
    // Finds the representative while shortening the path: each step points c at its grandparent.
    auto root = [&](unsigned c) {
        while (parent[c] != c) c = parent[c] = parent[parent[c]];
        return c;
    };
    for (const WEAK_EDGE &e : weak) {
        int a = comp[e.from], b = comp[e.to];
        if (a < 0 || b < 0) continue;
        unsigned ra = root(unsigned(a)), rb = root(unsigned(b));
        // The smaller root wins, which keeps each root the minimum of its set. Equal roots take
        // the else branch and just store themselves again.
        if (ra < rb)
            parent[rb] = ra;
        else
            parent[ra] = rb;
    }
    // Roots are the smallest members, so parts are met in their order.
    std::vector<unsigned> part(count);
    unsigned parts = 0;
    // root(c) is never above c, so the part number of a non-root was already set earlier in this
    // loop.
    for (unsigned c = 0; c < count; ++c) part[c] = root(c) == c ? parts++ : part[root(c)];
    std::vector<unsigned>().swap(parent);

    // Part by part, each in increasing old number.
    std::vector<unsigned> start(size_t(parts) + 1, 0);
    for (unsigned c = 0; c < count; ++c) ++start[part[c] + 1];
    for (unsigned p = 0; p < parts; ++p) start[p + 1] += start[p];
    // `part` turns from part numbers into positions. With components 0 to 3 and parts {0,2} and
    // {1,3}, the starts are 0 and 2, and the new numbers are 0,2,1,3.
    for (unsigned c = 0; c < count; ++c) part[c] = start[part[c]]++;  // now the new number

    // The search closes heads before the bodies that lead to them, so the numbers are mirrored to
    // put bodies first. The example ends as 3,1,2,0. Unused node numbers keep -1.
    for (unsigned long v = 0; v < nnodes; ++v)
        if (comp[v] >= 0) comp[v] = int(count - part[comp[v]] - 1);
    done = true;
    return comp;
}

// ---------------------------------------------------------------- graph

namespace {

// Stands for "no node". Code that indexes or grows a table has to filter it out first, as adding 1
// to it in 32 bits gives 0.
constexpr unsigned NO_NODE = 0xffffffffu;

unsigned nodeOf(const ATOM &a) { return a.isAggregate() ? aggregateInnerPredicate(a.getAggregate()) : a.getIndex(); }
unsigned nodeOf(const GATOM &a) { return a.getIndex(); }

// A non-owning view that lets the same loops run over both kinds of rule. It is valid only while
// the rule or constraint it came from stays unchanged.
template <class T>
struct Span {
    const T *b, *e;
    const T *begin() const { return b; }
    const T *end() const { return e; }
    size_t size() const { return size_t(e - b); }
};

// A rule without a head gives an empty span, so callers loop without a null test; bodyOf treats a
// missing body likewise.
Span<ATOM> headOf(const RULE &r) {
    if (!r.head) return {nullptr, nullptr};
    const std::vector<ATOM> &v = r.head->atoms;
    return {v.data(), v.data() + v.size()};
}
Span<LITERAL> bodyOf(const RULE &r) {
    if (!r.body) return {nullptr, nullptr};
    const std::vector<LITERAL> &v = r.body->literals();
    return {v.data(), v.data() + v.size()};
}
Span<GATOM> headOf(const GRULE &r) { return {r.head_begin(), r.head_end()}; }
Span<GLITERAL> bodyOf(const GRULE &r) { return {r.body_begin(), r.body_end()}; }

template <class L>
Span<L> literalsOf(const TCONJUNCTION<L> &c) {
    const std::vector<L> &v = c.literals();
    return {v.data(), v.data() + v.size()};
}
Span<GLITERAL> literalsOf(const TCONSTRAINT<GLITERAL> &c) { return {c.begin(), c.end()}; }

// A (from, to) pair of component numbers as one key.
uint64_t pairKey(unsigned from, unsigned to) { return (uint64_t(from) << 32) | to; }

}  // namespace

// The first atom met represents the node. The table can still grow here, as elements of ground
// aggregates may have numbers beyond those found in the rules.
template <class A, class CV, class P>
void DEPGRAPH<A, CV, P>::putNode(unsigned n, const A *atom) {
    if (n == NO_NODE) return;
    if (n >= nodes.size()) nodes.resize(size_t(n) + 1, nullptr);
    if (!nodes[n]) nodes[n] = atom;
}

template <class A, class CV, class P>
DEPGRAPH<A, CV, P>::DEPGRAPH(const std::vector<RULE_TYPE> &rules, const CV &constraints, unsigned long flags)
    : predicates(flags & DG_PREDICATES), negationDisjunction(flags & DG_NEGATION_DISJUNCTION) {
    // A first pass finds the highest node number, so that the table is allocated once instead of
    // growing atom by atom.
    size_t tableSize = 0;
    auto reach = [&](unsigned n) {
        if (n != NO_NODE && n >= tableSize) tableSize = size_t(n) + 1;
    };
    for (const RULE_TYPE &r : rules) {
        for (const A &h : headOf(r)) reach(nodeOf(h));
        for (const auto &l : bodyOf(r)) reach(nodeOf(l.atom));
    }
    nodes.assign(tableSize, nullptr);
    for (const RULE_TYPE &r : rules) {
        for (const A &h : headOf(r)) putNode(nodeOf(h), &h);
        for (const auto &l : bodyOf(r)) putNode(nodeOf(l.atom), &l.atom);
    }

    // Reserving (nearly) the exact count keeps the peak low on large ground programs.
    size_t expected = 0;
    for (const RULE_TYPE &r : rules) {
        size_t h = headOf(r).size();
        // One arc for each pair of head atom and body literal. Negative literals may yield none
        // and aggregates may yield more. The line below adds both directions of every head pair: 3
        // atoms give 6.
        expected += h * bodyOf(r).size();
        if (negationDisjunction && h > 1) expected += h * (h - 1);
    }
    if (flags & DG_CONSTRAINTS)
        for (const CONSTRAINT_TYPE &c : constraints) expected += 2 * c.size();
    std::vector<ARC> arcList;
    arcList.reserve(expected);
    // Comes before the constraints, since it may add nodes for aggregate elements, and constraint
    // literals are tied only if their node exists.
    buildGraph(rules, arcList);
    if (flags & DG_CONSTRAINTS) {
        // The literals of a constraint are tied into one strongly connected part.
        for (const CONSTRAINT_TYPE &c : constraints) {
            // The first literal with a node becomes the hub, and arcs both ways tie the others to
            // it. Three nodes need 4 arcs that way, where tying every pair would take 6.
            unsigned hub = NO_NODE;
            for (const auto &l : literalsOf(c)) {
                unsigned n = nodeOf(l.atom);
                if (!hasNode(n)) continue;
                if (hub == NO_NODE) {
                    hub = n;
                } else {
                    arcList.push_back({hub, n});
                    arcList.push_back({n, hub});
                }
            }
        }
    }
    // Read after buildGraph, when the node table has reached its final size.
    unsigned n = unsigned(nodes.size());
    adjacency = ADJACENCY_LIST(n, std::move(arcList));

    std::unique_ptr<bool[]> nodeFlags(new bool[n ? n : 1]);
    for (unsigned i = 0; i < n; ++i) nodeFlags[i] = nodes[i] != nullptr;
    {
        COMPONENT_FACTORY factory(n, nodeFlags.get());
        DEPGRAPH_SCC search(adjacency, factory);
        // The table is moved out of the factory, so special_ordering works on nodeComp and takes
        // only the weak edges from the factory. The block frees the search's working memory before
        // the grouping starts.
        nodeComp = std::move(factory.makeNodeComponents());
        ncomp = factory.componentCount();
        if (flags & DG_SPECIAL_ORDERING) special_ordering(factory, nodeFlags.get());
    }

    // The same count, sum and place scheme as in ADJACENCY_LIST, with a separate cursor array.
    // Inside a component the nodes stand in increasing number.
    compOffsets.assign(size_t(ncomp) + 1, 0);
    for (unsigned i = 0; i < n; ++i)
        if (nodeFlags[i]) ++compOffsets[nodeComp[i] + 1];
    for (unsigned k = 0; k < ncomp; ++k) compOffsets[k + 1] += compOffsets[k];
    compNodes.resize(compOffsets[ncomp]);
    {
        std::vector<unsigned> fill(compOffsets.begin(), compOffsets.end() - 1);
        for (unsigned i = 0; i < n; ++i)
            if (nodeFlags[i]) compNodes[fill[nodeComp[i]]++] = i;
    }

    // Both groupings index by component number, so they have to follow any renumbering by
    // special_ordering.
    computeAllComponentSubprograms(rules, subprograms);
    if (!(flags & DG_NO_COMPONENT_CONSTRAINTS)) computeAllComponentConstraints(constraints);
}

template <class A, class CV, class P>
void DEPGRAPH<A, CV, P>::buildGraph(const std::vector<RULE_TYPE> &rules, std::vector<ARC> &arcList) {
    constexpr bool ground = std::is_same_v<A, GATOM>;
    // Turns each rule into arcs from body nodes to head nodes, and records negative body literals
    // and larger heads for the later property checks. A rule without a head adds no arcs.
    ruleSelfDependency.assign(rules.size(), 0);

    for (size_t i = 0; i < rules.size(); ++i) {
        const RULE_TYPE &r = rules[i];
        Span<A> head = headOf(r);
        if (head.e - head.b >= 2) {
            // Taken before this rule's own negative edges are added, so edges() can put the head
            // pairs back at this point of the sequence.
            headGroups.push_back(unsigned(edgeList.size()));
            headGroups.push_back(unsigned(head.e - head.b));
            for (const A *h = head.b; h != head.e; ++h) headGroups.push_back(nodeOf(*h));
        }
        // Arcs in both directions force all atoms of a head into one component.
        if (negationDisjunction)
            for (const A *h = head.b; h != head.e; ++h)
                for (const A *h2 = h + 1; h2 != head.e; ++h2) {
                    unsigned a = nodeOf(*h), b = nodeOf(*h2);
                    arcList.push_back({b, a});
                    arcList.push_back({a, b});
                }
        for (const auto &l : bodyOf(r)) {
            unsigned nl = nodeOf(l.atom);
            if (nl == NO_NODE) continue;  // an aggregate whose conjunction names no predicate
            bool aggregate = l.atom.isAggregate();
            for (const A &h : head) {
                unsigned nh = nodeOf(h);
                // With predicate nodes, sharing a node is enough; otherwise the two atoms must
                // compare equal. The sign isn't looked at, so a rule whose head atom occurs
                // negated in its body is self-dependent too.
                bool self;
                if constexpr (ground)
                    self = l.atom == h;
                else
                    self = predicates ? nl == nh : l.atom == h;
                if (self) ruleSelfDependency[i] = 1;
                // A negative literal normally makes no arc, so it doesn't bind components
                // together. It is still kept as a kind-0 edge below, which is how hasNegativeEdge
                // finds it.
                bool arc;
                if constexpr (ground)
                    arc = !l.negative || negationDisjunction;
                else
                    arc = !l.negative || aggregate || negationDisjunction;
                if (arc) arcList.push_back({nl, nh});
                if (l.negative) edgeList.push_back({nl, nh, 0});
                if constexpr (ground) {
                    if (aggregate)
                        aggregateForEachElement(l.atom.getAtom().getAggregate(), [&](unsigned e) {
                            // An element that occurs in no rule gets an atom made for it.
                            // `extraAtoms` is a deque, so adding to it leaves the pointers held in
                            // `nodes` valid.
                            if (!hasNode(e)) putNode(e, &extraAtoms.emplace_back(e));
                            arcList.push_back({e, nl});
                        });
                }
            }
        }
    }
}

// Reorders the components so that negative edges between them count as well. It searches a second
// graph whose nodes are the components and whose arcs are the negative and the weak edges.
// Components on a common cycle form a group and keep their relative order.
template <class A, class CV, class P>
void DEPGRAPH<A, CV, P>::special_ordering(const COMPONENT_FACTORY &factory, const bool *nodeFlags) {
    unsigned n = ncomp;
    std::vector<ARC> arcList;
    KEYSET present;
    for (const EDGE &e : edgeList) {
        if (e.kind != 0) continue;
        int ci = nodeComp[e.from], cj = nodeComp[e.to];
        if (ci == cj || ci < 0 || cj < 0) continue;
        // The direction met first wins; a later edge the opposite way is dropped, so that the two
        // alone don't make a cycle.
        if (present.contains(pairKey(unsigned(ci), unsigned(cj))) || present.contains(pairKey(unsigned(cj), unsigned(ci))))
            continue;
        present.insert(pairKey(unsigned(ci), unsigned(cj)));
        arcList.push_back({unsigned(ci), unsigned(cj)});
    }
    // Without negative edges between components the present numbering stands.
    if (arcList.empty()) return;
    for (const COMPONENT_FACTORY::WEAK_EDGE &w : factory.weakEdges()) {
        int ci = nodeComp[w.from], cj = nodeComp[w.to];
        if (ci >= 0 && cj >= 0) arcList.push_back({unsigned(ci), unsigned(cj)});
    }
    ADJACENCY_LIST g(n, std::move(arcList));
    COMPONENT_FACTORY groups(n, nullptr);
    DEPGRAPH_SCC search(g, groups);
    // The raw closing numbers are wanted here, so makeNodeComponents isn't called: group 0 closed
    // first and leads to no other group.
    const std::vector<int> &group = groups.nodeComponents();

    // Group by group, each from the highest current number down.
    std::vector<unsigned> start(size_t(groups.componentCount()) + 1, 0);
    for (unsigned c = 0; c < n; ++c) ++start[group[c] + 1];
    for (unsigned k = 0; k < groups.componentCount(); ++k) start[k + 1] += start[k];
    std::vector<unsigned> renumber(n);
    // With 4 components and groups {1} and {0,2,3}, components 3,2,1,0 get positions 1,2,0,3.
    // Mirrored below, they become 2,1,3,0: component 1 moves last, while 0, 2 and 3 stay in order.
    for (unsigned c = n; c-- > 0;) renumber[c] = start[group[c]]++;

    for (size_t v = 0; v < nodeComp.size(); ++v)
        if (nodeFlags[v]) nodeComp[v] = int(n - renumber[nodeComp[v]] - 1);
}

template <class A, class CV, class P>
void DEPGRAPH<A, CV, P>::computeAllComponentSubprograms(const std::vector<RULE_TYPE> &rules, std::vector<P> &out) {
    typedef const RULE_TYPE *RP;
    out.assign(ncomp, P());
    selfDependent.assign(ncomp, 0);
    if (!ncomp) return;
    // Rule indices and the marks i + 1 must fit in 32 bits, with 0 left free for "no rule".
    if (rules.size() >= 0xffffffffu) InternalError("computeAllComponentSubprograms");

    // Calls f(rule, component, recursive) for every distinct head component
    // of every rule, in rule order.
    std::vector<uint32_t> headMark(ncomp), recursiveMark(ncomp);
    auto forEachHeadComponent = [&](auto &&f) {
        // Both passes use the same marks, so without this reset the second would take the last
        // rule of the first pass for already handled and skip it.
        std::fill(headMark.begin(), headMark.end(), 0);
        std::fill(recursiveMark.begin(), recursiveMark.end(), 0);
        for (size_t i = 0; i < rules.size(); ++i) {
            const RULE_TYPE &r = rules[i];
            uint32_t mark = uint32_t(i + 1);
            for (const auto &l : bodyOf(r)) {
                // Only positive, non-aggregate literals make a rule recursive. If a and c are in
                // one component and b is in another, the rule "a or b if c" is recursive for the
                // first and an exit rule for the second.
                if (l.negative || l.atom.isAggregate()) continue;
                unsigned nl = nodeOf(l.atom);
                if (hasNode(nl)) recursiveMark[nodeComp[nl]] = mark;
            }
            for (const A &h : headOf(r)) {
                unsigned c = unsigned(nodeComp[nodeOf(h)]);
                if (headMark[c] == mark) continue;
                headMark[c] = mark;
                f(i, c, recursiveMark[c] == mark);
            }
        }
    };

    // Two passes, counting and then placing, keep the rules grouped by
    // component without a list per component.
    std::vector<size_t> start(size_t(ncomp) + 1, 0);
    forEachHeadComponent([&](size_t i, unsigned c, bool) {
        ++start[c + 1];
        if (ruleSelfDependency[i]) selfDependent[c] = 1;
    });
    for (unsigned k = 0; k < ncomp; ++k) start[k + 1] += start[k];
    std::vector<uint32_t> sorted(start[ncomp]);
    std::vector<uint8_t> sortedRecursive(start[ncomp]);
    forEachHeadComponent([&](size_t i, unsigned c, bool recursive) {
        size_t at = start[c]++;
        sorted[at] = uint32_t(i);
        sortedRecursive[at] = recursive;
    });
    // The placing pass moved each start to the end of its group; this restores them.
    for (unsigned k = ncomp; k > 0; --k) start[k] = start[k - 1];
    start[0] = 0;
    std::vector<uint32_t>().swap(headMark);
    std::vector<uint32_t>().swap(recursiveMark);

    // Exit rules first, then the recursive ones, each in rule order.
    std::vector<RP> recursive;
    // Components that head no rule still get a subprogram, an empty one.
    for (unsigned k = 0; k < ncomp; ++k) {
        std::vector<RP> exitRules;
        exitRules.reserve(start[k + 1] - start[k]);
        recursive.clear();
        for (size_t j = start[k]; j < start[k + 1]; ++j)
            (sortedRecursive[j] ? recursive : exitRules).push_back(&rules[sorted[j]]);
        out[k].assign(std::move(exitRules), recursive);
    }
}

// Attaches a constraint to the highest component among its literals, the point in evaluation order
// where the last of them is settled: literals in components 1 and 4 put it at 4. A negative
// literal without a node is ignored. A constraint is left out if none of its literals has a node
// or if a positive one has none.
template <class A, class CV, class P>
void DEPGRAPH<A, CV, P>::computeAllComponentConstraints(const CV &constraints) {
    constraintOffsets.assign(size_t(ncomp) + 1, 0);
    std::vector<int> target(constraints.size(), -1);
    for (size_t j = 0; j < constraints.size(); ++j) {
        const CONSTRAINT_TYPE &c = constraints[j];
        int best = -1;
        bool outside = false;
        for (const auto &l : literalsOf(c)) {
            unsigned nl = nodeOf(l.atom);
            if (hasNode(nl)) {
                if (nodeComp[nl] > best) best = nodeComp[nl];
            } else if (!l.negative) {
                outside = true;  // a positive literal nothing derives
                break;
            }
        }
        if (!outside && best >= 0) {
            target[j] = best;
            ++constraintOffsets[best + 1];
        }
    }
    for (unsigned k = 0; k < ncomp; ++k) constraintOffsets[k + 1] += constraintOffsets[k];
    // Sorts indices first, so each constraint is copied just once, straight to its final place;
    // inside a component the input order is kept.
    std::vector<size_t> order(constraintOffsets[ncomp]);
    {
        std::vector<size_t> fill(constraintOffsets.begin(), constraintOffsets.end() - 1);
        for (size_t j = 0; j < constraints.size(); ++j)
            if (target[j] >= 0) order[fill[target[j]]++] = j;
    }
    compConstraints.reserve(order.size());
    for (size_t j : order) compConstraints.push_back(constraints[j]);
}

// Runs at the first property query and fills mutable tables, so the const accessors can write on
// that call.
template <class A, class CV, class P>
void DEPGRAPH<A, CV, P>::computeSpecialEdges() const {
    if (specialEdgesDone) return;
    negativeInside.assign(ncomp, 0);
    headInside.assign(ncomp, 0);
    for (const EDGE &e : edgeList) {
        int a = nodeComp[e.from];
        if (a < 0 || a != nodeComp[e.to]) continue;
        negativeInside[a] = 1;
    }
    // Two atoms of one head in one component: the group that last met a
    // component is remembered, so each head is read once.
    std::vector<size_t> metBy(ncomp, SIZE_MAX);
    for (size_t g = 0; g < headGroups.size(); g += 2 + headGroups[g + 1]) {
        for (size_t i = g + 2; i < g + 2 + headGroups[g + 1]; ++i) {
            int c = componentOf(headGroups[i]);
            if (c < 0) continue;
            if (metBy[unsigned(c)] == g) headInside[unsigned(c)] = 1;
            metBy[unsigned(c)] = g;
        }
    }
    specialEdgesDone = true;
}

template <class A, class CV, class P>
std::vector<typename DEPGRAPH<A, CV, P>::EDGE> DEPGRAPH<A, CV, P>::edges() const {
    std::vector<EDGE> out;
    size_t next = 0;  // kind-0 edges copied so far
    for (size_t g = 0; g < headGroups.size(); g += 2 + headGroups[g + 1]) {
        // Copies the negative edges made before this head, so that its pairs come out where the
        // rule stood. What follows the last group is appended at the end.
        for (; next < headGroups[g]; ++next) out.push_back(edgeList[next]);
        const unsigned *h = &headGroups[g + 2], n = headGroups[g + 1];
        for (unsigned i = 0; i < n; ++i)
            for (unsigned j = i + 1; j < n; ++j) {
                out.push_back({h[i], h[j], 1});
                out.push_back({h[j], h[i], 1});
            }
    }
    out.insert(out.end(), edgeList.begin() + long(next), edgeList.end());
    return out;
}

// The cache holds -1 until the first call and then 0 or 1; the loop stops at the first cyclic
// component.
template <class A, class CV, class P>
bool DEPGRAPH<A, CV, P>::isCyclic() const {
    if (cyclicCache < 0) {
        cyclicCache = 0;
        for (unsigned k = 0; k < ncomp && !cyclicCache; ++k) cyclicCache = isCyclic(k);
    }
    return cyclicCache != 0;
}

template <class A, class CV, class P>
bool DEPGRAPH<A, CV, P>::isHCF() const {
    if (hcfCache < 0) {
        // Assumed true until a component fails, so a graph without components passes.
        hcfCache = 1;
        for (unsigned k = 0; k < ncomp && hcfCache; ++k) hcfCache = isHCF(k);
    }
    return hcfCache != 0;
}

// Stricter than isHCF: a self-dependent component fails even when no two atoms of one head meet in
// it.
template <class A, class CV, class P>
bool DEPGRAPH<A, CV, P>::isStronglyHCF() const {
    if (stronglyHcfCache < 0) {
        stronglyHcfCache = 1;
        for (unsigned k = 0; k < ncomp && stronglyHcfCache; ++k) stronglyHcfCache = isStronglyHCF(k);
    }
    return stronglyHcfCache != 0;
}

// The member templates are defined only in this source, and the header declares these two
// instances extern. Another combination of types needs a line in both places to link.
template class DEPGRAPH<ATOM, std::vector<CONSTRAINT>, PROGRAM>;
template class DEPGRAPH<GATOM, std::vector<GCONSTRAINT>, GPROGRAM>;
