/*
 * Chooses the sequence in which the literals of a clause body are evaluated and the interpretation
 * each one reads. The constructor classifies the literals, lets place() sort the positive ones by
 * candidate count and, at reorder level 2, hands over to the greedy search in
 * AdvancedReordering(). For recursive bodies, the caller then alternates between atEnd() and
 * Reorder(), which shifts the delta role to the next recursive literal. Two vectors hold the
 * result, order (position to body index) and newIndex (its inverse), and a swap in one must be
 * mirrored in the other.
 */
#include "grounding/ordered_body.h"

#include <algorithm>
#include <iostream>

#include "core/aggregate.h"
#include "core/options.h"
#include "grounding/builtin.h"
#include "grounding/grounding.h"

namespace {

bool isBuiltinAtom(const ATOM &a) { return !a.isAggregate() && a.getType() == PREDICATE_NAMES::PT_BUILTIN; }
bool isEDBAtom(const ATOM &a) { return !a.isAggregate() && a.getType() == PREDICATE_NAMES::PT_EDB; }

// Looks at the first literal of the conjunction alone; null when the conjunction is empty, so
// callers test the result.
const ATOM *innerAtom(const ATOM &a) {
    const AGGREGATEFUNCTION &f = a.getAggregate().getFunction();
    return f.conj.empty() ? nullptr : &f.conj[0].atom;
}

// Calls f once per occurrence, not once per distinct variable: p(X,X) reports X twice. A guard
// variable on both sides, as in X <= agg <= X, counts once.
template <class F>
void forEachOccurrence(const ATOM &a, F &&f) {
    if (a.isAggregate()) {
        const AGGREGATEATOM &g = a.getAggregate();
        if (g.lowerGuard.type == TERM_VARIABLE) f(g.lowerGuard.value);
        if (g.upperGuard.type == TERM_VARIABLE && !g.upperGuard.identical(g.lowerGuard)) f(g.upperGuard.value);
        if (const ATOM *in = innerAtom(a))
            for (const TERM &t : *in)
                if (t.type == TERM_VARIABLE) f(t.value);
        return;
    }
    for (const TERM &t : a)
        if (t.type == TERM_VARIABLE) f(t.value);
}

}  // namespace

// The grounding, the body and both size arrays are kept as pointers, so they must outlive this
// object. deltaSizes may be null, which getSize() treats as zero.
OrderedBody::OrderedBody(GROUNDING &grounding, const CONJUNCTION &b, const unsigned *sz, const unsigned *dsz,
                         bool exit, unsigned iteration)
    : g(&grounding), body(&b), sizes(sz), deltaSizes(dsz), isExit(exit) {
    nLiterals = unsigned(b.size());
    nPositive = unsigned(b.firstNegative());
    isRecursive.assign(nLiterals, 0);
    modes.assign(nLiterals, CI_I);
    newIndex.assign(nLiterals, 0);
    globalVars.assign(nLiterals, {});
    bool firstRecursive = true;
    for (unsigned i = 0; i < nLiterals; ++i) {
        const LITERAL &l = b[i];
        const ATOM &a = l.atom;
        if (a.isAggregate())
            aggregates = 1;
        else if (isBuiltinAtom(a))
            builtins = 1;
        bool recursive = !isExit && !l.negative && !isEDBAtom(a) && !isBuiltinAtom(a) &&
                         (a.isAggregate() || !g->isSolved(a.getIndex()));
        if (recursive) {
            isRecursive[i] = 1;
            lastRecursive = int(i);
            // With recursive literals r1, r2, r3 the first variant reads delta, both, both;
            // Reorder() then gives I, delta, both and finally I, I, delta. Together they cover
            // each combination with at least one new atom without repeating one.
            if (firstRecursive) {
                firstRecursive = false;
                if (!OptionGroundingSemiNaive) {
                    modes[i] = CI_BOTH;
                } else if (iteration != 0) {
                    modes[i] = CI_DELTA;
                    deltaPos = int(i);
                } else {
                    modes[i] = CI_BOTH;
                    deltaPos = int(i);
                }
            } else {
                modes[i] = CI_BOTH;
            }
        }
        // An unsolved predicate can still grow, so its dictionary entry is cleared before
        // selectivities are asked for below.
        if (!l.negative && !a.isAggregate() && a.getArity() > 0 && !isEDBAtom(a) && !isBuiltinAtom(a) &&
            !g->isSolved(a.getIndex()))
            g->dictionary->clear(a.getIndex());
        forEachOccurrence(a, [&](unsigned v) {
            if (v >= occurrences.size()) occurrences.resize(v + 1, 0);
            ++occurrences[v];
            if (v > maxVar) maxVar = v;
            anyVar = true;
        });
    }
    place(OptionGroundingReorder > 0);
    // When place() gives up it returns before filling order, so callers must test noMoreVariants()
    // before asking for the literal at a position.
    if (noMoreVariantsFlag) return;
    computeGlobalVarsInAggregates();
    if (!noGroundFlag && OptionGroundingReorder == 2) AdvancedReordering();
}

// Estimated number of candidates under the literal's current mode. With 100 old and 5 new atoms,
// CI_I gives 100, CI_DELTA 5 and CI_BOTH 105. An aggregate gets the largest value so that sorting
// by size puts it last among the positive literals.
unsigned OrderedBody::getSize(unsigned old) const {
    const ATOM &a = (*body)[old].atom;
    if (a.isAggregate()) return UINT_MAX;
    if (isBuiltinAtom(a)) return 1;
    unsigned p = a.getIndex();
    if (isEDBAtom(a)) return sizes[p];
    switch (modes[old]) {
    case CI_I: return sizes[p];
    case CI_DELTA: return deltaSizes ? deltaSizes[p] : 0;
    default: return sizes[p] + (deltaSizes ? deltaSizes[p] : 0);
    }
}

// True when the arguments are all variables and none of them occurs anywhere else in the body, so
// the literal joins with nothing. p(X,X) fails because X already counts twice, and a constant
// argument fails too.
bool OrderedBody::isIsolated(unsigned old) const {
    const ATOM &a = (*body)[old].atom;
    if (a.isAggregate() || isBuiltinAtom(a) || a.getArity() == 0) return false;
    for (const TERM &t : a)
        if (t.type != TERM_VARIABLE || occurrences[t.value] != 1) return false;
    return true;
}

void OrderedBody::place(bool reordering) {
    std::vector<unsigned> front, isolated;
    for (unsigned i = 0; i < nPositive; ++i) {
        unsigned size = getSize(i);
        if (size == 0) {
            noGroundFlag = true;
            // An empty literal makes this variant yield nothing. Later variants can still succeed
            // only if the empty one is the delta literal and another recursive literal follows;
            // otherwise it stays empty in all of them.
            if (!(modes[i] == CI_DELTA && deltaPos != lastRecursive)) {
                noMoreVariantsFlag = true;
                return;
            }
            if (reordering) {
                // An empty delta has the smallest possible size, so it goes to the very front.
                if (isIsolated(i))
                    isolated.push_back(i);
                else
                    front.insert(front.begin(), i);
            } else {
                front.push_back(i);
            }
        } else if (!reordering) {
            front.push_back(i);
        } else if (isIsolated(i)) {
            isolated.push_back(i);
        } else {
            // Stable insertion by ascending size: sizes 10, 5, 10 for a, b, c give b, a, c,
            // because <= steps past equal entries.
            size_t k = 0;
            while (k < front.size() && getSize(front[k]) <= size) ++k;
            front.insert(front.begin() + k, i);
        }
        // Remembered so that Reorder() can tell in which direction this literal must move once its
        // mode, and with it its size, changes.
        if (int(i) == deltaPos) deltaSize = size;
    }
    // Layout: joined positive literals by size, then isolated ones in reverse body order, then the
    // literals from nPositive on in body order. Without reordering there is no isolated block and
    // the body order stands.
    order = front;
    order.insert(order.end(), isolated.rbegin(), isolated.rend());
    nIsolated = unsigned(isolated.size());
    for (unsigned i = nPositive; i < nLiterals; ++i) order.push_back(i);
    for (unsigned p = 0; p < nLiterals; ++p) newIndex[order[p]] = p;
}

// Collects, without duplicates, the variables an aggregate shares with its surroundings: guard
// variables and inner variables that are not aggregated over. The guard of an assignment is
// included as well, which is why aggrCanBePlaced() tolerates one unbound entry.
void OrderedBody::computeGlobalVarsInAggregates() {
    for (unsigned i = 0; i < nLiterals; ++i) {
        globalVars[i].clear();
        const ATOM &a = (*body)[i].atom;
        if (!a.isAggregate()) continue;
        const AGGREGATEATOM &g = a.getAggregate();
        std::vector<unsigned> &gv = globalVars[i];
        auto add = [&](unsigned v) {
            if (std::find(gv.begin(), gv.end(), v) == gv.end()) gv.push_back(v);
        };
        if (g.lowerGuard.type == TERM_VARIABLE) add(g.lowerGuard.value);
        if (g.upperGuard.type == TERM_VARIABLE && !g.assignment) add(g.upperGuard.value);
        const AGGREGATEFUNCTION &f = g.getFunction();
        if (const ATOM *in = innerAtom(a))
            for (const TERM &t : *in)
                if (t.type == TERM_VARIABLE && !contains(f.vars, t)) add(t.value);
    }
}

// With no recursive literal both positions are still -1, so they compare equal and the single
// variant is also the last.
bool OrderedBody::atEnd() const {
    return noMoreVariantsFlag || deltaPos == lastRecursive || !OptionGroundingSemiNaive;
}

unsigned OrderedBody::positionOf(unsigned old) const { return newIndex[old]; }

// Moves one literal towards the front past strictly larger ones; equal sizes are not passed. After
// each swap both affected entries of newIndex are rewritten, so the two vectors stay inverse at
// every step.
void OrderedBody::moveFrontward(unsigned p) {
    unsigned size = getSize(order[p]);
    while (p > 0 && getSize(order[p - 1]) > size) {
        std::swap(order[p - 1], order[p]);
        newIndex[order[p]] = p;
        --p;
        newIndex[order[p]] = p;
    }
}

// The limit is exclusive and keeps the literal inside the sorted front block.
void OrderedBody::moveBackward(unsigned p, unsigned limit) {
    unsigned size = getSize(order[p]);
    while (p + 1 < limit && getSize(order[p + 1]) < size) {
        std::swap(order[p + 1], order[p]);
        newIndex[order[p]] = p;
        ++p;
        newIndex[order[p]] = p;
    }
}

// Must be called only while atEnd() is false: it needs a valid deltaPos and a recursive literal
// after it.
void OrderedBody::Reorder() {
    noGroundFlag = false;
    bool reordering = OptionGroundingReorder > 0;
    unsigned frontEnd = nPositive - nIsolated;
    unsigned old = unsigned(deltaPos);
    // The former delta literal reads the old atoms from now on. If there are none, it stays empty
    // in all remaining variants, so they are given up together.
    modes[old] = CI_I;
    unsigned size = getSize(old);
    if (size == 0) {
        noGroundFlag = noMoreVariantsFlag = true;
        return;
    }
    // Its size went from the delta count to the old count, so its place in the sorted block is
    // corrected in whichever direction the change demands.
    if (reordering && positionOf(old) < frontEnd) {
        if (size < deltaSize)
            moveFrontward(positionOf(old));
        else if (size > deltaSize)
            moveBackward(positionOf(old), frontEnd);
    }
    unsigned next = old + 1;
    while (next < nLiterals && !isRecursive[next]) ++next;
    deltaPos = int(next);
    modes[next] = CI_DELTA;
    unsigned nsize = getSize(next);
    // An empty delta spoils this variant alone, unless it belongs to the last recursive literal.
    // It still moves to the front to keep the sizes ascending.
    if (nsize == 0) {
        noGroundFlag = true;
        if (int(next) == lastRecursive) return;
        if (reordering && positionOf(next) < frontEnd) {
            for (unsigned p = positionOf(next); p > 0; --p) {
                std::swap(order[p - 1], order[p]);
                newIndex[order[p]] = p;
            }
            // The loop updates just the displaced literals; the one that moved gets its index
            // here.
            newIndex[order[0]] = 0;
        }
    } else if (reordering && positionOf(next) < frontEnd) {
        // Going from CI_BOTH to CI_DELTA cannot enlarge a standard literal's size, so a move to
        // the front suffices.
        moveFrontward(positionOf(next));
    }
    deltaSize = nsize;
    computeGlobalVarsInAggregates();
    if (!noGroundFlag && OptionGroundingReorder == 2) AdvancedReordering();
}

// Callers pass neither aggregates nor built-ins. The flag tells the dictionary whether the
// predicate is still unsolved.
double OrderedBody::selectivity(const ATOM &a, unsigned column) const {
    bool recursive = !isEDBAtom(a) && !isBuiltinAtom(a) && !g->isSolved(a.getIndex());
    return g->dictionary->getSelectivity(a, recursive, column, g->Delta);
}

bool OrderedBody::aggrCanBePlaced(unsigned old, const std::vector<uint8_t> &bound) const {
    const AGGREGATEATOM &agg = (*body)[old].atom.getAggregate();
    unsigned unbound = 0;
    for (unsigned v : globalVars[old])
        if (!bound[v]) ++unbound;
    if (unbound == 0) return true;
    // For X = #count{Y : p(Y,Z)} the shared variables are X and Z. With Z bound, X alone is open
    // and may be assigned; with X bound and Z open the count is also one, but the loop below
    // rejects it.
    if (unbound > 1 || !agg.assignment) return false;
    // An assignment whose guard is the one unbound variable can be evaluated
    // once its inner predicate is complete.
    const ATOM *in = innerAtom((*body)[old].atom);
    if (!in) return true;
    const AGGREGATEFUNCTION &f = agg.getFunction();
    for (const TERM &t : *in)
        if (t.type == TERM_VARIABLE && !contains(f.vars, t) && !bound[t.value]) return false;
    return g->isSolved(in->getIndex()) && g->hasNoUndefined(in->getIndex());
}

// Lower values are placed earlier: 0 ready built-in, 1 bound positive, 2 bound negative, 3
// positive with open variables, 4 ready aggregate, 5 INT built-in with open variables. From 6 on
// the literal lacks bindings: 6 built-in, 7 negative, 8 aggregate.
int OrderedBody::assignPriority(unsigned old, const std::vector<uint8_t> &bound) const {
    const LITERAL &l = (*body)[old];
    const ATOM &a = l.atom;
    if (a.isAggregate()) return aggrCanBePlaced(old, bound) ? 4 : 8;
    bool allBound = true;
    for (const TERM &t : a)
        if (t.type == TERM_VARIABLE && !bound[t.value]) allBound = false;
    if (isBuiltinAtom(a)) {
        if (allBound) return 0;
        const BUILTIN_TYPE *b = BUILTIN_TYPE::find(a.getIndex());
        if (b && b->getId() == BUILTIN_TYPE::INT) return 5;
        int d = b ? b->getNeedToBeBound() : 0;
        unsigned n = a.getArity();
        // A positive requirement counts leading arguments, a negative one leaves out trailing
        // arguments: with arity 3, both 2 and -1 demand the first two.
        unsigned need = d > 0 ? unsigned(d) : (d < 0 ? unsigned(std::max(0, int(n) + d)) : 0);
        for (unsigned k = 0; k < need && k < n; ++k)
            if (a.getParam(k).type == TERM_VARIABLE && !bound[a.getParam(k).value]) return 6;
        return 0;
    }
    if (l.negative) return allBound ? 2 : 7;
    return allBound ? 1 : 3;
}

// Scales the size e down for each variable that is shared or bound; a smaller result is better.
// With e = 100 and dom = curDom = 10, a shared variable gives 100 * 10 / 100 = 10; if it is also
// bound with selectivity 10, the result is 1.
double OrderedBody::priorityPosStdLiteral(unsigned old, double e, const std::vector<uint8_t> &bound) const {
    const ATOM &a = (*body)[old].atom;
    for (unsigned j = 0; j < a.getArity(); ++j) {
        const TERM &t = a.getParam(j);
        if (t.type != TERM_VARIABLE) continue;
        unsigned v = t.value;
        // A variable with an empty domain leaves the estimate unchanged.
        if (dom[v] == 0) continue;
        if (occ[v] > 1) e = e * curDom[v] / (dom[v] * dom[v]);
        if (bound[v]) e = e * selectivity(a, j) / (dom[v] * dom[v]);
    }
    return e;
}

// True when a may stay ahead of b. Priorities decide unless both are 3; then the lower estimate
// wins, then the smaller size, and on a full tie b wins only with more unbound variable
// occurrences.
bool OrderedBody::precede(unsigned a, unsigned b, const std::vector<uint8_t> &bound) const {
    int pa = assignPriority(a, bound), pb = assignPriority(b, bound);
    if (!(pa == 3 && pb == 3)) return pb >= pa;
    double sA = getSize(a), sB = getSize(b);
    double eA = priorityPosStdLiteral(a, sA, bound), eB = priorityPosStdLiteral(b, sB, bound);
    if (eB > eA || (eB == eA && sA < sB)) return true;
    if (sA != sB || eA != eB) return false;
    auto unbound = [&](unsigned old) {
        unsigned n = 0;
        for (const TERM &t : (*body)[old].atom)
            if (t.type == TERM_VARIABLE && !bound[t.value]) ++n;
        return n;
    };
    return unbound(a) >= unbound(b);
}

// Greedy selection: for each position the best remaining literal under the current bindings is
// swapped in, then its variables become bound, which changes the priorities for the next round.
void OrderedBody::AdvancedReordering() {
    if (!builtins && !aggregates && nLiterals - nIsolated <= 1) return;
    unsigned nv = std::max<unsigned>(maxVar + 1, 60);
    std::vector<uint8_t> bound(nv, 0);
    occ.assign(nv, 0);
    dom.assign(nv, 0.0);
    for (unsigned i = 0; i < nLiterals; ++i) {
        const LITERAL &l = (*body)[i];
        const ATOM &a = l.atom;
        if (a.isAggregate()) continue;
        for (unsigned j = 0; j < a.getArity(); ++j) {
            const TERM &t = a.getParam(j);
            if (t.type != TERM_VARIABLE) continue;
            ++occ[t.value];
            // The domain of a variable is the largest selectivity among its columns in positive
            // standard literals. A variable found in none of them keeps 0.
            if (!l.negative && !isBuiltinAtom(a)) dom[t.value] = std::max(dom[t.value], selectivity(a, j));
        }
    }
    curDom = dom;
    unsigned limit = nLiterals - nIsolated;
    for (unsigned q = 0; q < limit; ++q) {
        unsigned choice = q;
        for (unsigned c = q + 1; c < limit; ++c)
            if (!precede(order[choice], order[c], bound)) choice = c;
        unsigned old = order[choice];
        int prio = assignPriority(old, bound);
        const LITERAL &l = (*body)[old];
        // The choice has the lowest priority value among the candidates, so a blocked aggregate
        // here means the others are blocked aggregates too. It is reported as a cycle only if its
        // inner predicate is complete; otherwise the search just stops.
        if (prio == 8) {
            const ATOM *in = innerAtom(l.atom);
            if (in && g->isSolved(in->getIndex()) && g->hasNoUndefined(in->getIndex())) {
                std::cout.flush();
                std::cerr << "Cyclic assignment dependency for _" << l.atom.getAggregate().lowerGuard.value << " in "
                          << l << std::endl;
                aggregates = 2;
            }
            break;
        }
        if (prio == 6) {
            std::cout.flush();
            std::cerr << "Cyclic dependency among aggregates and builtins " << std::endl;
            builtins = 2;
            break;
        }
        std::swap(order[q], order[choice]);
        newIndex[order[q]] = q;
        newIndex[order[choice]] = choice;
        const ATOM &a = l.atom;
        if (a.isAggregate()) {
            const ATOM *in = innerAtom(a);
            if (in && in->getArity() > 0 && !g->dictionary->isValid(in->getIndex()))
                g->dictionary->computeSelectivity(*in, false, g->Delta);
            const AGGREGATEATOM &agg = a.getAggregate();
            // An assignment binds its guard; a negated or comparing aggregate binds nothing.
            if (!l.negative && agg.assignment && agg.lowerGuard.type == TERM_VARIABLE) bound[agg.lowerGuard.value] = 1;
        } else if (!l.negative && a.getArity() > 0) {
            bool builtin = isBuiltinAtom(a);
            for (unsigned j = 0; j < a.getArity(); ++j) {
                const TERM &t = a.getParam(j);
                if (t.type != TERM_VARIABLE) continue;
                unsigned v = t.value;
                if (dom[v] != 0) {
                    double x = builtin ? 1.0 : selectivity(a, j);
                    // Narrows the remaining domain: with dom and curDom at 10 and selectivity 5 it
                    // becomes 5, which lowers the estimates of literals sharing the variable.
                    curDom[v] = x * curDom[v] / dom[v];
                }
            }
            for (const TERM &t : a)
                if (t.type == TERM_VARIABLE) bound[t.value] = 1;
        }
    }
    if (OptionStatsGrounding && !noGroundFlag) printReorderedRule();
}

void OrderedBody::printReorderedRule() const {
    std::cerr << "               Ordered Body:\n               ";
    for (unsigned p = 0; p < nLiterals; ++p) {
        if (p) std::cerr << ", ";
        std::cerr << at(p);
    }
    std::cerr << '\n';
}
