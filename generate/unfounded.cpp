// Greatest unfounded sets of the cyclic head-cycle-free components, kept up
// to date from one computation to the next through the sources of their
// atoms (see the members in generate.h).
#include <algorithm>

#include "generate/generate.h"

void MODEL_GENERATOR::initialiseUnfoundedSets() {
    const unsigned n = GINTERPRET::SIZE, nr = unsigned(rules.size());
    source.assign(n, NO_SOURCE);
    sourceTrail.clear();
    gusPendingFlag.assign(n, 0);
    gusLost.assign(n, GUS_HELD);
    gusCount.assign(nr, 0);
    gusMark.assign(nr, 0);
    gusStamp = 0;
    gusWalkMark.assign(n, 0);
    gusNode.clear();
    gusWalkStamp = gusWalkBase = 0;
    gusWalkDone.assign(1, 0);
    gusPending.assign(gusActive ? cyclicHCF.size() : 0, {});
    headWatchOffsets.clear();
    headWatchItems.clear();
    dependentOffsets.clear();
    dependentItems.clear();
    componentPosition.clear();
    if (!gusActive) return;
    componentPosition.assign(n, 0);
    // Every atom waits for the first computation of its component.
    for (unsigned k = 0; k < cyclicHCF.size(); ++k) {
        if (!cyclicHCF[k]) continue;
        uint32_t position = 0;
        for (unsigned x : graph->componentNodes(k)) {
            componentPosition[x] = position++;
            if (!isAggregateAtom(x)) pendSource(x);
        }
    }
    auto cyclic = [this](unsigned a) {
        int k = componentOf(a);
        return k >= 0 && cyclicHCF[unsigned(k)];
    };
    gusNode.assign(n, -1);
    for (unsigned a = 0; a < n; ++a)
        if (cyclic(a) && !isAggregateAtom(a)) gusNode[a] = componentOf(a);
    // What the walks below a source follow.
    for (unsigned number = 0; number < nr; ++number) {
        const uint32_t r = ruleHandles[number];
        const FlatRule g = flatRule(r);
        RuleRecord &x = rule(r);
        x.componentBody = COMPONENT_BODY_SCAN;
        int K = -1;
        bool several = false;
        for (const uint32_t *h = g.h; h != g.p; ++h) {
            if (gusNode[*h] < 0) continue;
            several |= K >= 0 && gusNode[*h] != K;
            K = gusNode[*h];
        }
        if (K < 0 || several) continue;
        unsigned inK = 0, at = 0;
        for (const uint32_t *b = g.p; b != g.n; ++b)
            if (gusNode[*b] == K && inK++ == 0) at = unsigned(b - g.p);
        if (inK == 0)
            x.componentBody = COMPONENT_BODY_NONE;
        else if (inK == 1 && at < COMPONENT_BODY_NONE)
            x.componentBody = uint8_t(at);
    }
    dependentOffsets.assign(size_t(n) + 1, 0);
    for (unsigned a = 0; a < n; ++a) {
        dependentOffsets[a + 1] = dependentOffsets[a];
        const int K = gusNode[a];
        if (K < 0) continue;
        for (uint32_t r : posBodyOccurrences.of(a)) {
            if (!hasHeadInComponent(rule(r).number, K)) continue;
            dependentItems.push_back({r, headInComponent(r, K), rule(r).number});
            ++dependentOffsets[a + 1];
        }
    }
    headWatchOffsets.assign(size_t(n) + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint32_t> cursor;
        if (pass == 1) {
            for (unsigned a = 0; a < n; ++a) headWatchOffsets[a + 1] += headWatchOffsets[a];
            headWatchItems.resize(headWatchOffsets[n]);
            cursor.assign(headWatchOffsets.begin(), headWatchOffsets.end() - 1);
        }
        for (unsigned number = 0; number < nr; ++number) {
            const uint32_t r = ruleHandles[number];
            const FlatRule g = flatRule(r);
            for (const uint32_t *x = g.h; x != g.p; ++x) {
                if (!cyclic(*x)) continue;
                rule(r).gusRule = 1;
                for (const uint32_t *y = g.h; y != g.p; ++y) {
                    if (y == x) continue;
                    if (pass == 0)
                        ++headWatchOffsets[*y + 1];
                    else
                        headWatchItems[cursor[*y]++] = {r, *x};
                }
            }
        }
    }
}

// A head-cycle-free component holds at most one head atom of a rule.
unsigned MODEL_GENERATOR::headInComponent(uint32_t r, int K) const {
    const FlatRule g = flatRule(r);
    for (const uint32_t *h = g.h; h != g.p; ++h)
        if (componentOf(*h) == K) return *h;
    assert(false);
    return *g.h;
}

bool MODEL_GENERATOR::computeGUS(unsigned component, GINTERPRET &I) {
    std::vector<unsigned> &pending = gusPending[component];
    if (pending.empty()) return true;
    const int K = int(component);
    std::vector<unsigned> &lost = gusLostList;
    lost.clear();
    // A lost atom keeps its old source in `source` until the computation
    // ends: most get the same one back, and then nothing is trailed.
    auto lose = [&](unsigned x) {
        gusLost[x] = GUS_LOST;
        lost.push_back(x);
    };
    // The pending atoms whose sources ended. A false atom without a source
    // holds up no other atom's source.
    for (unsigned x : pending) {
        gusPendingFlag[x] = 0;
        const uint32_t r = source[x];
        if (gusLost[x] != GUS_HELD || (r == NO_SOURCE && I.values[x] == FALSE)) continue;
        if (r == NO_SOURCE || sourceBlocked(r, x, K, I)) lose(x);
    }
    pending.clear();
    if (lost.empty()) return true;
    // Those that take another rule at once keep the atoms resting on them.
    gusWalkBase = gusWalkStamp;
    gusWalkDone.assign(1, 0);
    size_t kept = 0;
    for (unsigned x : lost) {
        if (I.values[x] != FALSE && repairSource(x, K, I))
            gusLost[x] = GUS_HELD;
        else
            lost[kept++] = x;
    }
    lost.resize(kept);
    if (lost.empty()) {
        gusUnfounded.clear();
        if (verifyUnfoundedSets) verifyComputation(component, I);
        return true;
    }
    // The atoms whose sources rest on them.
    for (size_t i = 0; i < lost.size(); ++i) {
        const unsigned a = lost[i];
        for (uint32_t j = dependentOffsets[a], e = dependentOffsets[a + 1]; j != e; ++j) {
            const Dependent &d = dependentItems[j];
            if (source[d.head] == d.rule && gusLost[d.head] == GUS_HELD) lose(d.head);
        }
    }
    return propagateGUS(component, I);
}

// New sources for the atoms that lost theirs, by the counting of the
// whole-component computation restricted to them: a rule waits for its
// positive body atoms in the component that have no source yet. What is
// left without one is unfounded, and is made false in component order.
bool MODEL_GENERATOR::propagateGUS(unsigned component, GINTERPRET &I) {
    const int K = int(component);
    std::vector<unsigned> &lost = gusLostList;
    if (++gusStamp == 0) {
        std::fill(gusMark.begin(), gusMark.end(), 0);
        gusStamp = 1;
    }
    // First in, first out: sources near the component's roots, so that a
    // source that ends takes few others with it.
    std::vector<unsigned> &queue = gusQueue;
    queue.clear();
    auto found = [&](unsigned x, uint32_t r) {
        gusLost[x] = GUS_FOUND;
        setSource(x, r);
    };
    for (unsigned x : lost) {
        if (I.values[x] == FALSE) continue;
        for (uint32_t r : headOccurrences.of(x)) {
            if (gusLost[x] == GUS_FOUND) break;
            if (sourceBlocked(r, x, K, I)) continue;
            const FlatRule g = flatRule(r);
            const uint8_t c = rule(r).componentBody;
            // Only atoms of K that are no aggregates are ever lost: the
            // whole body is counted where it has to be scanned.
            uint32_t waiting = 0;
            if (c == COMPONENT_BODY_SCAN) {
                for (const uint32_t *b = g.p; b != g.n; ++b) {
                    assert(gusLost[*b] == GUS_HELD || (componentOf(*b) == K && !isAggregateAtom(*b)));
                    waiting += gusLost[*b] != GUS_HELD;
                }
            } else if (c != COMPONENT_BODY_NONE) {
                waiting = gusLost[g.p[c]] != GUS_HELD;
            }
            if (waiting == 0) {
                found(x, r);
                queue.push_back(x);
            } else {
                gusCount[rule(r).number] = waiting;
                gusMark[rule(r).number] = gusStamp;
            }
        }
    }
    for (size_t i = 0; i < queue.size(); ++i) {
        const unsigned a = queue[i];
        for (uint32_t j = dependentOffsets[a], e = dependentOffsets[a + 1]; j != e; ++j) {
            const Dependent &d = dependentItems[j];
            if (gusMark[d.number] != gusStamp || --gusCount[d.number] != 0) continue;
            gusMark[d.number] = 0;
            if (gusLost[d.head] == GUS_FOUND) continue;
            found(d.head, d.rule);
            queue.push_back(d.head);
        }
    }
    std::vector<unsigned> &unfounded = gusUnfounded;
    unfounded.clear();
    for (unsigned x : lost) {
        const bool sourced = gusLost[x] == GUS_FOUND;
        gusLost[x] = GUS_HELD;
        if (sourced) continue;
        setSource(x, NO_SOURCE);
        if (I.values[x] != FALSE) unfounded.push_back(x);
    }
    std::sort(unfounded.begin(), unfounded.end(),
              [this](unsigned x, unsigned y) { return componentPosition[x] < componentPosition[y]; });
    if (verifyUnfoundedSets) verifyComputation(component, I);
    // Each atom of the set is derived false with the position of the first,
    // after which the others follow.
    const Reason why{uint32_t(I.trail.size()), WHY_UNFOUNDED};
    for (unsigned x : unfounded) {
        uint8_t v = I.values[x];
        if (isTakenValue(v)) {
            unfoundedConflict.assign(unfounded.begin(), unfounded.end());
            return raise(CONFLICT_UNFOUNDED, x);
        }
        if (v == UNDEFINED) Propagate_Derive_False(x, I, why);
    }
    return true;
}

uint32_t MODEL_GENERATOR::nextWalkStamp() {
    if (gusWalkStamp == UINT32_MAX) {
        // The marks start afresh: what was found grounded is walked again.
        std::fill(gusWalkMark.begin(), gusWalkMark.end(), 0);
        gusWalkStamp = gusWalkBase = 0;
        gusWalkDone.assign(1, 0);
    }
    gusWalkDone.push_back(0);
    assert(gusWalkDone.size() == size_t(gusWalkStamp - gusWalkBase) + 2);
    return ++gusWalkStamp;
}

// A walk stops after this many atoms: past it, the cascade and the counting
// of the lost atoms cost less.
static constexpr unsigned REPAIR_BUDGET = 256;

bool MODEL_GENERATOR::repairSource(unsigned x, int K, const GINTERPRET &I) {
    // Without atoms resting on it, the counting finds x a source as cheaply.
    bool resting = false;
    for (uint32_t j = dependentOffsets[x], e = dependentOffsets[x + 1]; j != e && !resting; ++j)
        resting = source[dependentItems[j].head] == dependentItems[j].rule;
    if (!resting) return false;
    unsigned budget = REPAIR_BUDGET;
    for (uint32_t r : headOccurrences.of(x)) {
        if (r == source[x] || sourceBlocked(r, x, K, I)) continue;
        if (groundedBelow(r, K, budget)) {
            setSource(x, r);
            ++gusRepairs;
            return true;
        }
        if (budget == 0) return false;
    }
    return false;
}

// Whether the positive body atoms of r in K are grounded through their
// sources without a lost atom; those seen are marked grounded if so.
bool MODEL_GENERATOR::groundedBelow(uint32_t r, int K, unsigned &budget) {
    const uint32_t walk = nextWalkStamp(), base = gusWalkBase;
    const uint8_t *done = gusWalkDone.data();
    std::vector<unsigned> &stack = gusWalkStack;
    stack.clear();
    forComponentBody(r, K, [&stack](unsigned b) { stack.push_back(b); });
    while (!stack.empty()) {
        unsigned b = stack.back();
        stack.pop_back();
        // Down b's sources: the first atom of K in a source's body is
        // followed at once, the others wait on the stack.
        for (;;) {
            const uint32_t mark = gusWalkMark[b];
            if (mark == walk || (mark > base && done[mark - base])) break;
            const uint32_t s = source[b];
            if (gusLost[b] != GUS_HELD || s == NO_SOURCE || budget == 0) return false;
            --budget;
            gusWalkMark[b] = walk;
            unsigned next = UINT32_MAX;
            forComponentBody(s, K, [&](unsigned y) {
                if (next == UINT32_MAX)
                    next = y;
                else
                    stack.push_back(y);
            });
            if (next == UINT32_MAX) break;
            b = next;
        }
    }
    gusWalkDone[walk - base] = 1;
    return true;
}

void MODEL_GENERATOR::verifyComputation(unsigned component, const GINTERPRET &I) {
    std::vector<unsigned> full;
    fullUnfoundedSet(component, I, full);
    ++gusChecks;
    if (full != gusUnfounded || !sourcesHold(component, I)) {
        ++gusMismatches;
        assert(!"the unfounded set kept up to date differs from the component's");
    }
}

// Every atom of K that is not false and not in the unfounded set just
// computed has a source that holds, and the sources go round in no cycle.
bool MODEL_GENERATOR::sourcesHold(unsigned component, const GINTERPRET &I) const {
    const int K = int(component);
    GROUND_DEPGRAPH::NodeRange atoms = graph->componentNodes(component);
    std::vector<uint32_t> &waiting = checkAtoms;
    waiting.resize(I.size(), 0);
    std::vector<unsigned> &ready = checkStack;
    ready.clear();
    size_t sourced = 0, grounded = 0;
    bool holds = true;
    for (unsigned x : atoms) {
        if (isAggregateAtom(x) || I.values[x] == FALSE) continue;
        const uint32_t r = source[x];
        if (r == NO_SOURCE) {
            holds &= std::binary_search(gusUnfounded.begin(), gusUnfounded.end(), x, [this](unsigned a, unsigned b) {
                return componentPosition[a] < componentPosition[b];
            });
            continue;
        }
        holds &= !sourceBlocked(r, x, K, I) && headInComponent(r, K) == x;
        ++sourced;
        const FlatRule g = flatRule(r);
        uint32_t count = 0;
        for (const uint32_t *b = g.p; b != g.n; ++b) count += componentOf(*b) == K && !isAggregateAtom(*b);
        waiting[x] = count + 1;
        if (count == 0) ready.push_back(x);
    }
    while (!ready.empty()) {
        unsigned a = ready.back();
        ready.pop_back();
        ++grounded;
        for (uint32_t j = dependentOffsets[a], e = dependentOffsets[a + 1]; j != e; ++j) {
            const Dependent &d = dependentItems[j];
            if (source[d.head] == d.rule && waiting[d.head] > 1 && --waiting[d.head] == 1) ready.push_back(d.head);
        }
    }
    for (unsigned x : atoms) waiting[x] = 0;
    return holds && grounded == sourced;
}

// The greatest unfounded set of K from nothing: the atoms of K reached by
// no rule whose body is not false, whose head has no atom outside K true or
// must-be-true and whose positive body atoms in K are reached first.
void MODEL_GENERATOR::fullUnfoundedSet(unsigned component, const GINTERPRET &I, std::vector<unsigned> &out) const {
    const int K = int(component);
    GROUND_DEPGRAPH::NodeRange atoms = graph->componentNodes(component);
    std::vector<uint32_t> &reached = checkAtoms, &waiting = checkRules;
    reached.resize(I.size(), 0);
    waiting.resize(rules.size(), 0);
    std::vector<unsigned> &stack = checkStack;
    stack.clear();
    for (unsigned x : atoms) {
        if (I.values[x] == FALSE) continue;
        for (uint32_t r : headOccurrences.of(x)) {
            if (reached[x] || sourceBlocked(r, x, K, I)) continue;
            const FlatRule g = flatRule(r);
            uint32_t count = 0;
            for (const uint32_t *b = g.p; b != g.n; ++b) count += componentOf(*b) == K && !isAggregateAtom(*b);
            waiting[rule(r).number] = count + 1;
            if (count == 0) {
                reached[x] = 1;
                stack.push_back(x);
            }
        }
    }
    while (!stack.empty()) {
        unsigned a = stack.back();
        stack.pop_back();
        for (uint32_t j = dependentOffsets[a], e = dependentOffsets[a + 1]; j != e; ++j) {
            const Dependent &d = dependentItems[j];
            uint32_t &w = waiting[d.number];
            if (w < 2 || --w != 1) continue;
            if (reached[d.head]) continue;
            reached[d.head] = 1;
            stack.push_back(d.head);
        }
    }
    out.clear();
    for (unsigned x : atoms)
        if (!reached[x] && !isAggregateAtom(x) && I.values[x] != FALSE) out.push_back(x);
    for (unsigned x : atoms) {
        reached[x] = 0;
        for (uint32_t r : headOccurrences.of(x)) waiting[rule(r).number] = 0;
    }
}
