#include "rewrite/inheritance.h"

#include <cassert>
#include <iostream>
#include <string>

#include "core/aggregate.h"
#include "core/exit.h"

int RuleID = 0;

namespace {

PREDICATE_NAMES &preds() { return ATOM::Predicates; }

COUNTERPARTS hasCounterpart;

bool isObjectAtom(const ATOM &a) {
    return !a.isAggregate() && a.getType() != PREDICATE_NAMES::PT_BUILTIN && hasCounterpart(a.getIndex());
}

// Puts t in front of the atom's arguments; the first atom changed raises
// the recorded arity of its predicate.
void addOIDParam(ATOM &atom, const TERM &t) {
    static std::vector<TERM> args;
    const unsigned n = atom.getArity(), pred = atom.getIndex();
    if (preds().getArity(pred) == n) preds().setArity(pred, n + 1);
    args.clear();
    args.push_back(t);
    args.insert(args.end(), atom.begin(), atom.end());
    atom = ATOM(pred, args);
}

void noteVariable(const TERM &t, unsigned &firstFree) {
    if (t.type == TERM_VARIABLE && t.value + 1 > firstFree) firstFree = t.value + 1;
}

// One more than the largest variable of the body, aggregates included (their
// aggregated terms, guards and conjunctions, nested ones too), so that the
// object variables added to it capture nothing.
unsigned firstFreeVariable(const CONJUNCTION &body) {
    unsigned firstFree = 0;
    std::vector<const CONJUNCTION *> pending{&body};
    while (!pending.empty()) {
        const CONJUNCTION *c = pending.back();
        pending.pop_back();
        for (const LITERAL &l : *c) {
            if (!l.atom.isAggregate()) {
                for (const TERM &t : l.atom) noteVariable(t, firstFree);
                continue;
            }
            const AGGREGATEATOM &agg = l.atom.getAggregate();
            noteVariable(agg.lowerGuard, firstFree);
            noteVariable(agg.upperGuard, firstFree);
            if (agg.isInterned()) continue;
            const AGGREGATEFUNCTION &f = agg.getFunction();
            for (const TERM &t : f.vars) noteVariable(t, firstFree);
            pending.push_back(&f.conj);
        }
    }
    return firstFree;
}

// The literal of p now asks "__proj" + p, which holds when p holds in some
// object; the projection rule is made with the predicate.
void projectLiteral(ATOM &a) {
    const unsigned p = a.getIndex(), m = a.getArity();
    const std::string q = std::string("__proj") + a.getName();
    if (!preds().find(q).second) {
        std::vector<TERM> vars;
        for (unsigned k = 0; k < m; ++k) vars.push_back(TERM::variable(k));
        RULE proj;
        proj.head = new DISJUNCTION;
        proj.head->add(ATOM(q, vars.data(), m, PREDICATE_NAMES::PT_IDB));
        if (preds().getArity(p) == m) preds().setArity(p, m + 1);
        vars.insert(vars.begin(), TERM::variable(m));
        proj.body = new CONJUNCTION;
        proj.body->add(LITERAL(ATOM(preds().getName(p), vars.data(), m + 1, PREDICATE_NAMES::PT_UNDEF), false));
        IDB.push_back(std::move(proj));
    }
    a.setPredicate(preds().add(q, preds().getArity(p) - 1, preds().getType(p)).first);
}

// Positive literals of object predicates match the atom of any object
// through a fresh variable each; negative ones ask the object projection.
// Inside an aggregate every such literal asks the projection: the aggregate
// ranges over the values that hold in some object, as it does when its
// conjunction has been moved into an auxiliary rule.
void addOIDParamInBody(CONJUNCTION *body, unsigned firstFree) {
    if (!body) return;
    unsigned v = firstFree;
    for (size_t i = 0; i < body->size(); ++i) {
        ATOM &a = (*body)[i].atom;
        if (a.isAggregate()) {
            AGGREGATEATOM &agg = a.getAggregate();
            if (!agg.isInterned())
                for (LITERAL &l : agg.getFunction().conj)
                    if (isObjectAtom(l.atom)) projectLiteral(l.atom);
        } else if (isObjectAtom(a)) {
            if (i < body->firstNegative())
                addOIDParam(a, TERM::variable(v++));
            else
                projectLiteral(a);
        }
    }
}

// Ancestors of every object, each once, in the order of a depth-first walk
// over the parent links. Parents precede their children, so each list is
// built from the finished lists of the parents: diamonds cost no more than
// trees.
class ANCESTRY {
public:
    explicit ANCESTRY(const std::vector<OID> &objects) : lists(objects.size()), mark(objects.size(), 0) {
        for (unsigned o = 0; o < objects.size(); ++o) {
            if (!objects[o].parents) continue;
            ++stamp;
            std::vector<unsigned> &out = lists[o];
            auto take = [&](unsigned a) {
                if (mark[a] == stamp) return;
                mark[a] = stamp;
                out.push_back(a);
            };
            for (unsigned p : *objects[o].parents) {
                assert(p < o);
                take(p);
                for (unsigned a : lists[p]) take(a);
            }
        }
    }
    const std::vector<unsigned> &of(unsigned object) const { return lists[object]; }

private:
    std::vector<std::vector<unsigned>> lists;
    std::vector<unsigned> mark;
    unsigned stamp = 0;
};

void generateOIDPrecedence(const OID &object, const std::vector<unsigned> &ancestors,
                           const std::vector<OID> &objects) {
    for (unsigned a : ancestors) {
        const TERM args[2] = {object.name, objects[a].name};
        EDB.add(ATOM(std::string_view("__prec"), args, 2, PREDICATE_NAMES::PT_EDB));
    }
}

// __ovrp(O, X0..Xn-1) :- -p(Xn, X0..Xn-1), __prec(Xn, O).
void addOverridingRule(const OID &object, const ATOM &defeasible) {
    const unsigned n = defeasible.getArity();
    const std::string complement = complementaryName(defeasible.getName());
    auto [c, found] = preds().find(complement);
    assert(found);
    if (found && preds().getArity(c) < n + 1) preds().setArity(c, n + 1);
    std::vector<TERM> args{object.name};
    for (unsigned k = 0; k < n; ++k) args.push_back(TERM::variable(k));
    RULE r;
    r.head = new DISJUNCTION;
    r.head->add(ATOM(std::string("__ovr") + defeasible.getName(), args.data(), n + 1, PREDICATE_NAMES::PT_IDB));
    args[0] = TERM::variable(n);
    r.body = new CONJUNCTION;
    r.body->add(LITERAL(ATOM(complement, args.data(), n + 1, PREDICATE_NAMES::PT_UNDEF), false));
    const TERM prec[2] = {TERM::variable(n), object.name};
    r.body->add(LITERAL(ATOM(std::string_view("__prec"), prec, 2, PREDICATE_NAMES::PT_UNDEF), false));
    IDB.push_back(std::move(r));
}

void reportDefeasibleFact(const ATOM &fact) {
    std::cout.flush();
    std::cerr << "An EDB fact (" << fact
              << ") would have to be rewritten. Currently, we do not handle this automatically. "
                 "Please rewrite your program, such that "
              << fact << " belongs to the IDB." << std::endl;
}

// An object's facts of a predicate that became rule-defined after them are
// returned as rules without body: the grounder reads no facts of a
// rule-defined predicate.
std::vector<RULE> rewriteFacts(const OID &object) {
    std::vector<RULE> asRules;
    if (object.facts == &EDB) {
        // In place: one object name in front keeps every set in order.
        for (unsigned p = 0; p < EDB.size(); ++p) {
            const ATOMSET &set = EDB.getSet(p);
            if (set.empty() || !hasCounterpart(p)) continue;
            std::vector<ATOM> atoms(set.begin(), set.end());
            EDB.clearPredicate(p);
            for (ATOM &a : atoms) addOIDParam(a, object.name);
            EDB.adoptSorted(p, std::move(atoms));
        }
        return asRules;
    }
    for (unsigned p = 0; p < object.facts->size(); ++p)
        for (const ATOM &f : object.facts->getSet(p)) {
            if (preds().getType(p) == PREDICATE_NAMES::PT_IDB) {
                asRules.emplace_back();
                asRules.back().head = new DISJUNCTION;
                asRules.back().head->add(f);
                continue;
            }
            if (object.defeasible && object.defeasible->count(f)) {
                reportDefeasibleFact(f);
                continue;
            }
            ATOM a(f);
            if (hasCounterpart(p)) addOIDParam(a, object.name);
            EDB.add(std::move(a));
        }
    return asRules;
}

// Guard of a rule whose head atoms are all defeasible: __ovrk(O, head
// arguments) holds when every head atom is overridden.
ATOM guardAtom(const OID &object, const DISJUNCTION &head, PREDICATE_NAMES::TYPE kind, unsigned k) {
    std::vector<TERM> args{object.name};
    for (const ATOM &h : head) {
        const unsigned from = hasCounterpart(h.getIndex()) ? 1 : 0;
        for (unsigned i = from; i < h.getArity(); ++i) args.push_back(h.getParam(i));
    }
    return ATOM(std::string("__ovr") + std::to_string(k), args.data(), unsigned(args.size()), kind);
}

bool allDefeasible(const OID &object, const RULE &r) {
    if (!object.defeasible || !r.head || r.head->empty()) return false;
    for (const ATOM &h : *r.head)
        if (!object.defeasible->count(h)) return false;
    return true;
}

void refuseObjectQuery() {
    if (!Query) return;
    for (const LITERAL &l : *Query)
        if (isObjectAtom(l.atom)) {
            std::cout.flush();
            std::cerr << "Queries over predicates of objects are not supported." << std::endl;
            SafeExit(1);
        }
}

// Rewrites rule i of `rules` as a rule of the object and, unless `rules` is
// IDB itself, appends it to IDB.
void rewriteRule(const OID &object, std::vector<RULE> &rules, size_t i) {
    const bool inIDB = &rules == &IDB;
    // Appending to IDB moves its rules: the rule is looked up again after each append.
    const bool guarded = allDefeasible(object, rules[i]);
    if (rules[i].head)
        for (ATOM &h : *rules[i].head)
            if (isObjectAtom(h)) addOIDParam(h, object.name);
    if (CONJUNCTION *body = rules[i].body) addOIDParamInBody(body, firstFreeVariable(*body));
    if (guarded) {
        const unsigned k = unsigned(RuleID++);
        const DISJUNCTION &head = *rules[i].head;
        RULE guard;
        guard.head = new DISJUNCTION;
        guard.head->add(guardAtom(object, head, PREDICATE_NAMES::PT_IDB, k));
        guard.body = new CONJUNCTION;
        for (const ATOM &h : head)
            guard.body->add(
                LITERAL(ATOM(std::string("__ovr") + h.getName(), h.begin(), h.getArity(), PREDICATE_NAMES::PT_UNDEF),
                        false));
        if (!rules[i].body) rules[i].body = new CONJUNCTION;
        rules[i].body->add(LITERAL(guardAtom(object, head, PREDICATE_NAMES::PT_UNDEF, k), true));
        IDB.push_back(std::move(guard));
    }
    if (!inIDB) IDB.push_back(rules[i]);
}

}  // namespace

void InheritanceRewritingRules(const OID &object) {
    // Like the facts written after the predicate became rule-defined, and
    // like the global ones, they are strict: rules of the default object.
    std::vector<RULE> factRules = rewriteFacts(object);
    for (size_t i = 0; i < factRules.size(); ++i) rewriteRule(ObjectIDs[0], factRules, i);
    std::vector<RULE> &rules = *object.rules;
    // Rules appended meanwhile (also to IDB itself) are already rewritten.
    const size_t count = rules.size();
    for (size_t i = 0; i < count; ++i) rewriteRule(object, rules, i);
}

void InheritanceRewriting(const std::vector<OID> &objects) {
    refuseObjectQuery();
    const ANCESTRY ancestry(objects);
    for (unsigned o = 0; o < objects.size(); ++o) {
        const OID &object = objects[o];
        generateOIDPrecedence(object, ancestry.of(o), objects);
        if (object.defeasible)
            for (const ATOM &d : *object.defeasible) addOverridingRule(object, d);
        InheritanceRewritingRules(object);
    }
    for (CONSTRAINT &c : Constraints) addOIDParamInBody(&c, firstFreeVariable(c));
    // Weak constraints like constraints, their weight and level variables kept clear.
    for (WEAKCONSTRAINT &w : WConstraints) {
        unsigned firstFree = firstFreeVariable(w);
        noteVariable(w.weight, firstFree);
        noteVariable(w.level, firstFree);
        addOIDParamInBody(&w, firstFree);
    }
}
