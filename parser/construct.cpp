/*
 * Turns what the grammar actions read into the stored program: terms, literals, rules,
 * constraints, queries, directives, objects and database statements. While a statement is being
 * read, its variables are numbered in LocalVariables and its function terms wait in FTermTable as
 * placeholder variables. The statement builders then run in a fixed order: standardise aggregates,
 * replace placeholders by built-in literals, bind equalities with constants, check safety, store.
 * Placing a statement ends in resetStatement, whether it is stored or refused, so that the next
 * one starts with empty tables. Functions that receive raw pointers mostly take ownership of them.
 * Most errors are reported and building goes on.
 */
#include "parser/construct.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "core/cost.h"
#include "core/options.h"
#include "grounding/builtin.h"
#include "parser/aggregates.h"
#include "parser/parser_state.h"
#include "parser/safety.h"

// These tables live on the heap and are not deleted, so they stay usable while static objects are
// destroyed at exit.
std::unordered_map<std::string, TERM> &NamedConstants = *new std::unordered_map<std::string, TERM>;
// The largest integer that went through checkNewNumber, or -1 before the first one. defineMaxint
// compares a late bound with it.
int MaxIntegerSeen = -1;
LOCAL_VARIABLES &LocalVariables = *new LOCAL_VARIABLES;
FTERM_TABLE &FTermTable = *new FTERM_TABLE;

// Checked once for each statement, after its safety check. The comparisons are strict, so a
// statement whose size is exactly 60 is accepted.
static const unsigned MAX_VARIABLES = 60;

namespace {
// Frees a scanner text when it goes out of scope.
struct Text {
    // Must come from new char[]. It may be null for an optional text, since delete[] ignores null.
    // Do not copy a Text, as both copies would free the same memory.
    char *p;
    explicit Text(char *s) : p(s) {}
    ~Text() { delete[] p; }
    operator const char *() const { return p; }
};
// Takes over a raw pointer from a grammar action, so that early returns free it too.
template <class T>
std::unique_ptr<T> own(T *p) {
    return std::unique_ptr<T>(p);
}
}  // namespace

// The cast is needed because isupper is undefined for negative values, which a plain char above
// 127 can have. An empty text yields the terminator, which is not upper case.
static bool startsUpper(const char *s) { return std::isupper(static_cast<unsigned char>(s[0])) != 0; }

// Both tables go together: the keys of FTermTable are variable numbers handed out by
// LocalVariables, so neither makes sense without the other.
void resetStatement() {
    LocalVariables.clear();
    FTermTable.clear();
}

// ---------------------------------------------------------------- terms

TERM newTERM(const char *text) {
    // The first character alone decides: X1 becomes a variable, while x1, _x or a quoted text
    // becomes a constant.
    if (startsUpper(text)) return TERM::variable(LocalVariables.record(text));
    return TERM(text);
}

// Named constants are looked up before the upper-case test and replaced by a copy of their value,
// so a definition affects only names read after it. The caller owns the result.
TERM *termFromName(char *name) {
    Text n(name);
    if (!NamedConstants.empty()) {
        auto it = NamedConstants.find(n.p);
        if (it != NamedConstants.end()) return new TERM(it->second);
    }
    return new TERM(newTERM(n));
}

// An out-of-range number is reported but still recorded. While no bound is set (-1), nothing can
// be compared here, so MaxIntegerSeen carries the largest number forward to defineMaxint.
void checkNewNumber(long long value) {
    if (MaxInteger != -1 && value > MaxInteger) parseError("number outside of given integer range");
    if (value > MaxIntegerSeen) MaxIntegerSeen = int(value);
}

TERM *termFromNumber(char *digits) {
    Text d(digits);
    long long v = std::atoll(d);
    checkNewNumber(v);
    return new TERM(int(v), 0);
}

// Takes a fresh number without recording a name, so two anonymous variables in one statement are
// never joined.
TERM *anonymousTerm() { return new TERM(TERM::variable(LocalVariables.next++)); }

TERM *maxintTerm() {
    if (MaxInteger == -1) {
        parseError("#maxint used but no upper integer bound (option -N) given");
        // With a bound now in place, later uses in this function do not repeat the message.
        // maxintForBuiltin leaves the bound at -1 and so reports at each use.
        MaxInteger = 0;
    }
    return new TERM(MaxInteger, 0);
}

TERM *maxintForBuiltin() {
    if (MaxInteger == -1) parseError("#maxint used but no upper integer bound (option -N) given");
    return new TERM(MaxInteger, 0);
}

TERM *negatedTerm(TERM *t) {
    parseError("Cannot use true negation for terms");
    return t;
}

// Null pointers are skipped, so this builds lists of up to three terms, in argument order. Each
// term is copied and then deleted, so the same pointer must not be passed twice.
std::vector<TERM> *newTERMS(TERM *a, TERM *b, TERM *c) {
    auto *v = new std::vector<TERM>;
    for (TERM *t : {a, b, c})
        if (t) {
            v->push_back(*t);
            delete t;
        }
    return v;
}

// Yields one of two forms. With constant arguments the term folds into a single constant spelled
// like it: f(a,1) becomes the constant f(a,1), and g(f(a)) folds as well because its inner term is
// already a constant. Otherwise the term is stored in FTermTable and a TERM_FUNCTION placeholder
// carrying a variable number is returned, to be replaced later by rewriteFunctions or
// rewriteQuery.
TERM *functionTerm(char *name, std::vector<TERM> *args) {
    Text n(name);
    auto a = own(args);
    if (startsUpper(n)) parseError("Functional terms must begin with a lowercase letter");
    // Once the flag is set, ground terms become placeholders as well: g(a) read after f(X) is not
    // folded here. foldedGroundFunctions makes up for this in queries.
    bool constant = !FTERM_TABLE::hasFunctionsToRewrite;
    for (const TERM &t : *a)
        if (t.type != TERM_STRING && t.type != TERM_INTEGER) constant = false;
    if (constant) {
        std::ostringstream text;
        text << n.p << '(';
        for (size_t i = 0; i < a->size(); ++i) {
            if (i) text << ',';
            text << (*a)[i];
        }
        text << ')';
        return new TERM(newTERM(text.str().c_str()));
    }
    FTERM_TABLE::hasFunctionsToRewrite = true;
    // The counter makes each occurrence a variable of its own, even if f(X) is written twice in
    // the statement.
    std::string placeholder = "F:" + std::string(n.p) + ":" + std::to_string(FTermTable.counter++);
    unsigned var = LocalVariables.record(placeholder);
    FTermTable.terms.emplace(var, FTERM{std::string(n.p), *a});
    return new TERM(TERM::function(var));
}

// ---------------------------------------------------------------- atoms

ATOM *newAtom(char *name, std::vector<TERM> *args) {
    // PT_UNDEF leaves the predicate's type open; newRule settles it when the atom is placed as a
    // fact or in a rule head.
    Text n(name);
    auto a = own(args);
    return new ATOM(n.p, a.get(), PREDICATE_NAMES::PT_UNDEF);
}

// A name that already starts with a minus is kept, so applying this twice gives -p and not --p.
static std::string negativeName(const char *name) { return name[0] == '-' ? std::string(name) : "-" + std::string(name); }

// True negation is kept as a separate predicate whose name starts with a minus. Its index goes
// into NegativeAtoms, so negated atoms should be made through here.
static ATOM makeNegativeAtom(const char *name, const std::vector<TERM> *args) {
    std::string neg = negativeName(name);
    ATOM atom(neg.c_str(), args, PREDICATE_NAMES::PT_UNDEF);
    NegativeAtoms.insert(atom.getIndex());
    return atom;
}

ATOM *newNegativeATOM(char *name, std::vector<TERM> *args) {
    Text n(name);
    auto a = own(args);
    return new ATOM(makeNegativeAtom(n, a.get()));
}

bool addBuiltin(const ATOM &atom, BUILTIN_TYPE *object) { return BUILTIN_TYPE::addBuiltin(atom.getIndex(), object); }

static ATOM builtinAtom(const char *op, const std::vector<TERM> &args) {
    BUILTIN_TYPE *object = BUILTIN_TYPE::create(op);
    ATOM atom(object->getName(), &args, PREDICATE_NAMES::PT_BUILTIN);
    // The atom has taken its name from the object by now, so the object can be deleted if the
    // table did not accept it. An accepted object belongs to the table.
    if (!addBuiltin(atom, object)) delete object;
    return atom;
}

LITERAL *newBuiltinLiteral(const char *op, std::vector<TERM> *args) {
    auto a = own(args);
    return new LITERAL(builtinAtom(op, *a), false);
}

// Needs at least one argument. Only a variable requires the bound, since its values would have to
// be enumerated; a constant is merely tested.
LITERAL *newIntLiteral(std::vector<TERM> *args) {
    auto a = own(args);
    if ((*a)[0].type == TERM_VARIABLE && MaxInteger == -1)
        parseError("arithmetics is only supported if #maxint has been set");
    return new LITERAL(builtinAtom("#int", *a), false);
}

// findPos returns the size when the literal is absent, so a repeated literal is dropped. The
// passed object is freed either way.
void addBodyLiteral(CONJUNCTION *body, LITERAL *lit) {
    auto l = own(lit);
    if (body->findPos(*l) == body->size()) body->add(std::move(*l));
}

// ---------------------------------------------------------------- aggregates

AGGREGATEPRED *newAggregatePred(int kind, std::vector<TERM> *terms, CONJUNCTION *body) {
    // The contents are moved out of both containers first, so only empty shells are deleted.
    auto *p = new AGGREGATEPRED;
    p->kind = unsigned(kind);
    p->vars = std::move(*terms);
    p->conj = std::move(*body);
    delete terms;
    delete body;
    return p;
}

LITERAL *aggregateLiteral(TERM *lower, bool lowerInclusive, AGGREGATEPRED *agg, TERM *upper, bool upperInclusive) {
    // A missing guard becomes the widest inclusive one, 0 below or INT_MAX above, so later code
    // finds two guards in every case. The last argument of standardizeGuard tells it which side it
    // handles.
    GUARD lo = lower ? standardizeGuard(*lower, lowerInclusive, true) : GUARD{TERM(0, 0), true};
    GUARD hi = upper ? standardizeGuard(*upper, upperInclusive, false) : GUARD{TERM(INT_MAX, 0), true};
    delete lower;
    delete upper;
    return new LITERAL(newAggregate(lo, hi, agg), false);
}

// Equality is expressed by using one term as both inclusive guards: X = aggregate is stored as X
// <= aggregate <= X.
LITERAL *aggregateAssignment(TERM *guard, AGGREGATEPRED *agg) {
    GUARD lo = standardizeGuard(*guard, true, true);
    GUARD hi = standardizeGuard(*guard, true, false);
    delete guard;
    return new LITERAL(newAggregate(lo, hi, agg), false);
}

// ---------------------------------------------------------------- function terms

static ATOM buildFunctionAtom(const TERM &placeholder, bool pack) {
    // The argument order differs by direction. For f(X,1) held in placeholder V, packing gives (f,
    // X, 1, V) with the result last, and unpacking gives (V, f, X, 1) with the term to take apart
    // first. at() throws for an unknown placeholder, so FTermTable must not be cleared before this
    // runs.
    const FTERM &f = FTermTable.terms.at(placeholder.value);
    std::vector<TERM> args;
    args.reserve(f.args.size() + 2);
    if (pack) {
        args.push_back(TERM(f.functor.c_str()));
        args.insert(args.end(), f.args.begin(), f.args.end());
        args.push_back(TERM::variable(placeholder.value));
    } else {
        args.push_back(TERM::variable(placeholder.value));
        args.push_back(TERM(f.functor.c_str()));
        args.insert(args.end(), f.args.begin(), f.args.end());
    }
    return builtinAtom(pack ? "#function_pack" : "#function_unpack", args);
}

static bool isFunctionPack(const ATOM &a) {
    if (a.getType() != PREDICATE_NAMES::PT_BUILTIN) return false;
    return a.getBuiltinID() == 14;
}

// Whether the placeholder at argument k must be built from its arguments:
// a negative literal and a built-in's input position bind nothing, so a
// term there cannot be taken apart, only made (as in a head). Elsewhere
// the literal's match binds it and it is decomposed.
static bool buildsPlaceholder(const LITERAL &lit, unsigned k) {
    // The arguments of a pack literal are inputs. For g(f(X)) in a head, the literal that builds g
    // needs f(X) built first, so the inner placeholder is packed too.
    if (lit.negative || isFunctionPack(lit.atom)) return true;
    if (lit.atom.getType() != PREDICATE_NAMES::PT_BUILTIN) return false;
    const BUILTIN_TYPE *b = BUILTIN_TYPE::find(lit.atom.getIndex());
    // A built-in that cannot produce output only tests its arguments, so all of them have to be
    // built beforehand.
    if (!b || !b->canProduceOutput()) return true;
    const int n = int(lit.atom.getArity()), d = b->getNeedToBeBound();
    // A positive d counts bound positions from the front, a negative d leaves that many free at
    // the end, and 0 requires none. With arity 3 and d = 2, positions 0 and 1 are inputs; with
    // arity 4 and d = -1, positions 0 to 2 are. The clamps keep the count between 0 and n.
    const int inputs = d > 0 ? std::min(d, n) : d < 0 ? std::max(n + d, 0) : 0;
    return int(k) < inputs;
}

// Works in passes, because a new literal may hold the placeholders of nested terms. For p(g(f(X)))
// the first pass adds the literal for g, which still contains the placeholder of f, and the second
// adds the one for f. It stops when a pass adds nothing. Aggregate literals are left alone.
void rewriteFunctionsInBody(CONJUNCTION *body) {
    size_t scan = 0;
    std::vector<LITERAL> added;
    for (;;) {
        added.clear();
        // Literals added by this pass go in after it, so collect first.
        for (size_t i = scan; i < body->size(); ++i) {
            LITERAL &lit = (*body)[i];
            if (lit.atom.isAggregate() || lit.atom.getArity() == 0) continue;
            TERM *args = lit.atom.args();
            for (unsigned k = 0; k < lit.atom.getArity(); ++k)
                if (args[k].type == TERM_FUNCTION) {
                    // Must come before the argument is changed to a plain variable. Both use the
                    // same variable number, which is what links this literal to the new one.
                    added.emplace_back(buildFunctionAtom(args[k], buildsPlaceholder(lit, k)), false);
                    args[k] = TERM::variable(args[k].value);
                }
        }
        if (added.empty()) break;
        // The next pass starts at the first new literal: new literals are
        // positive and go in at the end of the positive part.
        scan = body->firstNegative();
        // Negative literals are scanned again in the next pass, but their placeholders are already
        // plain variables, so nothing is added twice.
        for (LITERAL &l : added) body->add(std::move(l));
    }
}

// A head term can only be made, never matched, so packing is used throughout. The body must not be
// null, because the building literals go there.
static void rewriteFunctionsInHead(DISJUNCTION *head, CONJUNCTION *body) {
    for (ATOM &a : *head) {
        TERM *args = a.args();
        for (unsigned k = 0; k < a.getArity(); ++k)
            if (args[k].type == TERM_FUNCTION) {
                body->add(LITERAL(buildFunctionAtom(args[k], true), false));
                args[k] = TERM::variable(args[k].value);
            }
    }
}

void rewriteFunctions(DISJUNCTION *head, CONJUNCTION *body) {
    // The head goes first: the pack literals it adds to the body may hold nested placeholders,
    // which the body passes then resolve.
    if (head) rewriteFunctionsInHead(head, body);
    rewriteFunctionsInBody(body);
    FTermTable.clear();
}

// Appends variables from left to right and keeps duplicates: f(X,g(Y,X)) yields X, Y, X.
static void extractVariablesFromFunctionTerm(const TERM &placeholder, std::vector<TERM> &out) {
    // Nested placeholders are followed with an explicit stack.
    std::vector<std::pair<const FTERM *, size_t>> stack;
    stack.emplace_back(&FTermTable.terms.at(placeholder.value), 0);
    while (!stack.empty()) {
        auto &[f, i] = stack.back();
        if (i == f->args.size()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before anything is pushed. Pushing may reallocate the stack, after
        // which the references f and i would dangle, so neither is used again in this round.
        const TERM &t = f->args[i++];
        if (t.type == TERM_VARIABLE)
            out.push_back(t);
        else if (t.type == TERM_FUNCTION)
            stack.emplace_back(&FTermTable.terms.at(t.value), 0);
    }
}

// ---------------------------------------------------------------- equality binding

// A weight term in thousandths; one too large for the term is reported and
// held at the largest.
static TERM storedWeight(int64_t thousandths) {
    // The limit has to be applied in 64 bits, before the conversion to int below.
    if (thousandths > MAX_STORED_WEIGHT) {
        parseError("Weight too large: at most 2147483.647 is supported");
        thousandths = MAX_STORED_WEIGHT;
    }
    return TERM(int(thousandths), 0);
}

static void substitute(TERM *args, unsigned n, const TERM &from, const TERM &to) {
    for (unsigned i = 0; i < n; ++i)
        if (args[i].identical(from)) args[i] = to;
}

static void substituteInLiteral(LITERAL &l, const TERM &from, const TERM &to) {
    if (l.atom.isAggregate()) {
        aggregateSubstitute(l.atom.getAggregate(), from, to);
        return;
    }
    substitute(l.atom.args(), l.atom.getArity(), from, to);
}

// Replaces a variable by its constant throughout the statement, for each positive equality between
// the two. The pass runs forward and sees earlier replacements: in Y = 3, X = Y the second literal
// has become X = 3 when it is reached, so X is bound as well. The equalities themselves stay in
// the body. spec is null except for weak constraints.
static void bindEqualities(DISJUNCTION *head, CONJUNCTION *body, WEIGHTSPEC *spec) {
    for (size_t i = 0; i < body->size(); ++i) {
        const LITERAL &eq = (*body)[i];
        if (eq.negative || eq.atom.isAggregate() || eq.atom.getType() != PREDICATE_NAMES::PT_BUILTIN) continue;
        if (eq.atom.getBuiltinID() != 0) continue;
        // Copies are required, since the replacement below also rewrites this very literal: X = 3
        // turns into 3 = 3. With X = 3, X = 4 the second becomes 3 = 4, which binds nothing and
        // remains as a condition that fails.
        TERM t1 = eq.atom.getParam(0), t2 = eq.atom.getParam(1);
        TERM from, to;
        auto constant = [](const TERM &t) { return t.type == TERM_STRING || t.type == TERM_INTEGER; };
        if (t1.type == TERM_VARIABLE && constant(t2)) {
            from = t1;
            to = t2;
        } else if (constant(t1) && t2.type == TERM_VARIABLE) {
            from = t2;
            to = t1;
        } else {
            continue;
        }
        if (head)
            for (ATOM &a : *head) substitute(a.args(), a.getArity(), from, to);
        // Negative literals, the weight and the level take the binding too:
        // otherwise an obviously safe statement would be refused.
        for (LITERAL &l : *body) substituteInLiteral(l, from, to);
        // With X = 2, a weight X becomes 2000 thousandths. The multiplication is done in 64 bits
        // so that storedWeight can see and report a value too large for int.
        if (spec) {
            // A bound value is in the program's unit, as the grounder's
            // bindings are; the weight is kept in thousandths.
            if (spec->weight.identical(from))
                spec->weight = to.type == TERM_INTEGER ? storedWeight(int64_t(to.getInt()) * WEIGHT_UNIT) : to;
            // Levels have no fractional unit, so the bound value is used unchanged.
            if (spec->level.identical(from)) spec->level = to;
        }
    }
}

void bindTermOfBuiltinEquality(DISJUNCTION *head, CONJUNCTION *body) { bindEqualities(head, body, nullptr); }

// ---------------------------------------------------------------- placing rules

static bool termsHaveVariables(const ATOM &a) {
    // An aggregate has no plain argument list to walk, so it answers for itself. A function
    // placeholder counts as a variable because it stands for one.
    if (a.isAggregate()) return aggregateHasVariables(a.getAggregate());
    for (const TERM &t : a)
        if (t.type == TERM_VARIABLE || t.type == TERM_FUNCTION) return true;
    return false;
}

static bool bodyHasVariables(const CONJUNCTION &b) {
    for (const LITERAL &l : b)
        if (termsHaveVariables(l.atom)) return true;
    return false;
}

static bool ruleHasVariables(const RULE &r) {
    if (r.head)
        for (const ATOM &a : *r.head)
            if (termsHaveVariables(a)) return true;
    return r.body && bodyHasVariables(*r.body);
}

// Returns a list holding one rule, which placeRules takes over. Both arguments may be null.
// Aggregates are standardised before function terms are rewritten, because the rewriting passes
// over aggregate literals.
std::vector<RULE> *makeRule(DISJUNCTION *head, CONJUNCTION *body) {
    auto h = own(head);
    auto b = own(body);
    if (b) standardizeBody(*b);
    if (FTERM_TABLE::hasFunctionsToRewrite) {
        // The literals that build head terms need a body to live in. A bodiless statement such as
        // p(f(X)) thus gains one, and newRule no longer treats it as a fact.
        if (!b) b.reset(new CONJUNCTION);
        rewriteFunctions(h.get(), b.get());
    }
    auto *rules = new std::vector<RULE>;
    rules->emplace_back();
    rules->back().head = h.release();
    rules->back().body = b.release();
    return rules;
}

// Expands a range into one fact per integer, both ends included: p(1..3) gives p(1), p(2) and
// p(3). A lower end above the upper one, or a bound that is not an integer, gives an empty list.
std::vector<RULE> *handleRangeFact(bool negated, char *name, TERM *lower, TERM *upper) {
    Text n(name);
    std::unique_ptr<TERM> lo(lower), hi(upper);
    auto *rules = new std::vector<RULE>;
    if (lo->type != TERM_INTEGER || hi->type != TERM_INTEGER) {
        parseError("integer range boundaries must be numeric constants");
        return rules;
    }
    // The counter is wider than int so that the loop still ends when the upper bound is INT_MAX.
    for (long long i = lo->getInt(); i <= hi->getInt(); ++i) {
        std::vector<TERM> args{TERM(int(i), 0)};
        auto *head = new DISJUNCTION;
        if (negated)
            head->add(makeNegativeAtom(n, &args));
        else
            head->add(ATOM(n.p, &args, PREDICATE_NAMES::PT_UNDEF));
        rules->emplace_back();
        rules->back().head = head;
    }
    return rules;
}

void placeRules(std::vector<RULE> *rules, bool strict) {
    auto r = own(rules);
    for (RULE &rule : *r) {
        if (strict) {
            // A strict rule is stored in object 0 instead of the current object. The index is put
            // back at once, so that following statements land in the right object.
            unsigned saved = CurrentOID;
            CurrentOID = 0;
            newRule(rule);
            CurrentOID = saved;
            StrictRulesExist = true;
        } else {
            newRule(rule);
        }
    }
    // newRule resets the statement for each rule it gets. An empty list, as from an empty range,
    // never reaches it, so the reset is done here.
    if (r->empty()) resetStatement();
}

static void set_defeasible(const ATOM &atom, const std::vector<unsigned> *parents) {
    // Every ancestor is visited once, in the order of a depth-first walk, so
    // stacked diamonds cost no more than a chain. An ancestor that holds the
    // atom already is still walked through: another of its descendants may
    // have stopped short of the ancestors it does not share.
    static std::vector<unsigned> visited;
    // Raising the stamp makes every old mark stale, so the visited table need not be cleared on
    // each call.
    static unsigned stamp = 0;
    if (visited.size() < ObjectIDs.size()) visited.resize(ObjectIDs.size(), 0);
    ++stamp;
    // The two vectors work in parallel: next holds, for each parent list on the stack, the
    // position to continue from. A null list means an object without parents.
    std::vector<const std::vector<unsigned> *> stack{parents};
    std::vector<size_t> next{0};
    while (!stack.empty()) {
        const std::vector<unsigned> *ps = stack.back();
        if (!ps || next.back() == ps->size()) {
            stack.pop_back();
            next.pop_back();
            continue;
        }
        const unsigned index = (*ps)[next.back()++];
        if (visited[index] == stamp) continue;
        visited[index] = stamp;
        OID &parent = ObjectIDs[index];
        // An ancestor is marked only if it has the very atom itself, as a fact or in a rule head.
        if (!parent.defeasible->count(atom)) {
            bool defined = parent.facts->contains(atom);
            for (size_t r = 0; !defined && r < parent.rules->size(); ++r) {
                const RULE &rule = (*parent.rules)[r];
                if (rule.head)
                    for (const ATOM &h : *rule.head)
                        if (h == atom) defined = true;
            }
            if (defined) parent.defeasible->insert(atom);
        }
        stack.push_back(parent.parents);
        next.push_back(0);
    }
}

// When an object with parents derives -p(a), the ancestors that have p(a) get it recorded as
// defeasible, and the reverse holds for p(a). Objects without parents have nothing to override.
static void markComplementDefeasible(const ATOM &a, const OID &object) {
    if (!object.parents || a.isAggregate()) return;
    std::vector<TERM> args = a.getParams();
    ATOM complement;
    if (a.getComplementary(&args, complement)) set_defeasible(complement, object.parents);
}

// A predicate that became IDB: its facts in EDB become rules without body.
static void moveFactsToIDB(unsigned pred) {
    // EDB is cleared only after the loop, since facts refers to the set being emptied.
    const ATOMSET &facts = EDB.getSet(pred);
    for (const ATOM &a : facts) {
        IDB.emplace_back();
        IDB.back().head = new DISJUNCTION;
        IDB.back().head->add(a);
    }
    EDB.clearPredicate(pred);
}

void makePredicateIDB(unsigned pred) {
    // The old type is read before it is overwritten, because it decides whether there are facts to
    // move. Calling this again for the same predicate does nothing.
    PREDICATE_NAMES::TYPE k = ATOM::Predicates.getType(pred);
    if (k == PREDICATE_NAMES::PT_IDB) return;
    ATOM::Predicates.setType(pred, PREDICATE_NAMES::PT_IDB);
    if (k == PREDICATE_NAMES::PT_EDB) moveFactsToIDB(pred);
}

// Stores one rule in the current object, or reports and drops it. The rule's contents may be moved
// away, so callers should not use them afterwards.
void newRule(RULE &rule) {
    // Must precede the safety check: in p(X) :- X = 3 the head becomes p(3), and no variable is
    // left to be unsafe.
    if (rule.body) bindTermOfBuiltinEquality(rule.head, rule.body);
    if (!isSafe(rule)) {
        parseError("Rule is not safe");
        resetStatement();
        return;
    }
    if (LocalVariables.size() > MAX_VARIABLES) {
        parseError("Rule contains too many variables");
        resetStatement();
        return;
    }
    OID &object = ObjectIDs[CurrentOID];
    // Only a bodiless rule with exactly one head atom is a fact; a bodiless disjunction is stored
    // as a rule.
    bool isFact = !rule.body && rule.head && rule.head->size() == 1;
    if (!isFact) {
        if (rule.head)
            for (const ATOM &a : *rule.head) makePredicateIDB(a.getIndex());
        if (ruleHasVariables(rule)) IsIDBGround = false;
        // From here on the rule has been moved from, so its head is read through the stored copy.
        object.rules->push_back(std::move(rule));
        const RULE &stored = object.rules->back();
        if (object.parents && stored.head)
            for (const ATOM &a : *stored.head) markComplementDefeasible(a, object);
    } else {
        ATOM &a = (*rule.head)[0];
        PREDICATE_NAMES::TYPE k = a.getType();
        // A predicate's facts stay in the fact sets only while no rule has it in its head. Once it
        // is IDB, a new fact is kept as a rule without a body.
        if (k == PREDICATE_NAMES::PT_UNDEF || k == PREDICATE_NAMES::PT_EDB) {
            ATOM::Predicates.setType(a.getIndex(), PREDICATE_NAMES::PT_EDB);
            // The rule is dropped afterwards: move its atom, so that facts in
            // order are appended at the end of the set.
            const ATOM &stored = *object.facts->add(std::move(a)).first;
            markComplementDefeasible(stored, object);
        } else {
            ATOM::Predicates.setType(a.getIndex(), PREDICATE_NAMES::PT_IDB);
            if (ruleHasVariables(rule)) IsIDBGround = false;
            IDB.push_back(std::move(rule));
        }
    }
    resetStatement();
}

// Follows the same order as a rule, only without a head. The order matters: the safety check has
// to see the rewritten and bound body.
void addConstraint(CONJUNCTION *body) {
    auto b = own(body);
    standardizeBody(*b);
    if (FTERM_TABLE::hasFunctionsToRewrite) rewriteFunctions(nullptr, b.get());
    bindTermOfBuiltinEquality(nullptr, b.get());
    if (!isSafe(*b))
        parseError("Constraint is not safe");
    else if (LocalVariables.size() > MAX_VARIABLES)
        parseError("Constraint contains too many variables");
    else {
        if (bodyHasVariables(*b)) IsConstraintsGround = false;
        Constraints.emplace_back(std::move(*b), false);
    }
    resetStatement();
}

// ---------------------------------------------------------------- weak constraints

bool checkWC(int type) {
    // Kept for the whole program, not per statement: the first weak constraint fixes the format. 0
    // stands for none seen yet, so type must not be 0.
    static int state = 0;
    if (state == 0) {
        state = type;
        return true;
    }
    if (state == type) return true;
    parseError("Weak constraint has different weight-format than others");
    return false;
}

// A missing weight counts as 1, stored in thousandths, and a missing level as 1. Null is returned
// after a format clash, which checkWC has already reported; addWeakConstraint then drops the
// constraint.
WEIGHTSPEC *weightSpec(int type, TERM *weight, TERM *level) {
    std::unique_ptr<TERM> w(weight), l(level);
    if (!checkWC(type)) return nullptr;
    auto *s = new WEIGHTSPEC;
    s->weight = w ? *w : TERM(int(WEIGHT_UNIT), 0);
    s->level = l ? *l : TERM(1, 0);
    return s;
}

// Computes in thousandths. 2.5 gives 2000 plus 500, since the fraction is padded to three digits;
// 0.12345 is cut to 123 with a message. The fraction is null for a whole number.
TERM *weightNumber(char *integerPart, char *fraction) {
    Text ip(integerPart), fp(fraction);
    int64_t thousandths = std::atoll(ip) * WEIGHT_UNIT;
    if (fp.p) {
        std::string digits(fp.p);
        if (digits.size() > 3) {
            yyerror("Number has more precision than supported. Truncated");
            digits.resize(3);
        }
        while (digits.size() < 3) digits += '0';
        thousandths += std::atoll(digits.c_str());
    }
    return new TERM(storedWeight(thousandths));
}

TERM *weightName(char *name) {
    // Named constants are not consulted here. A lower-case name becomes a symbolic constant, which
    // addWeakConstraint refuses as a weight.
    Text n(name);
    return new TERM(newTERM(n));
}

// Does not go through checkNewNumber, so levels neither face the integer bound nor count towards
// MaxIntegerSeen. The same is true of weightNumber.
TERM *levelNumber(char *digits) {
    Text d(digits);
    return new TERM(int(std::atoll(d)), 0);
}

void addWeakConstraint(CONJUNCTION *body, WEIGHTSPEC *spec) {
    auto b = own(body);
    std::unique_ptr<WEIGHTSPEC> s(spec);
    standardizeBody(*b);
    if (FTERM_TABLE::hasFunctionsToRewrite) rewriteFunctions(nullptr, b.get());
    bindEqualities(nullptr, b.get(), s.get());
    if (!s) {
        resetStatement();
        return;
    }
    // Weight and level are checked together with the body, as their variables need values from it.
    // Bindings were applied above, so a weight X with X = 2 in the body is already a number.
    if (!isSafe(*b) || !safeWeights(s->weight, s->level, *b)) {
        parseError("Weak constraint is not safe");
        resetStatement();
        return;
    }
    bool vars = bodyHasVariables(*b) || s->weight.type == TERM_VARIABLE || s->level.type == TERM_VARIABLE;
    auto isVarOrInt = [](const TERM &t) { return t.type == TERM_VARIABLE || t.type == TERM_INTEGER; };
    if (LocalVariables.size() > MAX_VARIABLES)
        parseError("Weak constraint contains too many variables");
    else {
        if (vars) IsWConstraintsGround = false;
        // These checks run on the bound values: a weight X with X = a arrives as the constant a
        // and is refused, and one bound to a negative number fails the sign test below.
        if (!isVarOrInt(s->weight))
            parseError("A weight should be a number or a variable");
        else if (!isVarOrInt(s->level))
            parseError("A level should be a number or a variable");
        else if (s->weight.type == TERM_INTEGER && s->weight.getInt() < 0)
            parseError("Weight must be a non-negative integer.");
        else if (s->level.type == TERM_INTEGER && s->level.getInt() < 1)
            parseError("Level must be a positive integer.");
        else
            WConstraints.emplace_back(std::move(*b), s->weight, s->level);
    }
    resetStatement();
}

// ---------------------------------------------------------------- the query

// The auxiliary rule of the current query, which a later query takes away.
// Each query's auxiliary predicate has a name of its own, so that two
// queries of different arities never meet in one predicate.
static std::vector<RULE> *queryRuleStore = nullptr;
// Meaningful only while queryRuleStore is set.
static unsigned queryRulePredicate = 0;
static unsigned queryRulesMade = 0;

// Finds the auxiliary rule by its head predicate, whose name no other query shares.
static void dropQueryRule() {
    if (!queryRuleStore) return;
    std::erase_if(*queryRuleStore, [](const RULE &r) {
        return r.head && r.head->size() == 1 && (*r.head)[0].getIndex() == queryRulePredicate;
    });
    queryRuleStore = nullptr;
}

// The constants spelled like the statement's function terms that hold no
// variable (a term read after one with variables is a placeholder too).
// Inner terms are made before the terms that hold them, so one pass in
// placeholder order sees every argument folded already.
static std::map<unsigned, TERM> foldedGroundFunctions() {
    std::map<unsigned, TERM> folded;
    for (const auto &[var, f] : FTermTable.terms) {
        std::ostringstream text;
        text << f.functor << '(';
        bool ground = true;
        for (size_t i = 0; i < f.args.size() && ground; ++i) {
            TERM t = f.args[i];
            if (t.type == TERM_FUNCTION) {
                auto it = folded.find(t.value);
                // An inner term absent from the map holds a variable, so the outer term is not
                // ground either. For h(a) inside g, the first round stores h(a) and the next
                // builds g(h(a)) from it.
                if (it == folded.end()) {
                    ground = false;
                    break;
                }
                t = it->second;
            }
            if (t.type != TERM_STRING && t.type != TERM_INTEGER) ground = false;
            if (i) text << ',';
            text << t;
        }
        if (!ground) continue;
        text << ')';
        folded.emplace(var, newTERM(text.str().c_str()));
    }
    return folded;
}

// Whether a literal of the query holds none of its variables: such a literal
// stays in the query itself, where it is a constraint of a brave query.
static bool holdsNoQueryVariable(const LITERAL &l, const std::vector<TERM> &vars) {
    // Variables local to an aggregate do not count, only those collected from the query. A
    // function placeholder still present is treated as one of the query's.
    auto mine = [&](const TERM &t) {
        if (t.type == TERM_FUNCTION) return true;
        if (t.type != TERM_VARIABLE) return false;
        for (const TERM &v : vars)
            if (v.identical(t)) return true;
        return false;
    };
    if (!l.atom.isAggregate()) {
        for (const TERM &t : l.atom)
            if (t.type == TERM_VARIABLE || t.type == TERM_FUNCTION) return false;
        return true;
    }
    const AGGREGATEATOM &agg = l.atom.getAggregate();
    if (mine(aggregateLowerGuard(agg)) || mine(aggregateUpperGuard(agg))) return false;
    for (const LITERAL &k : aggregateConjunction(agg)) {
        if (k.atom.isAggregate()) return false;
        for (const TERM &t : k.atom)
            if (mine(t)) return false;
    }
    return true;
}

// A query with function terms becomes one atom of a hidden predicate whose
// rule holds the query's literals with variables; the literals without
// variables stay beside that atom.
static void rewriteQuery(CONJUNCTION *body) {
    // For p(f(X)), q(a) with f(X) held in placeholder V, vars becomes X, q(a) is kept, and the
    // auxiliary rule is __query1(X) :- p(V), #function_unpack(V, f, X). The query itself ends as
    // __query1(X), q(a).
    const std::map<unsigned, TERM> folded = foldedGroundFunctions();
    std::vector<TERM> vars;
    for (LITERAL &l : *body) {
        if (l.atom.isAggregate()) {
            // A guard variable is a variable of the query, as in a query
            // without function terms.
            const AGGREGATEATOM &agg = l.atom.getAggregate();
            for (const TERM *g : {&aggregateLowerGuard(agg), &aggregateUpperGuard(agg)})
                if (g->type == TERM_VARIABLE) vars.push_back(*g);
            continue;
        }
        TERM *args = l.atom.args();
        for (unsigned k = 0; k < l.atom.getArity(); ++k) {
            // Ground terms are folded back to constants first, so that a literal such as p(f(a))
            // can count as free of variables.
            if (args[k].type == TERM_FUNCTION) {
                auto it = folded.find(args[k].value);
                if (it != folded.end()) args[k] = it->second;
            }
            if (args[k].type == TERM_VARIABLE)
                vars.push_back(args[k]);
            else if (args[k].type == TERM_FUNCTION)
                extractVariablesFromFunctionTerm(args[k], vars);
        }
    }
    // Done after collecting vars, so that they come from the query as written and not from
    // literals that standardising brings in.
    standardizeBody(*body);
    CONJUNCTION kept, ruleBody, query;
    for (const LITERAL &l : *body) (holdsNoQueryVariable(l, vars) ? kept : ruleBody).add(l);
    // If every literal was kept, no auxiliary rule is needed and the query consists of those
    // literals alone.
    if (ruleBody.size() != 0) {
        rewriteFunctionsInBody(&ruleBody);
        const std::string name = "__query" + std::to_string(++queryRulesMade);
        ATOM head(name.c_str(), &vars, PREDICATE_NAMES::PT_IDB);
        RULE rule;
        rule.head = new DISJUNCTION;
        rule.head->add(head);
        rule.body = new CONJUNCTION(std::move(ruleBody));
        // newRule resets the statement's variables; the query keeps its numbering.
        LOCAL_VARIABLES saved = LocalVariables;
        // This is the object's separately allocated rule list, so the pointer stays good when
        // ObjectIDs grows and its entries move.
        queryRuleStore = ObjectIDs[CurrentOID].rules;
        queryRulePredicate = head.getIndex();
        newRule(rule);
        LocalVariables = saved;
        query.add(LITERAL(head, false));
    }
    FTermTable.clear();
    for (LITERAL &l : kept) query.add(std::move(l));
    *body = std::move(query);
}

// The printed form of a query before rewriting, its function terms written out.
static std::string printedAsRead(const CONJUNCTION &body) {
    std::ostringstream text;
    // While this pointer is set, placeholders can be printed as the terms they stand for. It must
    // be called before the table is cleared by the rewriting.
    FTERM_TABLE::shown = &FTermTable;
    text << body;
    FTERM_TABLE::shown = nullptr;
    return text.str();
}

// Takes over the body, which becomes the global query. A new query replaces the previous one with
// a notice, and the old auxiliary rule goes with it.
void setQuery(CONJUNCTION *body) {
    if (Query) {
        std::cout << "Query " << printedAsRead(*body) << " replaces ";
        // An empty text means the old query was stored as it was read, so it can be printed
        // directly.
        if (QueryAsRead.empty())
            std::cout << *Query;
        else
            std::cout << QueryAsRead;
        std::cout << "." << std::endl;
        delete Query;
        Query = nullptr;
        dropQueryRule();
    }
    QueryAsRead.clear();
    if (!isSafe(*body))
        parseError("Query is not safe");
    else if (LocalVariables.size() > MAX_VARIABLES)
        parseError("Query contains too many variables");
    // Aggregates as in rule bodies: the grounder reads one literal of an
    // aggregate's set, so a longer set becomes an auxiliary rule. The
    // verdicts show the query as written.
    bool aggregates = false;
    for (const LITERAL &l : *body) aggregates = aggregates || l.atom.isAggregate();
    // Has to happen before the rewriting below, which changes the literals and clears the function
    // terms.
    if (aggregates || FTERM_TABLE::hasFunctionsToRewrite) QueryAsRead = printedAsRead(*body);
    if (FTERM_TABLE::hasFunctionsToRewrite)
        rewriteQuery(body);
    else
        standardizeBody(*body);
    Query = body;
    resetStatement();
}

// ---------------------------------------------------------------- directives

static void checkConstantName(const char *name) {
    // Only reports; the caller goes on with the definition. The last test refuses a name that is
    // already in the string table, because earlier occurrences were read as ordinary constants and
    // would not be replaced.
    size_t n = std::strlen(name);
    if (startsUpper(name))
        parseError("a constant name cannot start with a capital letter");
    else if (n >= 2 && name[0] == '"' && name[n - 1] == '"')
        parseError("a constant name cannot be a quoted string");
    else if (TERM::Strings.find(name).second)
        parseError(std::string("constant term '") + name + "' already used");
}

void defineConstant(char *name, char *value, bool isName) {
    Text n(name), v(value);
    checkConstantName(n);
    TERM t;
    if (isName) {
        if (startsUpper(v)) parseError("a variable cannot be assigned to a named constant");
        // A name is taken as it stands, without looking it up among the named constants.
        t = TERM(v.p);
    } else {
        long long x = std::atoll(v);
        checkNewNumber(x);
        t = TERM(int(x), 0);
    }
    // emplace keeps the first definition, so a repeated one is reported and has no effect.
    if (!NamedConstants.emplace(n.p, t).second)
        parseError(std::string("cannot redefine named constant '") + n.p + "'");
}

void defineMaxint(TERM *t) {
    std::unique_ptr<TERM> term(t);
    // The first bound stays in force, and a later definition is discarded with a message.
    if (MaxInteger != -1) {
        yyerror("Cannot redefine #maxint. Ignoring this definition");
        return;
    }
    if (term->type != TERM_INTEGER) {
        parseError("syntax error in #maxint statement");
        return;
    }
    MaxInteger = term->getInt();
    // Catches numbers read before the bound was known: after a 7 in the input, a bound of 5 is
    // reported while 7 is accepted.
    if (MaxInteger < MaxIntegerSeen)
        parseError("#maxint must not be less than the maximum integer (" + std::to_string(MaxIntegerSeen) +
                   ") occurring in input");
}

// ---------------------------------------------------------------- objects

void beginObject(char *name, std::vector<unsigned> *parents) {
    // Takes over the parent list, which may be null. The new object's index becomes the current
    // one, so the following statements are stored in it until endObject returns to object 0.
    Text n(name);
    OID o;
    o.name = TERM(n.p);
    o.parents = parents;
    o.facts = new VATOMSET;
    o.rules = new std::vector<RULE>;
    o.defeasible = new std::set<ATOM, ATOM_less>;
    ObjectIDs.push_back(o);
    CurrentOID = unsigned(ObjectIDs.size() - 1);
}

void endObject() { CurrentOID = 0; }

// Searches only the objects begun so far, so a parent has to be defined before it is named. A name
// absent from the string table cannot belong to any object.
void appendParent(std::vector<unsigned> *parents, char *name) {
    Text n(name);
    auto [index, found] = TERM::Strings.find(n.p);
    if (found)
        for (unsigned i = 0; i < ObjectIDs.size(); ++i)
            if (ObjectIDs[i].name.type == TERM_STRING && ObjectIDs[i].name.value == index) {
                parents->push_back(i);
                return;
            }
    parseError("Undefined object identifier");
}

// ---------------------------------------------------------------- database statements

static std::string checkAndRemoveQuotes(const char *s, const char *message) {
    // A missing text gives an empty string without a message. An unquoted one is reported and
    // returned unchanged. The length test stops a single quote character from counting as both
    // ends.
    if (!s) return std::string();
    size_t n = std::strlen(s);
    if (n >= 2 && s[0] == '"' && s[n - 1] == '"') return std::string(s + 1, n - 2);
    parseError(message);
    return std::string(s);
}

void odbcImport(char *db, char *user, char *password, char *select, char *predicate, char *types) {
    Text d(db), u(user), p(password), s(select), pr(predicate), t(types);
    ODBC_IMPORT imp;
    imp.database = d.p;
    imp.user = checkAndRemoveQuotes(u, "user string must be enclosed by double quotes");
    // The password is checked for its quotes only; no copy of it is put into the import record.
    std::string secret = checkAndRemoveQuotes(p, "password string must be enclosed by double quotes");
    std::fill(secret.begin(), secret.end(), '\0');
    imp.query = checkAndRemoveQuotes(s, "select string must be enclosed by double quotes");
    imp.predicate = pr.p;
    imp.types = t.p ? t.p : "";
    ODBC_Imports.push_back(imp);
}

void odbcExportStatement(char *db, char *user, char *password, char *a, char *b, char *deleteCondition) {
    Text d(db), u(user), p(password), x(a), y(b), dc(deleteCondition);
    std::string usr = checkAndRemoveQuotes(u, "user string must be enclosed by double quotes");
    std::string secret = checkAndRemoveQuotes(p, "password string must be enclosed by double quotes");
    std::fill(secret.begin(), secret.end(), '\0');
    // The delete condition and the last name are optional and become empty texts when missing.
    std::string del = dc.p ? checkAndRemoveQuotes(dc, "delete condition must be enclosed by double quotes") : "";
    ODBC_EXPORT e;
    e.setVariables(d, usr.c_str(), nullptr, x, y.p ? y.p : "", del.c_str());
    ODBC_Exports.push_back(e);
}

// Frees the keyword and hands types back unchanged, even after an error, so the caller still owns
// it.
char *typeSpec(char *keyword, char *types) {
    Text k(keyword);
    if (std::strcmp(k, "type") != 0) parseError("type definition must be start with keyword 'type'");
    return types;
}

// Joins int and string into "int, string" and frees both inputs. The result comes from new char[],
// as Text requires, so it can be passed in again to extend the list.
char *joinTypes(char *types, char *next) {
    Text t(types), n(next);
    std::string joined = std::string(t.p) + ", " + n.p;
    char *r = new char[joined.size() + 1];
    std::memcpy(r, joined.c_str(), joined.size() + 1);
    return r;
}
