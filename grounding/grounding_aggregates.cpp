// Aggregate literals during grounding: the ground set and bounds of the
// current instance, the tests that decide a literal, and the completion of
// rules that wait for aggregates over their own component.
#include <cassert>
#include <iostream>

#include "core/aggregate.h"
#include "core/aggregate_hooks.h"
#include "core/exit.h"
#include "grounding/grounding.h"

// The bound over certainly true elements still stands at its extreme, INT_MAX for a minimum and
// INT_MIN for a maximum, when no such element was recorded. The bounds of f must therefore be
// computed before this is asked.
bool needsTrueElement(const AGGREGATEFUNCTION &f) {
    switch (f.getKind()) {
    case AGGR_MIN: return f.getMinTrue() == INT_MAX;
    case AGGR_MAX: return f.getMaxTrue() == INT_MIN;
    default: return false;
    }
}

static unsigned countPredicate() {
    static const unsigned index = [] {
        // The parser enters "#count" whenever it reads a #min or #max.
        auto [i, known] = ATOM::Predicates.find(aggregateKindName(AGGR_COUNT));
        assert(known);
        (void)known;
        return i;
    }();
    return index;
}

static GATOM trueElementCondition(const AGGREGATEFUNCTION &f) {
    auto *count = new COUNTFUNCTION(AGGR_COUNT, f.vars, f.conj);
    count->initBounds();
    // Elements enter as possible ones, without the flag for certain truth: the condition is built
    // only when needsTrueElement found no certain element.
    for (const AGGREGATESET::ELEMENT &e : f.getSet()) count->updateBounds(e.first);
    count->finishBounds();
    // An interned set is shared by its index, not copied and hashed again.
    if (f.set) {
        *count->set = *f.set;
    } else {
        // Once f's set has moved to the hashes, only its index is left. The count's own set is
        // freed and its pointer nulled, so that the shared index stands for the elements.
        delete count->set;
        count->set = nullptr;
        count->setIndex = f.setIndex;
    }
    ATOM a(countPredicate(), new AGGREGATEATOM(count, TERM(1, 0), true, TERM(INT_MAX, 0), true, false));
    a.getAggregate().moveToHashes();
    return GATOM(a);
}

void addTrueElementCondition(GCONJUNCTION &body, const AGGREGATEFUNCTION &f) {
    if (needsTrueElement(f)) body.addUnique(GLITERAL(trueElementCondition(f), false));
}

// A variable guard is read through the current substitution. An unbound variable is not an integer
// either and would end the grounding here, which is why MatchAggregate skips the test while the
// aggregate is still an assignment.
void GROUNDING::checkGuard(const TERM &guard, bool lower, const LITERAL *literal, const ATOM *atom) {
    if (guard.type != TERM_VARIABLE && guard.type != TERM_INTEGER) return;  // an invalid guard was reported
    TERM v = guard.type == TERM_VARIABLE ? substitution[guard.value] : guard;
    if (v.type == TERM_INTEGER) return;
    std::cout.flush();
    std::cerr << (lower ? "Lower guard must be an integer in " : "Upper guard must be an integer in ");
    if (literal)
        std::cerr << *literal;
    else
        std::cerr << *atom;
    std::cerr << std::endl;
    fatalInputError();
}

// Rebuilds set and bounds from scratch for the current substitution, by running the inner literal
// through the same cells and Match that join a rule body. It decides nothing and returns true on
// both paths; checkViolatedAggregate reads the bounds afterwards.
bool GROUNDING::MatchAggregate(AGGREGATEATOM &agg, const LITERAL *literal, const ATOM *atom) {
    AGGREGATEFUNCTION &f = agg.getFunction();
    f.initBounds();
    if (f.set)
        f.set->clear();
    else
        f.set = new AGGREGATESET;
    if (!agg.assignment) {
        checkGuard(agg.lowerGuard, true, literal, atom);
        checkGuard(agg.upperGuard, false, literal, atom);
    }
    if (f.conj.empty() || f.conj[0].atom.isAggregate()) {
        f.finishBounds();
        return true;
    }
    const LITERAL inner(f.conj[0].atom, false);
    const ATOM &a = inner.atom;
    unsigned p = a.getIndex();
    if (p < sizes.size() && sizes[p] != 0 && a.getType() != PREDICATE_NAMES::PT_BUILTIN) {
        const TERM *s = substitution.data();
        const bool edb = a.getType() == PREDICATE_NAMES::PT_EDB;
        auto element = [&]() {
            TERM v = f.vars.empty() ? TERM() : f.vars[0];
            if (v.type == TERM_VARIABLE) v = s[v.value];
            ATOM g(a, s);
            // A true element goes into the bounds only, an undecided one also into the set. With
            // p(1) true and p(2) undefined, value 1 updates the certain and the possible bounds,
            // while value 2 updates the possible bounds and is stored with its atom.
            if (edb || Istore.isPositive(g))
                f.updateBounds(v, true);
            else
                f.set->insert(v, GATOM(g));
            f.updateBounds(v);
        };
        cell c;
        makeCell(c, inner, CI_I);
        // With every argument bound there is at most one instance, so one membership test replaces
        // the loop.
        if (c.fullyBound) {
            if (matchBoundLiteral(inner, CI_I)) element();
        } else {
            while (Match(inner, c)) {
                element();
                // Frees the variables this match bound; otherwise the next candidate would be
                // compared with the values of the previous one.
                restore(inner, c);
            }
        }
    }
    f.finishBounds();
    return true;
}

// True means that the literal is false and the instance must be dropped; false means that it holds
// or is still undecided. MatchAggregate must have run for the same substitution, since the bounds
// are read here.
bool GROUNDING::checkViolatedAggregate(const LITERAL &l) {
    AGGREGATEATOM &agg = const_cast<AGGREGATEATOM &>(l.atom.getAggregate());
    const AGGREGATEFUNCTION &f = agg.getFunction();
    if (f.isUndefinedOnEmptySet()) return true;
    TERM *s = substitution.data();
    const TERM &lg = agg.lowerGuard;
    if (lg.type == TERM_VARIABLE && s[lg.value].type != TERM_NULLCONST) {
        if (agg.assignment) {
            // Bound elsewhere: from now on compared like any other aggregate.
            agg.assignment = false;
            // MatchAggregate passed over the guards while this was an assignment, so they are
            // tested now, for this first instance.
            checkGuard(agg.lowerGuard, true, &l, nullptr);
            checkGuard(agg.upperGuard, false, &l, nullptr);
        }
    } else if (agg.assignment) {
        // Guards that the parser fixed to a constant are no assignment.
        assert(lg.type == TERM_VARIABLE);
        unsigned inner = aggregateInnerPredicate(agg);
        // The bounds give one exact value only if no inner atom can be undefined.
        if (inner == ATOM::NO_PREDICATE || hasNoUndefined(inner)) {
            // A value outside the integers cannot be bound.
            if (f.lowerBound < 0 || f.lowerBound > INT32_MAX) return true;
            // A lower bound of 3 binds the variable to 3, and INT32_MAX is still accepted; -1 or
            // 2147483648 drops the instance above.
            s[lg.value] = TERM(int(f.lowerBound), 0);
            return false;
        }
        std::cout.flush();
        std::cerr << "Aggregate function cannot be applied on disjunctive or unstratified predicates, if it is used "
                     "in an assignment with an unbounded variable."
                  << std::endl;
        // The error travels in status: the false returned next does not mean that the literal
        // holds.
        status = GS_BAD_AGGREGATE;
        return false;
    }
    // An aggregate that is violated makes its negation true, so the sign turns the answer round.
    if (agg.isViolated(s)) return !l.negative;
    if (agg.isSatisfied(s)) return l.negative;
    return false;
}

// A predicate counts as recursive when its component is k or later, or when it has none. For k =
// 3, component 2 is settled, while 3 and 5 are not.
bool GROUNDING::isRecursiveAggregate(const AGGREGATEATOM &agg, unsigned k) const {
    const AGGREGATEFUNCTION &f = agg.getFunction();
    auto recursive = [&](unsigned pred) {
        int c = pred == ATOM::NO_PREDICATE ? -1 : componentOf(pred);
        return c < 0 || unsigned(c) >= k;
    };
    if (!f.conj.empty()) {
        if (k == UINT_MAX) return false;
        return recursive(aggregateInnerPredicate(agg));
    }
    // Without a conjunction the elements are already ground, and one recursive atom among them is
    // enough.
    for (const auto &e : f.getSet()) {
        const ATOM &a = e.second.getAtom();
        if (recursive(a.isAggregate() ? aggregateInnerPredicate(a.getAggregate()) : a.getIndex())) return true;
    }
    return false;
}

// Undoes MatchAggregate and a binding made by checkViolatedAggregate. If the assignment flag has
// been cleared, another literal bound the variable and its value must stay.
void GROUNDING::RestoreAggregate(AGGREGATEATOM &agg) {
    if (agg.assignment && agg.lowerGuard.type == TERM_VARIABLE) substitution[agg.lowerGuard.value] = TERM();
    AGGREGATEFUNCTION &f = agg.getFunction();
    f.initBounds();
    if (f.set) f.set->clear();
}

// Evaluates each waiting aggregate against the finished component, then emits the rule with what
// remains undecided, or drops it when a literal turned out false.
void GROUNDING::completeRecursiveAggrRules() {
    std::vector<std::pair<ATOM, GATOM>> done;  // instances completed in this pass
    for (RecursiveAggrRule &w : recursiveAggrRules) {
        bool dropped = false;
        std::vector<TERM> saved = substitution;
        // MatchAggregate reads the member substitution, so the rule's own values are put in its
        // place and the old ones come back before the next rule.
        substitution = w.substitution;
        for (const LITERAL &l : w.pending) {
            ATOM inst(l.atom, substitution.data());
            GATOM g;
            bool found = false;
            for (const auto &d : done)
                if (d.first == inst) {
                    g = d.second;
                    found = true;
                    break;
                }
            if (!found) {
                // The key is copied before matching, which changes the set and bounds of inst;
                // equal instances in later rules could not be found by the changed atom.
                ATOM key(inst);
                MatchAggregate(inst.getAggregate(), nullptr, &inst);
                inst.getAggregate().moveToHashes();
                g = GATOM(inst);
                done.emplace_back(std::move(key), g);
            }
            const AGGREGATEATOM &a = g.getAtom().getAggregate();
            // Neither the literal nor its negation holds in this case, so the sign is not looked
            // at.
            if (a.getFunction().isUndefinedOnEmptySet()) {
                dropped = true;
                break;
            }
            bool violated = a.isViolated(nullptr);
            bool satisfied = a.isSatisfied();
            if (!l.negative) {
                if (violated)
                    dropped = true;
                else if (!satisfied)
                    w.body.addUnique(GLITERAL(g, false));
            } else {
                if (satisfied)
                    dropped = true;
                else if (!violated)
                    w.body.addUnique(GLITERAL(g, true));
            }
            if (dropped) break;
            // Needed even when the literal was settled and left out of the body, because its truth
            // still depends on some element being true.
            addTrueElementCondition(w.body, a.getFunction());
        }
        substitution = std::move(saved);
        if (dropped) continue;
        // With no condition left the head stands alone, as a fact or a plain disjunction.
        if (w.body.empty())
            GroundIDB.emplace_back(w.head.data(), unsigned(w.head.size()), nullptr, 0, false);
        else
            GroundIDB.emplace_back(w.head, &w.body);
    }
    recursiveAggrRules.clear();
}
