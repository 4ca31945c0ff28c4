#include "parser/safety.h"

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
    int d = b->getNeedToBeBound();
    if (!b->canProduceOutput()) return arity;
    if (d > 0) return unsigned(d) < arity ? unsigned(d) : arity;
    if (d < 0) return int(arity) + d > 0 ? unsigned(int(arity) + d) : 0;
    return 0;
}

bool bindsVariable(const LITERAL &l, const TERM &x) {
    if (l.negative) return false;
    const ATOM &a = l.atom;
    if (a.isAggregate()) {
        const AGGREGATEATOM &g = a.getAggregate();
        return aggregateIsAssignment(g) && aggregateLowerGuard(g).identical(x);
    }
    if (const BUILTIN_TYPE *b = builtinOf(a)) {
        if (b->getNeedToBeBound() != 0) {
            if (b->getId() == 0) {
                const TERM &t1 = a.getParam(0), &t2 = a.getParam(1);
                return (t1.identical(x) && isConstant(t2)) || (t2.identical(x) && isConstant(t1));
            }
            if (!b->canProduceOutput()) return false;
            unsigned in = inputPositions(b, a.getArity());
            for (unsigned k = 0; k < a.getArity(); ++k)
                if (a.getParam(k).identical(x)) return k >= in;
            return false;
        }
    }
    for (const TERM &t : a)
        if (t.identical(x)) return true;
    return false;
}

bool savedBy(const std::vector<const LITERAL *> &bound, const TERM &x) {
    for (const LITERAL *l : bound)
        if (bindsVariable(*l, x)) return true;
    return false;
}

bool needsBoundInputs(const LITERAL &l) {
    if (l.negative) return true;
    if (l.atom.isAggregate()) return !aggregateIsAssignment(l.atom.getAggregate());
    const BUILTIN_TYPE *b = builtinOf(l.atom);
    return b && b->getNeedToBeBound() != 0;
}

bool ready(const LITERAL &l, const std::vector<const LITERAL *> &bound) {
    const ATOM &a = l.atom;
    if (a.isAggregate()) {
        const AGGREGATEATOM &g = a.getAggregate();
        for (const TERM *guard : {&aggregateLowerGuard(g), &aggregateUpperGuard(g)})
            if (isVariable(*guard) && !savedBy(bound, *guard)) return false;
        const CONJUNCTION &conj = aggregateConjunction(g);
        for (const LITERAL &inner : conj) {
            if (!needsBoundInputs(inner) || inner.atom.isAggregate()) continue;
            for (const TERM &t : inner.atom)
                if (isVariable(t) && !savedBy(bound, t) && !Saves(conj, t)) return false;
        }
        return true;
    }
    unsigned in = a.getArity();
    if (const BUILTIN_TYPE *b = builtinOf(a)) in = inputPositions(b, a.getArity());
    for (unsigned k = 0; k < in; ++k)
        if (isVariable(a.getParam(k)) && !savedBy(bound, a.getParam(k))) return false;
    return true;
}

}  // namespace

bool Saves(const CONJUNCTION &body, const TERM &x) {
    for (const LITERAL &l : body)
        if (bindsVariable(l, x)) return true;
    return false;
}

bool isSafe(const CONJUNCTION &body) {
    std::vector<const LITERAL *> bound, waiting;
    for (const LITERAL &l : body) {
        bool hasArgs = l.atom.isAggregate() || l.atom.getArity() > 0;
        if (hasArgs && needsBoundInputs(l))
            waiting.push_back(&l);
        else
            bound.push_back(&l);
    }
    for (bool moved = true; moved && !waiting.empty();) {
        moved = false;
        for (size_t i = 0; i < waiting.size(); ++i)
            if (ready(*waiting[i], bound)) {
                bound.push_back(waiting[i]);
                waiting.erase(waiting.begin() + i);
                moved = true;
                break;
            }
    }
    return waiting.empty();
}

bool isSafe(const RULE &rule) {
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
