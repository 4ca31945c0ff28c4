// Translation of the planning problem into rules over time steps.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/depgraph.h"
#include "core/exit.h"
#include "core/options.h"
#include "core/program.h"
#include "frontends/plan/plan.h"
#include "parser/construct.h"
#include "parser/parser_state.h"
#include "parser/safety.h"

namespace {

// Turns the parsed planning problem into ordinary rules, mostly by writing rule text and feeding
// it back to the rule parser. PlanCallbackAfterParsing drives this once all input is read: it
// checks the background knowledge, translates costs and statements, limits the actions per step,
// and then adds the time facts and the goal. In the generated text T$ is the time of a step's
// first state and T$1 that of the next one. Errors in the input end the program through planFatal.
const char *const EXEC_PREFIX = "$exec_";
const char *const COSTS_PREFIX = "$costs_";

bool optimistic() { return (FPlan & PLAN_OPTIMISTIC) != 0; }
bool startsWith(const std::string &s, const char *p) { return s.compare(0, std::strlen(p), p) == 0; }

[[noreturn]] void planFatal(const std::string &message) {
    std::cout.flush();
    std::cerr << message << std::endl;
    SafeExit(1);
}

// Reads generated text; false when the rule parser rejected any of it.
bool readBack(const std::string &text) {
    std::stringstream s(text);
    return parseStringStream(s);
}

std::vector<std::string> sortedNames(const PREDICATE_NAMES &table) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < table.size(); ++i) names.push_back(table.getName(i));
    std::sort(names.begin(), names.end());
    return names;
}

// Looks for both p and -p, so a planning name cannot reuse a background predicate in either sign.
// It must be asked before generated rules are read back, since those bring in the planning names
// as predicates too.
bool inBackground(const std::string &name) {
    std::string neg = name[0] == '-' ? name : "-" + name;
    return ATOM::Predicates.find(name).second || ATOM::Predicates.find(neg).second;
}

void backgroundChecks() {
    if (!WConstraints.empty()) planFatal("Background knowledge must not contain weak constraints.");
    auto hasAggregate = [](const CONJUNCTION *body) {
        if (body)
            for (const LITERAL &l : *body)
                if (l.atom.isAggregate()) return true;
        return false;
    };
    for (const RULE &r : IDB)
        if (hasAggregate(r.body)) planFatal("Background knowledge must not contain aggregates.");
    for (const CONSTRAINT &c : Constraints)
        if (hasAggregate(&c.getBody())) planFatal("Background knowledge must not contain aggregates.");
    std::vector<CONSTRAINT> none;
    NONGROUND_DEPGRAPH graph(IDB, none, DG_PREDICATES | DG_NEGATION_DISJUNCTION);
    for (unsigned k = 0; k < graph.numberOfComponents(); ++k)
        if (graph.hasNegativeEdge(k) || graph.isDisjunctive(k)) {
            std::cout.flush();
            std::cerr << "Warning: Background knowledge is either unstratified or includes disjunction." << std::endl;
            break;
        }
    for (const std::string &f : sortedNames(fluents))
        if (inBackground(f)) planFatal("Predicate names used in the background knowledge can not be used as fluent names.");
    for (const std::string &a : sortedNames(actions))
        if (inBackground(a)) planFatal("Predicate names used in the background knowledge can not be used as action names.");
}

// Whether the executability of some action depends on itself through
// positive action literals of if parts.
bool executabilityCyclic() {
    // Arcs run from an action in an if part to the action it helps to enable: 'a if b' and 'b if
    // a' give b->a and a->b, a cycle. Default-negated literals and non-actions add no arc.
    unsigned n = actions.size();
    std::vector<std::vector<unsigned>> arcs(n);
    for (const KRULE &r : krules) {
        if (!r.headAtom || !r.ifPart) continue;
        auto [a, isAct] = actions.find(r.headAtom->predicateName);
        if (!isAct) continue;
        for (const KLITERAL &l : *r.ifPart) {
            if (l.naf) continue;
            auto [b, bAct] = actions.find(l.literalAtom.predicateName);
            if (bAct) arcs[b].push_back(a);
        }
    }
    // Iterative depth-first search: a back arc closes a cycle.
    enum Colour : uint8_t { WHITE, GREY, BLACK };
    std::vector<uint8_t> colour(n, WHITE);
    std::vector<std::pair<unsigned, size_t>> stack;
    for (unsigned root = 0; root < n; ++root) {
        if (colour[root] != WHITE) continue;
        stack.push_back({root, 0});
        colour[root] = GREY;
        while (!stack.empty()) {
            // Both names refer into the stack, which push_back may move, so w is read and next
            // advanced before the push.
            auto &[v, next] = stack.back();
            if (next == arcs[v].size()) {
                colour[v] = BLACK;
                stack.pop_back();
                continue;
            }
            unsigned w = arcs[v][next++];
            // Grey nodes lie on the current path, so reaching one closes a cycle; an action that
            // needs itself is caught the same way.
            if (colour[w] == GREY) return true;
            if (colour[w] == WHITE) {
                colour[w] = GREY;
                stack.push_back({w, 0});
            }
        }
    }
    return false;
}

std::string joinParams(const KATOM &a) {
    std::string s;
    if (a.params)
        for (size_t i = 0; i < a.params->size(); ++i) s += (i ? "," : "") + (*a.params)[i];
    return s;
}

void translateCosts() {
    for (const KRULE &d : declarations) {
        if (!d.costText) continue;
        const std::string &text = *d.costText;
        size_t colon = text.find(':');
        std::string W = text.substr(0, colon), V = text.substr(colon + 1);
        KATOM a = *d.headAtom;
        a.push_back_param("T$");
        // For move(X,Y) with cost text "C:1" this gives $costs_move(X,Y,T$,C), or
        // $costs_move(X,Y,T$,1,C) when levels are used. printStateOrActions relies on this order:
        // arguments, time, level, cost.
        std::string costAtom = COSTS_PREFIX + a.predicateName + "(" + joinParams(a) + "," +
                               (costLevelsUsed ? V + "," + W : W) + ")";
        // A variable cost or level gets a guard such as '0 < C', so values of 0 or less never
        // reach the weak constraint.
        std::string weak = ":~ " + costAtom + (startsUpper(W) ? ", 0 < " + W : "") +
                           (startsUpper(V) ? ", 0 < " + V : "") + ". [" + text + "]";
        // T$1 in the cost text or the where part has to be bound, which the $nexttime literal
        // does.
        bool nextTime = text.find("T$1") != std::string::npos;
        if (d.afterPart)
            for (const KLITERAL &l : *d.afterPart)
                if (l.literalAtom.params)
                    for (const std::string &p : *l.literalAtom.params) nextTime |= p == "T$1";
        std::ostringstream rule;
        rule << costAtom << " :- " << a;
        if (d.ifPart) rule << ", " << *d.ifPart;
        if (d.afterPart) rule << ", " << *d.afterPart;
        if (nextTime) rule << ", $nexttime(T$,T$1)";
        rule << '.';
        if (!readBack(weak) || !readBack(rule.str())) {
            std::ostringstream m;
            m << "Error while translating declaration:\n   " << d;
            planFatal(m.str());
        }
    }
}

// Actions that need each other could never be founded, as each would wait for the other. So 'a if
// B' is split: '$exec_a if B', an unconditional 'a v -a', and a headless rule with the after part
// 'a, not $exec_a'. Any a can then be chosen, and choosing it without its condition makes the plan
// fail. This is applied to each action rule with an if part, in a cycle or not.
void cyclicExecutability() {
    std::vector<KRULE> collected;
    for (KRULE &r : krules) {
        if (!r.headAtom || !r.ifPart || !isAction(r.headAtom->predicateName)) continue;
        const KATOM &a = *r.headAtom;
        KRULE unconditional;
        unconditional.headAtom = a;
        unconditional.totalOrExecutable = true;
        collected.push_back(unconditional);
        KATOM exec = a;
        exec.predicateName = EXEC_PREFIX + a.predicateName;
        KRULE abandon;
        abandon.afterPart = KLITERALS{{false, a}, {true, exec}};
        collected.push_back(abandon);
        r.headAtom = exec;
        r.totalOrExecutable = false;
    }
    // Appended after the loop, because growing krules inside it would invalidate the iteration.
    for (KRULE &r : collected) krules.push_back(std::move(r));
}

std::string var(int n) { return "X" + std::to_string(n); }

// Projects the actions onto one predicate of fixed width so that a single #count covers them. With
// maxActionArity 3, move of arity 3 (two arguments and the time) gives
// '$proj_action(move,X1,X2,0,T) :- move(X1,X2,T).'; the 0 pads the missing argument. The name is a
// term of its own, so different actions with equal arguments count separately.
void constrainNumberOfActions() {
    std::string text;
    for (unsigned i = 0; i < actions.size(); ++i) {
        std::string a = actions.getName(i);
        int k = int(actions.getArity(i)) - 1;
        std::string head = "$proj_action(" + a + ",", body = a + "(";
        for (int j = 1; j <= k; ++j) {
            head += var(j) + ",";
            body += var(j) + ",";
        }
        for (int j = k + 1; j <= maxActionArity; ++j) head += "0,";
        text += head + "T) :- " + body + "T).\n";
    }
    std::string vars;
    for (int j = 1; j <= maxActionArity; ++j) vars += "," + var(j);
    text += ":-$actiontime(T), not " + std::to_string(minActions) + " <= #count{A" + vars + ":$proj_action(A" + vars +
            ",T)}" + (maxActions != 0 ? "<= " + std::to_string(maxActions) : "") + ".";
    if (!readBack(text)) InternalError("constrainNumberOfActions");
}

void actionCounts() {
    // A bound of 0 means that none is set. At most one action per step is expressed by pairwise
    // constraints instead of a count.
    if (minActions == 0 && maxActions == 0) return;
    if (minActions == 0 && maxActions == 1) {
        processNoConc();
        return;
    }
    if (minActions != 0 && maxActions != 0 && maxActions < minActions)
        planFatal("-planminactions: Minimum number of actions must be less than or equal to maximum number of actions per time.");
    constrainNumberOfActions();
}

int planLength() {
    int L;
    // A length from the planning input wins over the one already in maxPlanLength, and a negative
    // value means not given. The result is written back because the callbacks after grounding read
    // maxPlanLength.
    if (maxPlanLengthParsed >= 0)
        L = maxPlanLengthParsed;
    else if (maxPlanLength >= 0)
        L = maxPlanLength;
    else {
        L = 0;
        std::cout.flush();
        std::cerr << "Warning: No plan length given. Plan length defaults to zero." << std::endl;
    }
    maxPlanLength = L;
    MaxIntegerSeen = std::max(MaxIntegerSeen, L);
    if (MaxInteger >= 0 && MaxInteger < L) {
        std::cout.flush();
        std::cerr << "Warning: #maxint is smaller than plan length." << std::endl;
    }
    return L;
}

// For L = 2 this adds $time 0, 1, 2, $actiontime 0, 1 and $nexttime (0,1), (1,2): no action starts
// in the last state. For L = 0 only $time(0) remains.
void timeFacts(int L) {
    for (int j = 0; j <= L; ++j) {
        std::vector<TERM> t{TERM::integer(j)};
        EDB.add(ATOM("$time", &t, PREDICATE_NAMES::PT_EDB));
        if (j == L) break;
        EDB.add(ATOM("$actiontime", &t, PREDICATE_NAMES::PT_EDB));
        std::vector<TERM> next{TERM::integer(j), TERM::integer(j + 1)};
        EDB.add(ATOM("$nexttime", &next, PREDICATE_NAMES::PT_EDB));
    }
}

char *newText(const std::string &s) {
    char *c = new char[s.size() + 1];
    std::memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

// Digits become an integer, a capital starts a named variable shared within the goal, and each '_'
// takes a fresh number, so two of them need not be equal. The rest are constants. p must not be
// empty.
TERM goalTerm(const std::string &p) {
    if (p[0] >= '0' && p[0] <= '9') return TERM::integer(std::stoi(p));
    if (p == "_") return TERM::variable(LocalVariables.next++);
    if (startsUpper(p)) return TERM::variable(LocalVariables.record(p));
    return TERM(p.c_str());
}

// The goal on(a,b) with length 3 becomes '$goal :- on(a,b,3)' plus ':- not $goal'. checkPlan
// recognises the goal constraint by its first atom, so that form must stay.
void goalRules(int L) {
    if (!Goal) planFatal("No goal query has been specified.");
    for (const KLITERAL &l : *Goal)
        if (!isFluent(l.literalAtom.predicateName)) planFatal("Only fluent literals allowed in planning goal queries.");
    CONJUNCTION body;
    for (const KLITERAL &l : *Goal) {
        auto *args = new std::vector<TERM>;
        if (l.literalAtom.params)
            for (const std::string &p : *l.literalAtom.params) args->push_back(goalTerm(p));
        args->push_back(TERM::integer(L));
        char *name = newText(l.literalAtom.predicateName);
        ATOM *a = l.literalAtom.trueNegated ? newNegativeATOM(name, args) : newAtom(name, args);
        body.add(LITERAL(std::move(*a), l.naf));
        delete a;
    }
    if (!isSafe(body)) {
        std::ostringstream m;
        m << "Goal query is not safe:\n   " << *Goal << "? (" << L << ")";
        resetStatement();
        planFatal(m.str());
    }
    ATOM goal("$goal", nullptr, PREDICATE_NAMES::PT_IDB);
    CONJUNCTION notGoal;
    notGoal.add(LITERAL(goal, true));
    Constraints.emplace_back(std::move(notGoal), false);
    DISJUNCTION head;
    head.add(goal);
    IDB.emplace_back(&head, &body);
    resetStatement();
}

}  // namespace

// ---------------------------------------------------------------- rules

void KRULE::save() {
    std::vector<KATOM> collected;
    if (headAtom) collected.push_back(*headAtom);
    // Default-negated literals do not bind their variables, so the requires literals must. In C,
    // text() turns positive if literals of a rule with a head into default-negated ones, so these
    // are collected too.
    if (ifPart)
        for (const KLITERAL &l : *ifPart)
            if (isFluent(l.literalAtom.predicateName) && (l.naf || (languageC() && headAtom)))
                collected.push_back(l.literalAtom);
    if (afterPart)
        for (const KLITERAL &l : *afterPart) {
            const std::string &n = l.literalAtom.predicateName;
            if ((isAction(n) || isFluent(n)) && l.naf) collected.push_back(l.literalAtom);
        }
    for (const KATOM &A : collected) {
        std::string name = A.predicateName;
        if (startsWith(name, EXEC_PREFIX)) name = name.substr(std::strlen(EXEC_PREFIX));
        auto D = std::find_if(declarations.begin(), declarations.end(),
                              [&](const KRULE &d) { return d.headAtom->predicateName == name; });
        if (D == declarations.end() || !D->ifPart) continue;
        const KPARAMS none;
        const KPARAMS &dParams = D->headAtom->params ? *D->headAtom->params : none;
        const KPARAMS &aParams = A.params ? *A.params : none;
        // With 'on(B,L) requires block(B), size(L,S)' declared, the atom on(X,table) adds block(X)
        // and size(table,S_onXtable). Declared parameters are replaced by the atom's own; the
        // suffix keeps other variables of the declaration apart from those of the rule.
        std::string suffix = "_" + A.predicateName;
        for (const std::string &p : aParams) suffix += p;
        for (const KLITERAL &R : *D->ifPart) {
            KLITERAL c = R;
            if (c.literalAtom.params)
                for (std::string &p : *c.literalAtom.params) {
                    size_t shared = std::min(dParams.size(), aParams.size()), i = 0;
                    while (i < shared && dParams[i] != p) ++i;
                    if (i < shared)
                        p = aParams[i];
                    else if (startsUpper(p))
                        p += suffix;
                }
            if (!ifPart) ifPart.emplace();
            ifPart->push_back(std::move(c));
        }
    }
}

std::string KRULE::text() const {
    // The head and the if part speak of time T$1, the after part of T$, one step earlier: 'on(X)
    // after put(X)' becomes 'on(X,T$1) :- put(X,T$), $nexttime(T$,T$1).' An initial rule has 0 in
    // place of T$1.
    const std::string t = initial ? "0" : "T$1";
    bool actionRule =
        headAtom && (isAction(headAtom->predicateName) || startsWith(headAtom->predicateName, EXEC_PREFIX));
    std::ostringstream out;
    if (headAtom) {
        KATOM h = *headAtom;
        h.push_back_param(t);
        out << h;
        if (totalOrExecutable) out << " v -" << h;
    } else if (!ifPart && !optimistic()) {
        // With neither head nor if part the rule derives $abs instead of being a constraint, so
        // checkPlan can see the failure as a counterexample. Optimistic planning keeps the plain
        // constraint.
        out << "$abs";
    }
    out << " :- ";
    if (ifPart) {
        KLITERALS l = *ifPart;
        for (KLITERAL &x : l) {
            const std::string &n = x.literalAtom.predicateName;
            if (!isFluent(n) && !isAction(n)) continue;
            // In C an if literal only has to be consistent with the state: f becomes 'not -f', and
            // 'not f' becomes '-f'. The copy is changed, so the stored rule stays as written for
            // error messages.
            if (languageC() && headAtom) {
                x.naf = !x.naf;
                x.literalAtom.trueNegated = !x.literalAtom.trueNegated;
            }
            x.literalAtom.push_back_param(t);
        }
        out << l;
    }
    if (ifPart && afterPart) out << ", ";
    if (afterPart) {
        KLITERALS l = *afterPart;
        for (KLITERAL &x : l) {
            const std::string &n = x.literalAtom.predicateName;
            if (isAction(n) || isFluent(n) || startsWith(n, EXEC_PREFIX)) x.literalAtom.push_back_param("T$");
        }
        out << l;
    }
    if (ifPart || afterPart) out << ", ";
    // The last literal binds the time variable even when nothing else does: a fluent f without
    // conditions becomes 'f(T$1) :- $time(T$1).' Action heads use $actiontime, which leaves out
    // the final state.
    if (afterPart)
        out << "$nexttime(T$," << t << ")";
    else if (actionRule)
        out << "$actiontime(" << t << ")";
    else if (headAtom || ifPart)
        out << "$time(" << t << ")";
    out << '.';
    return out.str();
}

void KRULE::translate() {
    bool actionRule =
        headAtom && (isAction(headAtom->predicateName) || startsWith(headAtom->predicateName, EXEC_PREFIX));
    // Only rules for actions may test other actions of the same step here; for other rules an
    // action belongs in the after part.
    if (ifPart && !actionRule)
        for (const KLITERAL &x : *ifPart)
            if (isAction(x.literalAtom.predicateName))
                planFatal("Actions must not be used in the if-part of causation rules.");
    if (!readBack(text())) {
        std::ostringstream m;
        m << "Error while translating rule:\n   " << *this;
        planFatal(m.str());
    }
}

// Forbids two different action atoms at one time. For a of arity 3, A1 is a(X4,X2,T) and A2 is
// a(X3,X1,T), with one constraint for X4 != X3 and one for X2 != X1, so a difference in either
// argument is enough. Another action b of arity 2 uses X5, above the variables of A1, and pairs i
// < j cover each two actions once.
void processNoConc() {
    for (unsigned i = 0; i < actions.size(); ++i) {
        std::string a = actions.getName(i);
        int n = int(actions.getArity(i));
        std::string A1 = a + "(", A2 = a + "(";
        for (int k = 2 * n - 2; k >= 2; k -= 2) A1 += var(k) + ",";
        for (int k = 2 * n - 3; k >= 1; k -= 2) A2 += var(k) + ",";
        A1 += "T)";
        A2 += "T)";
        std::string text;
        for (int k = 2 * n - 2; k >= 2; k -= 2)
            text += ":- " + A1 + ", " + A2 + ", " + var(k) + "!= " + var(k - 1) + ".\n";
        for (unsigned j = i + 1; j < actions.size(); ++j) {
            int m = int(actions.getArity(j));
            std::string b = std::string(actions.getName(j)) + "(";
            for (int k = 2 * n - 3 + m; k >= 2 * n - 1; --k) b += var(k) + ", ";
            text += ":- " + A1 + ", " + b + "T).\n";
        }
        if (!text.empty() && !readBack(text)) InternalError("processNoConc");
    }
}

void PlanCallbackAfterParsing() {
    // Has to come first: the later steps read rules into the same tables that it inspects as
    // background knowledge.
    backgroundChecks();
    execCyclic = executabilityCyclic();
    translateCosts();
    if (execCyclic) cyclicExecutability();
    for (size_t i = 0; i < krules.size(); ++i) {
        // save must precede translate, which writes out the if part with the added requires
        // literals.
        krules[i].save();
        krules[i].translate();
    }
    actionCounts();
    int L = planLength();
    timeFacts(L);
    goalRules(L);
    // Interned even if no rule mentions it, because PlanCallbackAfterGrounding treats a missing
    // $abs as an internal error.
    GATOM::intern(ATOM("$abs", nullptr, PREDICATE_NAMES::PT_UNDEF));
    // The security check looks "$goal" up after the table is frozen.
    GATOM::intern(ATOM("$goal", nullptr, PREDICATE_NAMES::PT_UNDEF));
}
