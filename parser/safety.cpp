/*
 * Decides whether the variables of rules, bodies and weights get a value from some literal, and
 * whether recursion through value-creating built-ins can stop. Two visitors carry the binding
 * rules: one reports the variables a literal binds, the other those it must receive first. isSafe
 * uses both to release waiting literals as their inputs become bound. Saves asks just whether a
 * binding literal exists, so the head and weight checks built on it say nothing about the body's
 * own safety. The finiteness check walks the recursive rules of each graph component and lets
 * isBlocked clear variables that are limited from outside the recursion.
 */
#include "parser/safety.h"

#include <cassert>
#include <vector>

#include "grounding/builtin.h"
#include "parser/aggregates.h"

namespace {

bool isVariable(const TERM &t) { return t.type == TERM_VARIABLE; }
bool isConstant(const TERM &t) { return t.type == TERM_STRING || t.type == TERM_INTEGER; }

const BUILTIN_TYPE *builtinOf(const ATOM &a) {
    if (a.isAggregate() || a.getType() != PREDICATE_NAMES::PT_BUILTIN) return nullptr;
    return BUILTIN_TYPE::find(a.getIndex());
}

// Number of leading input positions of a built-in that can produce output.
unsigned inputPositions(const BUILTIN_TYPE *b, unsigned arity) {
    // A positive need counts inputs from the front, a negative one counts outputs from the back:
    // with arity 3, both 2 and -1 give two inputs. Clamping keeps the result within 0 to arity, so
    // -3 at arity 2 gives 0.
    int d = b->getNeedToBeBound();
    if (!b->canProduceOutput()) return arity;
    if (d > 0) return unsigned(d) < arity ? unsigned(d) : arity;
    if (d < 0) return int(arity) + d > 0 ? unsigned(int(arity) + d) : 0;
    return 0;
}

bool needsBoundInputs(const LITERAL &l) {
    if (l.negative) return true;
    if (l.atom.isAggregate()) return !aggregateIsAssignment(l.atom.getAggregate());
    const BUILTIN_TYPE *b = builtinOf(l.atom);
    return b && b->getNeedToBeBound() != 0;
}

// Calls f with every variable that the literal binds, perhaps more than once.
template <class F>
void forEachBoundVariable(const LITERAL &l, F f) {
    if (l.negative) return;
    const ATOM &a = l.atom;
    if (a.isAggregate()) {
        const AGGREGATEATOM &g = a.getAggregate();
        if (aggregateIsAssignment(g) && isVariable(aggregateLowerGuard(g))) f(aggregateLowerGuard(g));
        return;
    }
    const BUILTIN_TYPE *b = builtinOf(a);
    if (b && b->getNeedToBeBound() != 0) {
        // With id 0 only a constant on the other side binds: X and 3 bind X, but X and Y bind
        // neither, even if Y is bound elsewhere.
        if (b->getId() == 0) {
            const TERM &t1 = a.getParam(0), &t2 = a.getParam(1);
            if (isVariable(t1) && isConstant(t2)) f(t1);
            if (isVariable(t2) && isConstant(t1)) f(t2);
            return;
        }
        if (!b->canProduceOutput()) return;
        // A variable binds when it first occurs at an output position.
        unsigned in = inputPositions(b, a.getArity());
        // With two inputs, (X, Y, Z) binds Z, but (X, Y, X) binds nothing, because X must already
        // have its value as an input.
        for (unsigned k = in; k < a.getArity(); ++k) {
            const TERM &t = a.getParam(k);
            if (!isVariable(t)) continue;
            bool input = false;
            for (unsigned j = 0; j < in && !input; ++j) input = a.getParam(j).identical(t);
            if (!input) f(t);
        }
        return;
    }
    for (const TERM &t : a)
        if (isVariable(t)) f(t);
}

bool bindsVariable(const LITERAL &l, const TERM &x) {
    assert(isVariable(x));
    bool binds = false;
    forEachBoundVariable(l, [&](const TERM &t) { binds = binds || t.identical(x); });
    return binds;
}

// Calls f with every variable that has to be bound before the waiting
// literal can join the bound part.
template <class F>
void forEachRequiredVariable(const LITERAL &l, F f) {
    const ATOM &a = l.atom;
    if (a.isAggregate()) {
        const AGGREGATEATOM &g = a.getAggregate();
        for (const TERM *guard : {&aggregateLowerGuard(g), &aggregateUpperGuard(g)})
            if (isVariable(*guard)) f(*guard);
        const CONJUNCTION &conj = aggregateConjunction(g);
        // Only variables that the conjunction does not bind itself must come from outside: in
        // p(X), not q(X,Y) the inner p supplies X, and Y is required.
        for (const LITERAL &inner : conj) {
            if (!needsBoundInputs(inner) || inner.atom.isAggregate()) continue;
            for (const TERM &t : inner.atom)
                if (isVariable(t) && !Saves(conj, t)) f(t);
        }
        return;
    }
    unsigned in = a.getArity();
    if (const BUILTIN_TYPE *b = builtinOf(a)) in = inputPositions(b, a.getArity());
    for (unsigned k = 0; k < in; ++k)
        if (isVariable(a.getParam(k))) f(a.getParam(k));
}

}  // namespace

// Ignores whether the binding literal's own inputs are bound; an empty body binds nothing.
bool Saves(const CONJUNCTION &body, const TERM &x) {
    for (const LITERAL &l : body)
        if (bindsVariable(l, x)) return true;
    return false;
}

// Binding only grows, so the order in which waiting literals become ready
// does not change the outcome: each literal waits for a count of unbound
// variables and is released when the count reaches 0, which keeps the check
// linear in the body (a deep function term is a long chain of built-ins).
bool isSafe(const CONJUNCTION &body) {
    // Holds pointers into the body, which must not change while the check runs.
    std::vector<const LITERAL *> waiting;
    std::vector<uint8_t> bound;  // by variable number
    auto isBound = [&](const TERM &t) { return t.value < bound.size() && bound[t.value]; };
    auto setBound = [&](const TERM &t) {
        if (t.value >= bound.size()) bound.resize(size_t(t.value) + 1, 0);
        bound[t.value] = 1;
    };
    for (const LITERAL &l : body) {
        bool hasArgs = l.atom.isAggregate() || l.atom.getArity() > 0;
        if (hasArgs && needsBoundInputs(l))
            waiting.push_back(&l);
        else
            forEachBoundVariable(l, setBound);
    }
    if (waiting.empty()) return true;
    std::vector<unsigned> missing(waiting.size(), 0);
    std::vector<std::vector<unsigned>> watchers;  // by variable number
    std::vector<unsigned> ready;
    for (unsigned i = 0; i < waiting.size(); ++i) {
        forEachRequiredVariable(*waiting[i], [&](const TERM &t) {
            if (isBound(t)) return;
            if (t.value >= watchers.size()) watchers.resize(size_t(t.value) + 1);
            // A variable occurring twice in one literal is entered and counted twice, so the
            // releases below bring the count back to exactly 0.
            watchers[t.value].push_back(i);
            ++missing[i];
        });
        if (missing[i] == 0) ready.push_back(i);
    }
    size_t moved = 0;
    // Take p(X), b(X,Y), c(Y,Z), where b and c are built-ins that need their first argument and
    // output the second. p binds X, so b is ready; b binds Y, which drops the count of c from 1 to
    // 0. Both move and the body is safe. Without p nothing moves, 0 differs from 2, and the body
    // is unsafe.
    while (!ready.empty()) {
        unsigned i = ready.back();
        ready.pop_back();
        ++moved;
        forEachBoundVariable(*waiting[i], [&](const TERM &t) {
            // Skipping bound variables notifies the watchers once; a second round would decrement
            // counts already at 0.
            if (isBound(t)) return;
            setBound(t);
            if (t.value >= watchers.size()) return;
            for (unsigned w : watchers[t.value]) {
                assert(missing[w] > 0);
                if (--missing[w] == 0) ready.push_back(w);
            }
        });
    }
    assert(moved <= waiting.size());
    return moved == waiting.size();
}

bool isSafe(const RULE &rule) {
    // With a null body a head variable is unsafe; with a null head only the body is left to check.
    if (rule.head)
        for (const ATOM &h : *rule.head)
            for (const TERM &t : h)
                if (isVariable(t) && (!rule.body || !Saves(*rule.body, t))) return false;
    return !rule.body || isSafe(*rule.body);
}

bool safeWeights(const TERM &weight, const TERM &level, const CONJUNCTION &body) {
    if (isVariable(weight) && !Saves(body, weight)) return false;
    if (isVariable(level) && !Saves(body, level)) return false;
    return true;
}

#include <iostream>

#include "core/options.h"

static int predicateComponent(const NONGROUND_DEPGRAPH &g, unsigned pred) {
    return g.hasNode(pred) ? g.componentOf(pred) : -1;
}

// A literal limits x only when its predicate shares no component with the head: in p(Y) :- p(X),
// d(X), b(X,Y) the recursive p(X) does not count, but d(X) blocks X if d does not depend on p.
bool isBlocked(const TERM &x, const RULE &rule, const NONGROUND_DEPGRAPH &g) {
    if (!rule.body) return false;
    for (const LITERAL &l : *rule.body) {
        if (l.negative || l.atom.isAggregate()) continue;
        if (const BUILTIN_TYPE *b = builtinOf(l.atom))
            if (b->getNeedToBeBound() != 0) continue;
        int c = predicateComponent(g, l.atom.getIndex());
        bool inHead = false;
        if (c >= 0 && rule.head)
            for (const ATOM &h : *rule.head)
                if (predicateComponent(g, h.getIndex()) == c) inHead = true;
        if (inHead) continue;
        for (const TERM &t : l.atom)
            if (t.identical(x)) return true;
    }
    return false;
}

// grows is overwritten for each candidate built-in, so it describes the returned rule and has no
// meaning when the result is null.
const RULE *nonTerminatingRule(const NONGROUND_DEPGRAPH &g, bool &grows) {
    for (unsigned k = 0; k < g.numberOfComponents(); ++k) {
        const PROGRAM &prog = g.subprogram(k);
        for (auto it = prog.rec_begin(); it != prog.rec_end(); ++it) {
            const RULE &r = **it;
            if (!r.body) continue;
            for (const LITERAL &l : *r.body) {
                if (l.negative) continue;
                const BUILTIN_TYPE *b = builtinOf(l.atom);
                if (!b || !b->canProduceOutput()) continue;
                grows = b->couldGrowUnlimited() && MaxInteger == -1;
                if (!b->buildComplexTerm() && !grows) continue;
                unsigned in = inputPositions(b, l.atom.getArity());
                for (unsigned j = 0; j < l.atom.getArity(); ++j) {
                    const TERM &t = l.atom.getParam(j);
                    if (!isVariable(t)) continue;
                    unsigned first = j;
                    for (unsigned q = 0; q < j; ++q)
                        if (l.atom.getParam(q).identical(t)) first = q;
                    // Each input variable is tested once, at its first position: with two inputs,
                    // (X, X, Y) tests position 0, skips the repeat and skips the output Y.
                    if (first != j || first >= in) continue;
                    if (isBlocked(t, r, g)) continue;
                    return &r;
                }
            }
        }
    }
    return nullptr;
}

bool checkFinitenessSafety(const NONGROUND_DEPGRAPH &g) {
    bool grows = false;
    const RULE *r = nonTerminatingRule(g, grows);
    if (!r) return true;
    std::cout.flush();
    std::cerr << "Termination is not guaranteed"
              << " because of rule:\n"
              << *r << '\n';
    if (grows)
        std::cerr << "You need to set #maxint in order"
                  << " to evaluate this program.\n";
    else
        std::cerr << "Use option -nofinitecheck in order to"
                  << " evaluate this program anyway.\n";
    return false;
}
