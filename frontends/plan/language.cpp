/*
 * Carries out the statements of the planning language as they are parsed: it builds atoms and
 * literals from raw strings, checks them and stores the result. Declarations enter the name tables
 * and `declarations`, while the other statements are reduced to one general rule form that
 * processRule appends to `krules`; the goal goes to `Goal`. The checks look names up in the
 * tables, so a fluent or action must be declared before a statement uses it. Globals such as
 * `declType` and `init` tell the functions which section they are in. Pointers handed to the
 * process and stmt functions are owned and freed by them.
 */
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "core/options.h"
#include "frontends/plan/plan.h"
#include "frontends/plan/plan_actions.h"
#include "plan_grammar.hpp"
#include "parser/construct.h"
#include "parser/parser_state.h"

// These objects are allocated once and never deleted, so they stay usable until the program ends,
// even while other static objects are being destroyed.
PREDICATE_NAMES &fluents = *new PREDICATE_NAMES;
PREDICATE_NAMES &actions = *new PREDICATE_NAMES;
std::vector<KRULE> &declarations = *new std::vector<KRULE>;
std::vector<KRULE> &krules = *new std::vector<KRULE>;
std::optional<KLITERALS> &Goal = *new std::optional<KLITERALS>;
// -1 means that the current goal has set no plan length.
int maxPlanLengthParsed = -1;
int maxActionArity = 0;
bool costsUsed = false;
// Set once a cost is written with an explicit level; from then on the printer shows the level of
// every cost.
bool costLevelsUsed = false;
bool execCyclic = false;
// 0 while actions are declared, 1 while fluents are.
int declType = 0;
// While true, stored rules are marked initial and rules with an after part are reported.
bool init = false;
bool timeAllowed = false;

namespace {


// Empty lists written after a keyword are stored as absent.
const KLITERALS *present(const std::unique_ptr<KLITERALS> &l) { return l && !l->empty() ? l.get() : nullptr; }

// Works on a copy, so one condition list can be extended anew for each literal of a statement. A
// null `first` counts as empty.
KLITERALS followedBy(const KLITERALS *first, const KLITERAL &last) {
    KLITERALS out;
    if (first) out = *first;
    out.push_back(last);
    return out;
}

// not -L for the literal L (its atom with the true negation flipped).
KLITERAL notComplement(const KLITERAL &l) {
    // From f comes not -f, and from -f comes not f. Any naf on l itself is dropped, so callers
    // report such literals beforehand.
    KLITERAL c{true, l.literalAtom};
    c.literalAtom.trueNegated = !c.literalAtom.trueNegated;
    return c;
}

// Only for buffers made with new char[], since they are released with delete[]. Null is allowed
// and gives an empty owner.
std::unique_ptr<char[]> own(char *s) { return std::unique_ptr<char[]>(s); }

// Besides converting, it raises MaxIntegerSeen to the largest number met so far. Goal lengths pass
// through here too and count towards it.
unsigned long convertNumber(const char *digits) {
    unsigned long v = std::strtoul(digits, nullptr, 10);
    if (long(v) > long(MaxIntegerSeen)) MaxIntegerSeen = int(v);
    return v;
}

}  // namespace

bool languageC() { return OptionFrontend == FRONTEND_PLAN_C; }

// The lookup is by name alone, so the number of arguments plays no part in telling fluents from
// actions.
bool isFluent(const std::string &name) { return fluents.find(name).second; }
bool isAction(const std::string &name) { return actions.find(name).second; }

void planyyerror(const char *message) { yyerror(message); }

void planError(const char *message) { parseError(message); }

// ---------------------------------------------------------------- printing

std::ostream &operator<<(std::ostream &out, const KATOM &a) {
    if (a.trueNegated) out << '-';
    out << a.predicateName;
    if (a.params && !a.params->empty()) {
        out << '(';
        for (size_t i = 0; i < a.params->size(); ++i) out << (i ? "," : "") << (*a.params)[i];
        out << ')';
    }
    return out;
}

std::ostream &operator<<(std::ostream &out, const KLITERALS &l) {
    for (size_t i = 0; i < l.size(); ++i) {
        if (i) out << ',';
        if (l[i].naf) out << "not ";
        out << l[i].literalAtom;
    }
    return out;
}

std::ostream &operator<<(std::ostream &out, const KRULE &r) {
    // The rule does not record whether its head is a fluent or an action; the name table decides
    // which keyword is printed.
    bool fluentHead = r.headAtom && isFluent(r.headAtom->predicateName);
    // Declarations must be tested first: processDecl sets totalOrExecutable on them as well, and
    // they would otherwise print as total or executable statements.
    if (r.isDeclaration)
        out << (fluentHead ? "fluents: " : "actions: ") << *r.headAtom;
    else if (r.headAtom && r.totalOrExecutable)
        out << (fluentHead ? "total " : "executable ") << *r.headAtom;
    else if (r.headAtom)
        out << "caused " << *r.headAtom;
    else
        out << "caused false";
    if (r.ifPart) out << (r.isDeclaration ? " requires " : " if ") << *r.ifPart;
    if (r.isDeclaration && r.costText) {
        out << " costs ";
        // A cost is stored as cost:level, with level 1 filled in when none was written. As long as
        // no level was used, "X:1" is printed as plain "X".
        if (costLevelsUsed)
            out << *r.costText;
        else
            out << r.costText->substr(0, r.costText->find(':'));
    }
    if (r.afterPart) out << (r.isDeclaration ? " where " : " after ") << *r.afterPart;
    return out << '.';
}

// ---------------------------------------------------------------- values

char *copyString(const char *s) {
    // The result comes from new char[], as `own` expects, and belongs to the caller.
    size_t n = std::strlen(s);
    char *c = new char[n + 1];
    std::memcpy(c, s, n + 1);
    return c;
}

// Frees the digits and returns fresh text in normal form, so "007" becomes "7". A MaxInteger of -1
// means that there is no bound to check.
char *numberText(char *digits) {
    auto d = own(digits);
    unsigned long v = convertNumber(d.get());
    if (MaxInteger != -1 && v > (unsigned long)MaxInteger) planError("number outside of given integer range");
    return copyString(std::to_string(v).c_str());
}

char *maxintText() {
    if (MaxInteger == -1) {
        // The caller still gets a buffer it can own if planError returns.
        planError("#maxint used but no upper integer bound (option -N) given");
        return copyString("-1");
    }
    return copyString(std::to_string(MaxInteger).c_str());
}

char *timeTerm() {
    if (!timeAllowed) planError("Keyword 'time' not allowed here");
    return copyString("T$1");
}

// Hands back the same buffer, so ownership stays with the caller.
char *costName(char *name) {
    if (!startsUpper(name)) planError("Action costs or cost levels should be 'time', a number, or a variable");
    return name;
}

// Frees both strings; `level` may be null. Cost "5" without a level gives "5:1", and "X" with
// level "2" gives "X:2".
std::string *costText(char *cost, char *level) {
    auto c = own(cost), l = own(level);
    costsUsed = true;
    if (l) costLevelsUsed = true;
    return new std::string(std::string(c.get()) + ":" + (l ? l.get() : "1"));
}

// Unlike numberText, this does not compare the value with MaxInteger.
int queryLength(char *digits) {
    auto d = own(digits);
    return int(convertNumber(d.get()));
}

KATOM *newKATOM(char *name, bool negated, KPARAMS *params) {
    auto n = own(name);
    KATOM *a = new KATOM(n.get(), negated);
    if (params) {
        // The contents move into the atom and only the emptied shell is deleted. With null params
        // the atom has no parameter list.
        a->params = std::move(*params);
        delete params;
    }
    return a;
}

// Takes over `term` but not `params`, which the caller goes on filling.
void pushTerm(KPARAMS *params, char *term) {
    auto t = own(term);
    params->push_back(t.get());
}

KLITERAL *nafLiteral(KATOM *atom) {
    std::unique_ptr<KATOM> a(atom);
    if (languageC()) planError("Negation as failure not allowed in Planning Language C");
    return new KLITERAL{true, std::move(*a)};
}

KLITERAL *builtin(const char *op, char *a, char *b, char *c) {
    KLITERAL *l = new KLITERAL{false, KATOM(op, false)};
    // Unused operands are passed as null and skipped, so a comparison gives two operands and an
    // arithmetic builtin three. Each buffer is freed right after it is added, so the atom must
    // hold its own copy of the text.
    for (char *p : {a, b, c})
        if (p) {
            l->literalAtom.push_back_param(p);
            delete[] p;
        }
    return l;
}

// ---------------------------------------------------------------- declarations

void processDecl(KATOM *atomIn, KLITERALS *requiresIn, std::string *costs, KLITERALS *whereIn) {
    std::unique_ptr<KATOM> atom(atomIn);
    std::unique_ptr<KLITERALS> requiresPart(requiresIn), where(whereIn);
    std::unique_ptr<std::string> cost(costs);
    if (languageC() && cost) planError("Costs not allowed inPlanning Language C");
    if (cost && declType == 1) planError("Costs not allowed for fluents");
    if (atom->params)
        for (const std::string &p : *atom->params)
            if (!startsUpper(p)) planError("Only variables allowed in action/fluent declaration");
    // Both tables are checked before the name is added, so a name can stand for only one fluent or
    // action, whatever its arity.
    if (isFluent(atom->predicateName) || isAction(atom->predicateName)) planError("Action/Fluent name already in use");
    // The predicate is registered with one argument more than declared: move(B,L) goes in with
    // arity 3. maxActionArity counts the declared parameters only.
    unsigned params = unsigned(atom->paramCount());
    if (declType == 0) {
        actions.add(atom->predicateName, params + 1, PREDICATE_NAMES::PT_IDB);
        maxActionArity = std::max(maxActionArity, int(params));
    } else {
        fluents.add(atom->predicateName, params + 1, PREDICATE_NAMES::PT_IDB);
    }
    KRULE d;
    d.headAtom = *atom;
    // In a declaration, ifPart holds the requires list and afterPart the where list; the printer
    // relies on this.
    if (present(requiresPart)) d.ifPart = *requiresPart;
    if (present(where)) d.afterPart = *where;
    d.totalOrExecutable = true;
    d.isDeclaration = true;
    if (cost) d.costText = *cost;
    declarations.push_back(std::move(d));
    // In language C a declaration also yields a rule, marked initial for a fluent but not for an
    // action. Passing true as the last argument keeps an action head from being reported as not
    // causable.
    if (languageC() && !cost) {
        init = declType == 1;
        processRule(atom.get(), present(requiresPart), nullptr, true);
    }
}

// ---------------------------------------------------------------- statements

void processRule(const KATOM *head, const KLITERALS *ifPart, const KLITERALS *afterPart, bool totalOrExecutable) {
    // A null head means false, so the rule is a constraint. Callers turn empty lists into null
    // with `present`, which is how a statement without any content is caught here. The arguments
    // are copied and remain the caller's.
    if (!head && !ifPart && !afterPart) planError("Empty rules not allowed");
    if (init && afterPart) planError("No dynamic rules allowed in initial section");
    if (head && !totalOrExecutable && !isFluent(head->predicateName)) planError("Only fluents can be caused");
    KRULE r;
    if (head) r.headAtom = *head;
    if (ifPart) r.ifPart = *ifPart;
    if (afterPart) r.afterPart = *afterPart;
    r.initial = init;
    r.totalOrExecutable = totalOrExecutable;
    krules.push_back(std::move(r));
}

namespace {
// Takes over the two raw lists of a KCONDITIONS, so it may be built only once from each. B() gives
// the if part and A() the after part, both null when absent or empty.
struct Conditions {
    std::unique_ptr<KLITERALS> ifPart, afterPart;
    explicit Conditions(const KCONDITIONS &c) : ifPart(c.ifPart), afterPart(c.afterPart) {}
    const KLITERALS *B() const { return present(ifPart); }
    const KLITERALS *A() const { return present(afterPart); }
};
}  // namespace

void stmtCaused(KATOM *head, KCONDITIONS c) {
    std::unique_ptr<KATOM> h(head);
    Conditions k(c);
    processRule(h.get(), k.B(), k.A(), false);
}

void stmtFact(KATOM *atom) {
    std::unique_ptr<KATOM> a(atom);
    processRule(a.get(), nullptr, nullptr, false);
}

void stmtNonexecutable(KLITERALS *literals, KCONDITIONS c) {
    std::unique_ptr<KLITERALS> l(literals);
    Conditions k(c);
    if (k.A()) planError("No after part allowed in nonexecutable statements");
    // "nonexecutable a if b" is stored as "caused false after b, a": the condition moves to the
    // after part, next to the actions it restricts.
    KLITERALS after;
    if (k.B()) after = *k.B();
    for (const KLITERAL &x : *l) {
        if (x.naf)
            planError("Negation as failure not allowed for A in rule: nonexecutable A if B");
        else if (!isAction(x.literalAtom.predicateName))
            planError("Only actions allowed for A in rule: nonexecutable A if B");
        after.push_back(x);
    }
    processRule(nullptr, nullptr, &after, false);
}

void stmtForbidden(KLITERALS *literals, KLITERALS *afterIn) {
    std::unique_ptr<KLITERALS> l(literals), after(afterIn);
    // The literals become the if part of a rule without a head, so "forbidden f after g" is stored
    // as "caused false if f after g".
    processRule(nullptr, present(l), present(after), false);
}

void stmtExecutable(KATOM *head, KCONDITIONS c) {
    std::unique_ptr<KATOM> h(head);
    Conditions k(c);
    if (languageC())
        planError("Executable not allowed in Frontend -FPc");
    else if (!isAction(h->predicateName))
        planError("Only actions allowed for A in rule: executable A if B");
    if (k.A()) planError("No after part allowed in executable statements");
    // The rule must not be marked initial even when the statement stands in the initial section,
    // so `init` is cleared for this one call and then put back.
    bool saved = init;
    init = false;
    processRule(h.get(), k.B(), nullptr, true);
    init = saved;
}

void stmtInertial(KLITERALS *literals, KCONDITIONS c) {
    std::unique_ptr<KLITERALS> l(literals);
    Conditions k(c);
    if (languageC() && (k.B() || k.A())) planError("inertial ... if... after ... not allowed in Frontend -FPc");
    // All literals are checked before the first rule is stored.
    for (const KLITERAL &x : *l)
        if (x.naf) planError("Negation as failure not allowed for A in rule: inertial A if B after C");
    for (const KLITERAL &x : *l) {
        // "inertial f" becomes "caused f if not -f after f", so f persists unless its opposite
        // holds. Language C has no negation as failure and gets "caused f if f after f".
        // Conditions of the statement come before the added literal in both parts.
        KLITERALS ifPart = followedBy(k.B(), languageC() ? x : notComplement(x));
        KLITERALS afterPart = followedBy(k.A(), x);
        processRule(&x.literalAtom, &ifPart, &afterPart, false);
    }
}

void stmtTotal(KATOM *head, KCONDITIONS c) {
    std::unique_ptr<KATOM> h(head);
    Conditions k(c);
    if (h->trueNegated) planError("True negation not allowed for A in rule: total A if B after C");
    if (languageC())
        planError("Total not allowed in Frontend -FPc");
    else if (!isFluent(h->predicateName))
        planError("Only fluents allowed for A in rule: total A if B");
    // The same flag marks executable rules; what makes this one total is that its head is a
    // fluent.
    processRule(h.get(), k.B(), k.A(), true);
}

void stmtDefault(KLITERALS *literals) {
    std::unique_ptr<KLITERALS> l(literals);
    for (const KLITERAL &x : *l)
        if (x.naf) planError("Negation as failure not allowed for A in rule: default A");
    for (const KLITERAL &x : *l) {
        // "default f" becomes "caused f if not -f", or "caused f if f" in language C. With no
        // after part, the rule is also accepted in the initial section.
        KLITERALS ifPart{languageC() ? x : notComplement(x)};
        processRule(&x.literalAtom, &ifPart, nullptr, false);
    }
}

void stmtNoConcurrency() {
    // Two zeros mean that no limit was set. A limit already present takes precedence over the
    // statement.
    if (minActions == 0 && maxActions == 0) maxActions = 1;
}

void stmtSecurePlan() {
    if (languageC()) planError("Secure Planning not allowed in Frontend -FPc");
    // Optimistic planning, if already selected, overrides the statement.
    if (!(FPlan & PLAN_OPTIMISTIC)) FPlan |= PLAN_SECURE;
}

// ---------------------------------------------------------------- goal

void processGoal(KLITERALS *literals, int length) {
    std::unique_ptr<KLITERALS> l(literals);
    if (Goal) {
        // A maxPlanLength of 0 or more overrides both parsed lengths. If it is -1, a goal of
        // length 5 replacing one of length 3 is reported as (5) and (3); if it is 10, both show
        // 10.
        int shownNew = maxPlanLength >= 0 ? maxPlanLength : (length >= 0 ? length : 0);
        int shownOld = maxPlanLength >= 0 ? maxPlanLength : std::max(maxPlanLengthParsed, 0);
        // Flushed so that earlier standard output appears before the warning when both streams go
        // to the same place.
        std::cout.flush();
        std::cerr << "Warning: goal: " << *l << "? (" << shownNew << (length >= 0 ? ") replaces goal: " : ") replaces goal:")
                  << *Goal << "? (" << shownOld << ")" << std::endl;
    }
    // The length belongs to its goal: a new goal without one resets it to -1 rather than
    // inheriting the old value.
    if (length >= 0) {
        if (maxPlanLength < 0) maxPlanLengthParsed = length;
    } else {
        maxPlanLengthParsed = -1;
    }
    // An empty goal is stored as absent, so a later goal replaces it without a warning. The move
    // has to come last, as the warning above still prints the list.
    if (l->empty())
        Goal.reset();
    else
        Goal = std::move(*l);
}
