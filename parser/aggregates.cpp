/*
 * Builds aggregate atoms from parsed guards and sets, then rewrites the aggregates of a body so
 * that each accepted one ranges over a single atom. standardizeBody() checks the aggregated
 * variables, gathers outer literals that bind an aggregate's inputs, and lets buildAuxRule() move
 * the conjunction into an auxiliary rule. Aggregates that need the value of an assignment
 * aggregate are postponed to solveAggrDep(). Creating rules disturbs the global variable and
 * function term tables, so these are saved before the work and restored after it.
 */
#include "parser/aggregates.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/aggregate.h"
#include "grounding/builtin.h"
#include "parser/construct.h"
#include "parser/parser_state.h"
#include "parser/safety.h"

// Indexed by aggregate kind, so the sequence must match the AGGR_ constants.
static const char *const kindNames[] = {"#any", "#avg", "#count", "#max", "#min", "#sum", "#times"};

// Turns strict integer guards into inclusive ones: 5 < agg becomes a lower guard of 6, agg < 5 an
// upper guard of 4. A variable keeps its strictness flag because its value is unknown here. Errors
// return a placeholder term so that the caller still receives a well-formed guard.
GUARD standardizeGuard(const TERM &t, bool inclusive, bool isLower) {
    if (t.type != TERM_VARIABLE && t.type != TERM_INTEGER) {
        parseError("A guard should be a number or a variable");
        return {TERM("#invalid_guard#"), true};
    }
    if (t.type == TERM_VARIABLE || inclusive) return {t, inclusive};
    if (isLower) return {TERM(t.getInt() + 1, 0), true};
    // Nothing lies below zero for an upper guard, so it cannot be lowered by one.
    if (t.getInt() == 0) {
        parseError("Upper guard should be greater than 0");
        return {TERM("#invalid_guard#"), true};
    }
    return {TERM(t.getInt() - 1, 0), true};
}

ATOM newAggregate(const GUARD &lower, const GUARD &upper, AGGREGATEPRED *pred) {
    // Takes ownership at once, so pred is freed on the error path too and callers must not use it
    // afterwards.
    std::unique_ptr<AGGREGATEPRED> p(pred);
    // The bound check keeps an unknown kind from reading past the name table.
    const char *name = p->kind < 7 ? kindNames[p->kind] : "#any";
    if (p->kind == AGGR_ANY || p->kind == AGGR_AVG || p->kind > AGGR_TIMES) {
        parseError(std::string("Unsupported aggregate predicate ") + name);
        return ATOM(name, nullptr, PREDICATE_NAMES::PT_UNDEF);
    }
    AGGREGATEFUNCTION *f = AGGREGATEFUNCTION::create(p->kind, p->vars, p->conj);
    f->initBounds();
    f->lowerBound = f->upperBound = 0;
    // X < agg < X holds for no value: only X <= agg <= X assigns X.
    bool assignment = lower.term.type == TERM_VARIABLE && lower.term.identical(upper.term) && lower.inclusive &&
                      upper.inclusive;
    auto *agg = new AGGREGATEATOM(f, lower.term, lower.inclusive, upper.term, upper.inclusive, assignment);
    unsigned index = ATOM::Predicates.add(name, 0, PREDICATE_NAMES::PT_AGGREGATE).first;
    // Grounding pairs a #min or #max with a #count over the same set.
    if (p->kind == AGGR_MIN || p->kind == AGGR_MAX)
        ATOM::Predicates.add(kindNames[AGGR_COUNT], 0, PREDICATE_NAMES::PT_AGGREGATE);
    return ATOM(index, agg);
}

// ---------------------------------------------------------------- helpers

namespace {

// Null for aggregates and ordinary atoms, and for a built-in predicate without a known type.
const BUILTIN_TYPE *builtinOf(const ATOM &a) {
    if (a.isAggregate() || a.getType() != PREDICATE_NAMES::PT_BUILTIN) return nullptr;
    return BUILTIN_TYPE::find(a.getIndex());
}

bool isVar(const TERM &t) { return t.type == TERM_VARIABLE; }

bool hasArg(const ATOM &a, const TERM &x) {
    for (const TERM &t : a)
        if (t.identical(x)) return true;
    return false;
}

// A positive literal that binds every variable among its arguments.
bool bindsArguments(const LITERAL &l) {
    if (l.negative || l.atom.isAggregate()) return false;
    const BUILTIN_TYPE *b = builtinOf(l.atom);
    // builtinOf() returns null for ordinary atoms as well as for unknown built-ins, so the type is
    // tested again: an unknown built-in must not pass as binding, while an ordinary atom does.
    if (l.atom.getType() == PREDICATE_NAMES::PT_BUILTIN) return b && b->getNeedToBeBound() == 0;
    return true;
}

// X = c with a constant: the statement's equality binding will put c in
// place of X everywhere, in the auxiliary rule too.
bool bindsByEquality(const LITERAL &l, const TERM &x) {
    if (l.negative || l.atom.isAggregate()) return false;
    const BUILTIN_TYPE *b = builtinOf(l.atom);
    if (!b || b->getId() != BUILTIN_TYPE::EQUALITY || l.atom.getArity() != 2) return false;
    auto constant = [](const TERM &t) { return t.type == TERM_STRING || t.type == TERM_INTEGER; };
    const TERM &t1 = l.atom.getParam(0), &t2 = l.atom.getParam(1);
    // Accepts X = 3 and 3 = X, but not X = Y, which would need Y bound first.
    return (t1.identical(x) && constant(t2)) || (t2.identical(x) && constant(t1));
}

bool needsBoundInputs(const LITERAL &l) {
    if (l.negative) return true;
    // An assignment aggregate supplies its guard; a comparing one must be given it.
    if (l.atom.isAggregate()) return !l.atom.getAggregate().assignment;
    const BUILTIN_TYPE *b = builtinOf(l.atom);
    return b && b->getNeedToBeBound() != 0;
}

// Number of leading argument positions that must be bound.
unsigned inputCount(const ATOM &a) {
    unsigned n = a.getArity();
    const BUILTIN_TYPE *b = builtinOf(a);
    // Ordinary atoms and pure tests have no output position, so all arguments count as inputs.
    if (!b || !b->canProduceOutput()) return n;
    int d = b->getNeedToBeBound();
    if (d > 0) return std::min(unsigned(d), n);
    // A negative number leaves out trailing outputs: arity 3 with -1 gives 2 inputs, and with -4
    // the result is held at 0 instead of wrapping around.
    if (d < 0) return int(n) + d > 0 ? unsigned(int(n) + d) : 0;
    return 0;
}

// Literal order of auxiliary bodies: positive literals first, each part in atom order.
bool literalLess(const LITERAL &a, const LITERAL &b) {
    if (a.negative != b.negative) return !a.negative;
    // Relies on the != of ATOM returning a signed comparison; a plain bool could not be below
    // zero.
    return (a.atom != b.atom) < 0;
}

// Keeps the vector sorted and free of duplicates. Equal sets of literals thus end in the same
// sequence, which buildAuxRule() needs to give them the same name.
void insertSorted(std::vector<LITERAL> &v, const LITERAL &l) {
    auto it = std::lower_bound(v.begin(), v.end(), l, literalLess);
    if (it != v.end() && !literalLess(l, *it)) return;
    v.insert(it, l);
}

CONJUNCTION toConjunction(const std::vector<LITERAL> &v) {
    CONJUNCTION c;
    for (const LITERAL &l : v) c.add(l);
    return c;
}

// Numbers terms by first appearance, so names do not depend on how variables are called: p(X,Y)
// and p(A,B) both yield 0 and 1. One instance must serve a whole name, or repeated variables would
// lose their connection.
struct Numbering {
    std::vector<TERM> seen;
    unsigned of(const TERM &t) {
        for (unsigned i = 0; i < seen.size(); ++i)
            if (seen[i].identical(t)) return i;
        seen.push_back(t);
        return unsigned(seen.size() - 1);
    }
};

// The leading character keeps kinds apart and separates neighbours: string 5, integer 5 and the
// sixth distinct variable become $5, #5 and _5.
void identToToken(const TERM &t, std::string &out, Numbering &numbering) {
    switch (t.type) {
    case TERM_STRING: out += "$" + std::to_string(t.value); break;
    case TERM_INTEGER: out += "#" + std::to_string(t.getInt()); break;
    case TERM_VARIABLE:
    case TERM_FUNCTION: out += "_" + std::to_string(numbering.of(t)); break;
    default: out += "?"; break;
    }
}

bool conjunctionHas(const CONJUNCTION &c, const TERM &x) {
    for (const LITERAL &l : c)
        if (!l.atom.isAggregate() && hasArg(l.atom, x)) return true;
    return false;
}

bool isAggregatedBy(const AGGREGATEATOM &a, const TERM &t) { return contains(a.getFunction().vars, t); }

}  // namespace

// Input variables of `l` that no binding literal of `k` binds.
std::vector<TERM> unboundTermsInConjunction(const LITERAL &l, const CONJUNCTION &k) {
    std::vector<TERM> out;
    if (l.atom.isAggregate()) return out;
    unsigned in = inputCount(l.atom);
    for (unsigned j = 0; j < in; ++j) {
        const TERM &t = l.atom.getParam(j);
        if (!isVar(t) || contains(out, t)) continue;
        bool bound = false;
        // A literal that requires inputs does not count as binding, so a negative literal or such
        // a built-in found in k cannot satisfy its own inputs.
        for (const LITERAL &b : k)
            if (bindsArguments(b) && hasArg(b.atom, t)) {
                bound = true;
                break;
            }
        if (!bound) out.push_back(t);
    }
    return out;
}

// Finds in the outer body a binding for `x` on behalf of aggregate i: a binding
// literal goes into `saving`, an assignment aggregate j becomes a dependency of
// i, and a built-in that produces `x` goes in once its own inputs are found.
// Iterative; a variable whose binding is being searched counts as unbound, so
// a chain of built-ins that produce each other's inputs ends in failure.
bool addLitsToSaveAuxBody(const TERM &x, const CONJUNCTION &body, CONJUNCTION &saving, unsigned i,
                          std::vector<std::vector<unsigned>> &deps, unsigned &counter) {
    // One pending search for a variable. While builtin is -1 no producer has been chosen;
    // afterwards inputs lists what that built-in needs and next marks the first input not yet
    // tried.
    struct Frame {
        TERM var;
        int builtin = -1;
        std::vector<TERM> inputs;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    std::vector<TERM> searching;
    stack.emplace_back();
    stack.back().var = x;
    // These stand in for the return value of a recursive call: a finished frame sets them and the
    // frame below reads them.
    bool result = false, haveResult = false;
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.builtin < 0) {
            int candidate = -1;
            bool found = false;
            for (unsigned p = 0; p < body.size() && !found; ++p) {
                const LITERAL &l = body[p];
                if (l.negative) continue;
                if (l.atom.isAggregate()) {
                    const AGGREGATEATOM &g = l.atom.getAggregate();
                    // An aggregate cannot supply its own input, hence p != i. A candidate is
                    // merely noted, because a directly binding literal later in the body is
                    // preferred; an assignment aggregate also replaces a built-in noted before it.
                    if (p != i && g.assignment && g.lowerGuard.identical(f.var)) candidate = int(p);
                    continue;
                }
                if ((bindsArguments(l) && hasArg(l.atom, f.var)) || bindsByEquality(l, f.var)) {
                    saving.addUnique(l);
                    found = true;
                    break;
                }
                const BUILTIN_TYPE *b = builtinOf(l.atom);
                if (candidate < 0 && b && b->canProduceOutput() && l.atom.isBuiltinOutputVar(f.var)) candidate = int(p);
            }
            if (found || candidate < 0) {
                result = found;
                haveResult = true;
                stack.pop_back();
            } else if (body[unsigned(candidate)].atom.isAggregate()) {
                // The dependency is recorded once per pair, and counter holds the total over all
                // aggregates. Nothing goes into saving yet; solveAggrDep() adds aggregate j later.
                std::vector<unsigned> &d = deps[i];
                if (std::find(d.begin(), d.end(), unsigned(candidate)) == d.end()) {
                    d.push_back(unsigned(candidate));
                    ++counter;
                }
                result = haveResult = true;
                stack.pop_back();
            } else {
                f.builtin = candidate;
                f.inputs = unboundTermsInConjunction(body[unsigned(candidate)], saving);
                searching.push_back(f.var);
                // Clears the flag so that the next visit to this frame does not mistake an older
                // result for that of its first input.
                haveResult = false;
            }
            continue;
        }
        if (haveResult && !result) {
            searching.pop_back();
            stack.pop_back();
            continue;  // the failure goes down the stack
        }
        if (f.next < f.inputs.size()) {
            TERM y = f.inputs[f.next++];
            // Y is already being searched further down the stack, so needing it here closes a
            // circle. The failure is read by this same frame on the next pass and travels down.
            if (contains(searching, y)) {
                result = false;
                haveResult = true;
                continue;
            }
            haveResult = false;
            // emplace_back may move the frames and leave f dangling, which is why y was copied and
            // next advanced beforehand.
            stack.emplace_back();
            stack.back().var = y;
            continue;
        }
        // Reached when all inputs have a binding. For X produced from Y with p(Y) in the body,
        // p(Y) is saved first and the built-in second.
        saving.addUnique(body[unsigned(f.builtin)]);
        searching.pop_back();
        stack.pop_back();
        result = haveResult = true;
    }
    return result;
}

// Makes the auxiliary atom of aggregate `lit` and, unless an equal one exists
// already, its rule; the aggregate's conjunction becomes that atom.
void buildAuxRule(LITERAL &lit, const CONJUNCTION &body, const CONJUNCTION &aux) {
    AGGREGATEATOM &agg = lit.atom.getAggregate();
    AGGREGATEFUNCTION &f = agg.getFunction();
    std::vector<TERM> args;
    // A term is global when it is not aggregated over and appears outside, either in an ordinary
    // body literal or as the guard of an assignment. A guard that is merely compared does not make
    // it global.
    auto global = [&](const TERM &t) {
        if (isAggregatedBy(agg, t)) return false;
        for (const LITERAL &l : body) {
            if (l.atom.isAggregate()) {
                const AGGREGATEATOM &g = l.atom.getAggregate();
                if (g.assignment && g.lowerGuard.identical(t)) return true;
            } else if (hasArg(l.atom, t)) {
                return true;
            }
        }
        return false;
    };
    // The auxiliary atom carries the global terms, then the aggregated ones. For #count{Y :
    // p(X,Y), q(Y,Z)} next to r(X), the arguments are X, Y and the rule body is p(X,Y), q(Y,Z); Z
    // stays local to the rule.
    for (const LITERAL &l : f.conj) {
        if (l.atom.isAggregate()) continue;
        for (const TERM &t : l.atom)
            if ((isVar(t) || t.type == TERM_FUNCTION) && !contains(args, t) && global(t)) args.push_back(t);
    }
    args.insert(args.end(), f.vars.begin(), f.vars.end());

    // The name encodes arguments and body, so it doubles as a lookup key: an equal auxiliary rule
    // met again is found by name and reused instead of created twice.
    std::string name = "aux#";
    Numbering numbering;
    for (const TERM &t : args) identToToken(t, name, numbering);
    for (const LITERAL &l : aux) {
        // Marks negation; without it, p(X) and not p(X) would give the same key.
        if (l.negative) name += "!";
        name += "~" + std::to_string(l.atom.getIndex());
        if (!l.atom.isAggregate()) {
            for (const TERM &t : l.atom) identToToken(t, name, numbering);
            continue;
        }
        // Aggregate literals are told apart by their guards, terms and inner
        // atom; otherwise two different auxiliary bodies could share a name.
        const AGGREGATEATOM &g = l.atom.getAggregate();
        const AGGREGATEFUNCTION &gf = g.getFunction();
        name += g.lowerInclusive ? "{" : "{<";
        identToToken(g.lowerGuard, name, numbering);
        name += g.upperInclusive ? "," : ",<";
        identToToken(g.upperGuard, name, numbering);
        name += ":";
        for (const TERM &t : gf.vars) identToToken(t, name, numbering);
        if (!gf.conj.empty() && !gf.conj[0].atom.isAggregate()) {
            name += "~" + std::to_string(gf.conj[0].atom.getIndex());
            for (const TERM &t : gf.conj[0].atom) identToToken(t, name, numbering);
        }
        name += "}";
    }
    name += "|" + std::to_string(args.size());

    // Placeholders of function terms are variables of the outer body once
    // its function terms are rewritten.
    std::vector<TERM> outerArgs = args;
    for (TERM &t : outerArgs)
        if (t.type == TERM_FUNCTION) t = TERM::variable(t.value);

    auto [index, known] = ATOM::Predicates.find(name);
    if (!known) {
        ATOM head(name.c_str(), &args, PREDICATE_NAMES::PT_IDB);
        index = head.getIndex();
        RULE rule;
        rule.head = new DISJUNCTION;
        rule.head->add(head);
        rule.body = new CONJUNCTION(aux);
        // newRule forgets the statement's function terms; the outer
        // statement still needs them.
        FTERM_TABLE savedTerms = FTermTable;
        bool savedFlag = FTERM_TABLE::hasFunctionsToRewrite;
        bool functions = false;
        // The rewriting runs only when a function term occurs among the arguments or in an
        // ordinary body literal.
        for (const TERM &t : args) functions = functions || t.type == TERM_FUNCTION;
        for (const LITERAL &l : aux)
            if (!l.atom.isAggregate())
                for (const TERM &t : l.atom) functions = functions || t.type == TERM_FUNCTION;
        if (functions) rewriteFunctions(rule.head, rule.body);
        newRule(rule);
        FTermTable = savedTerms;
        FTERM_TABLE::hasFunctionsToRewrite = savedFlag;
    }
    // Replaced last, because lit is itself one of the literals of body and the steps above still
    // read the old conjunction. Grounding later looks at the first inner atom alone, which is now
    // the entire conjunction.
    CONJUNCTION conj;
    conj.add(LITERAL(ATOM(index, outerArgs), false));
    f.conj = std::move(conj);
}

// Completes the aggregates that wait for assignment aggregates, in dependency
// order; false when some are left on a cycle.
bool solveAggrDep(std::vector<std::vector<unsigned>> &deps, unsigned &counter, CONJUNCTION &body,
                  std::vector<std::vector<LITERAL>> &auxBodies, std::vector<CONJUNCTION> &saving) {
    // If 0 waits for 1 and 1 waits for 2, the first pass skips 0 and completes 1, and the second
    // completes 0. A pass without progress means that the remaining ones wait for each other, and
    // counter stays above zero.
    bool progress = true;
    while (counter > 0 && progress) {
        progress = false;
        for (unsigned i = 0; i < deps.size(); ++i) {
            if (deps[i].empty()) continue;
            bool ready = true;
            // An aggregate that is still waiting has an unfinished auxiliary body, so nothing may
            // copy from it yet.
            for (unsigned j : deps[i])
                if (!deps[j].empty()) ready = false;
            if (!ready) continue;
            for (unsigned j : deps[i]) {
                insertSorted(auxBodies[i], body[j]);
                saving[i].addUnique(body[j]);
                // The copied aggregate needs its own inputs bound in the new rule as well, so the
                // literals saved for it come along.
                for (const LITERAL &l : saving[j]) {
                    insertSorted(auxBodies[i], l);
                    saving[i].addUnique(l);
                }
                --counter;
            }
            // Emptying the list is what marks i as finished for the aggregates that depend on it.
            deps[i].clear();
            buildAuxRule(body[i], body, toConjunction(auxBodies[i]));
            progress = true;
        }
    }
    return counter == 0;
}

void standardizeBody(CONJUNCTION &body) {
    bool any = false;
    for (const LITERAL &l : body) any = any || l.atom.isAggregate();
    if (!any) return;

    // Function terms with variables inside a conjunction become built-ins of
    // the conjunction, so that their variables are visible to the tests below.
    if (FTERM_TABLE::hasFunctionsToRewrite) {
        rewriteFunctionsInBody(&body);
        for (LITERAL &l : body) {
            if (!l.atom.isAggregate()) continue;
            CONJUNCTION &conj = l.atom.getAggregate().getFunction().conj;
            bool functions = false;
            for (const LITERAL &inner : conj)
                if (!inner.atom.isAggregate())
                    for (const TERM &t : inner.atom) functions = functions || t.type == TERM_FUNCTION;
            if (functions) rewriteFunctionsInBody(&conj);
        }
    }

    // Taken after the rewriting, which can change the number of literals; the vectors below are
    // indexed by body position.
    const unsigned n = unsigned(body.size());

    // 1. Aggregated variables are owned by one aggregate each.
    std::vector<std::vector<TERM>> owned(n);
    std::vector<TERM> collected;
    for (unsigned i = 0; i < n; ++i) {
        if (!body[i].atom.isAggregate()) continue;
        for (const TERM &t : body[i].atom.getAggregate().getFunction().vars) {
            if (!isVar(t)) continue;
            // The first aggregate to use a variable keeps it; a later use is reported and not
            // recorded as owned.
            if (contains(collected, t)) {
                parseError("Variables to be aggregated over can not be used in a different aggregate atom");
                continue;
            }
            collected.push_back(t);
            owned[i].push_back(t);
        }
    }

    // 2. The auxiliary rules reset the statement's variables.
    LOCAL_VARIABLES savedVariables = LocalVariables;
    FTERM_TABLE savedTerms = FTermTable;
    bool savedFlag = FTERM_TABLE::hasFunctionsToRewrite;

    // deps[i] lists the assignment aggregates that i waits for, auxBodies[i] its future rule body,
    // and saving[i] the outer literals added to bind its inputs.
    std::vector<std::vector<unsigned>> deps(n);
    unsigned counter = 0;
    std::vector<std::vector<LITERAL>> auxBodies(n);
    std::vector<CONJUNCTION> saving(n);

    for (unsigned i = 0; i < n; ++i) {
        if (!body[i].atom.isAggregate()) continue;
        const AGGREGATEATOM &A = body[i].atom.getAggregate();
        const AGGREGATEFUNCTION &f = A.getFunction();

        bool nested = false;
        for (const LITERAL &l : f.conj) nested = nested || l.atom.isAggregate();
        if (nested) {
            parseError("Aggregates inside aggregates are not supported");
            continue;
        }
        // 3.1 Locality.
        bool local = true;
        for (const TERM &v : f.vars) {
            if (!isVar(v)) continue;
            // An aggregated variable must occur in its own conjunction and nowhere else in the
            // body, neither in an ordinary literal nor in a guard, including the guards of its own
            // aggregate.
            if (!conjunctionHas(f.conj, v)) local = false;
            for (const LITERAL &l : body) {
                if (l.atom.isAggregate()) {
                    const AGGREGATEATOM &g = l.atom.getAggregate();
                    if (g.lowerGuard.identical(v) || g.upperGuard.identical(v)) local = false;
                } else if (hasArg(l.atom, v)) {
                    local = false;
                }
            }
        }
        if (!local) {
            parseError("Variables to be aggregated over must be free");
            continue;
        }
        // 3.2 No variable aggregated by another aggregate.
        for (unsigned j = 0; j < n; ++j) {
            if (j == i) continue;
            for (const TERM &t : owned[j])
                if (conjunctionHas(f.conj, t))
                    parseError("Variables to be aggregated over can not be used in a different aggregate atom");
        }
        // 3.3 - 3.5 The auxiliary body with the literals that save its inputs.
        std::vector<LITERAL> &aux = auxBodies[i];
        for (const LITERAL &l : f.conj) insertSorted(aux, l);
        // A snapshot of the aggregate's own literals: inputs are measured against it, while the
        // search results collect separately in saving[i].
        CONJUNCTION auxConj = toConjunction(aux);
        unsigned depsBefore = unsigned(deps[i].size());
        bool unsaved = false;
        for (const LITERAL &l : auxConj) {
            if (!needsBoundInputs(l)) continue;
            for (const TERM &x : unboundTermsInConjunction(l, auxConj))
                if (!addLitsToSaveAuxBody(x, body, saving[i], i, deps, counter)) unsaved = true;
        }
        for (const LITERAL &l : saving[i]) insertSorted(aux, l);
        // 3.6
        if (unsaved && !isSafe(toConjunction(aux))) {
            parseError("Aggregate conjunction is not safe");
            aux.clear();
            // The withdrawn dependencies must leave the total too, or solveAggrDep() would report
            // a cycle that does not exist.
            counter -= unsigned(deps[i].size());
            deps[i].clear();
            continue;
        }
        // 3.7
        if (deps[i].size() != depsBefore) continue;  // waits for solveAggrDep
        // A single atom whose variables are all aggregated over can stay as it is: #count{X :
        // p(X)} needs no auxiliary rule, whereas #count{X : p(X,Z)} does, because Z has to be
        // projected away or passed as global.
        bool keep = false;
        if (aux.size() == 1 && !aux[0].atom.isAggregate()) {
            keep = true;
            for (const TERM &t : aux[0].atom)
                if ((isVar(t) || t.type == TERM_FUNCTION) && !contains(f.vars, t)) keep = false;
        }
        if (!keep) buildAuxRule(body[i], body, toConjunction(aux));
    }
    if (!solveAggrDep(deps, counter, body, auxBodies, saving)) parseError("Cyclic dependency among aggregates");

    LocalVariables = savedVariables;
    FTermTable = savedTerms;
    FTERM_TABLE::hasFunctionsToRewrite = savedFlag;
}

static void substituteTerm(TERM &t, const TERM &from, const TERM &to) {
    if (t.identical(from)) t = to;
}

// Replaces one term in the guards and in the first inner atom, leaving the list of aggregated
// terms alone. Replacing X by 5 in X <= agg <= X yields 5 <= agg <= 5, a comparison.
void aggregateSubstitute(AGGREGATEATOM &a, const TERM &from, const TERM &to) {
    substituteTerm(a.lowerGuard, from, to);
    substituteTerm(a.upperGuard, from, to);
    // Guards fixed to a constant assign nothing: the value is compared.
    if (a.assignment && a.lowerGuard.type != TERM_VARIABLE) a.assignment = false;
    AGGREGATEFUNCTION &f = a.getFunction();
    // Once the body is standardized the first literal is the whole conjunction, so no loop over
    // further literals is needed.
    if (f.conj.empty()) return;
    ATOM &first = f.conj[0].atom;
    if (first.isAggregate()) return;
    for (unsigned i = 0; i < first.getArity(); ++i) substituteTerm(first.getParam(i), from, to);
}

// Looks at guards first, then the aggregated terms, then all inner literals, so it also works on a
// conjunction that has not been reduced to one atom.
bool aggregateHasVariables(const AGGREGATEATOM &a) {
    if (a.lowerGuard.type == TERM_VARIABLE || a.upperGuard.type == TERM_VARIABLE) return true;
    const AGGREGATEFUNCTION &f = a.getFunction();
    for (const TERM &t : f.vars)
        if (t.type == TERM_VARIABLE) return true;
    for (const LITERAL &l : f.conj)
        for (const TERM &t : l.atom)
            if (t.type == TERM_VARIABLE) return true;
    return false;
}

bool aggregateIsAssignment(const AGGREGATEATOM &a) { return a.assignment; }
// The accessors from here on return references into the aggregate, valid no longer than the
// aggregate itself.
const TERM &aggregateLowerGuard(const AGGREGATEATOM &a) { return a.lowerGuard; }
const TERM &aggregateUpperGuard(const AGGREGATEATOM &a) { return a.upperGuard; }
const CONJUNCTION &aggregateConjunction(const AGGREGATEATOM &a) { return a.getFunction().conj; }
