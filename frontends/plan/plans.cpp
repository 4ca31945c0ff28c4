// Plans: their output, the security check with its plan cache, and the
// questions of interactive planning.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/aggregate.h"
#include "core/arena.h"
#include "core/cost.h"
#include "core/depgraph.h"
#include "core/exit.h"
#include "core/options.h"
#include "core/program.h"
#include "frontends/plan/plan.h"
#include "generate/generate.h"
#include "grounding/ground_program.h"

// Classifies the ground atoms, tests whether a plan reaches the goal whatever the outcome, and
// prints models as plans. PlanCallbackAfterGrounding must run first: it fills atomKind, absAtom
// and goalAtom, which the other functions read. PlanCallbackCheck accepts or rejects a model
// through isPlanSecure, which solves a check program and caches the verdict; PlanCallback prints a
// model and says whether the search goes on. A plan is identified by its true action atoms alone,
// so models that differ only in their states share one verdict.
int planCheckCounter = 0;
int planCacheHit = 0;

namespace {

enum CHECK_METHOD { NO_METHOD = -1 };
const char *const COSTS_PREFIX = "$costs_";
constexpr size_t ANSWER_LENGTH = 99;

bool secureMode() { return (FPlan & PLAN_SECURE) != 0; }

// Per ground atom: what kind of planning atom it is.
enum ATOM_KIND : uint8_t { OTHER_ATOM, FLUENT_ATOM, ACTION_ATOM, COST_ATOM };
std::vector<uint8_t> &atomKind = *new std::vector<uint8_t>;
unsigned absAtom = 0, goalAtom = 0;

bool isFluentAtom(unsigned a) { return a < atomKind.size() && atomKind[a] == FLUENT_ATOM; }
bool isActionAtom(unsigned a) { return a < atomKind.size() && atomKind[a] == ACTION_ATOM; }

int timeOf(const ATOM &a) { return a.getArity() ? a.getParam(a.getArity() - 1).getInt() : 0; }
int timeOf(unsigned a) { return timeOf(GATOM(a).getAtom()); }

// A plan: the sorted indices of its true action atoms.
typedef std::vector<unsigned> PLAN_KEY;

// Atoms are visited in index order, so equal sets of actions give equal keys. Without a model the
// key is empty, as for a plan without actions.
PLAN_KEY planKey(const GINTERPRET *model) {
    PLAN_KEY key;
    if (!model) return key;
    for (unsigned a = 0; a < atomKind.size() && a < model->size(); ++a)
        if (atomKind[a] == ACTION_ATOM && model->isTrue(a)) key.push_back(a);
    return key;
}

// Verdicts per check method, evicted first in first out.
struct PLAN_CACHE {
    std::map<PLAN_KEY, bool> verdicts;
    std::deque<PLAN_KEY> order;  // newest at the front
};
PLAN_CACHE collectedPlans[2];
std::set<PLAN_KEY> &collectedPrintedPlans = *new std::set<PLAN_KEY>;

// Causation rules and their mutual exclusions per time step, for the
// stratification test of secure and interactive planning.
std::vector<std::vector<const GRULE *>> &causationRules = *new std::vector<std::vector<const GRULE *>>;
// mutexLists[s][i] holds the rules j > i of causationRules[s] that cannot apply together with rule
// i, so both tables must grow in step. The rules are pointers into GroundIDB and stay valid only
// while that vector is not reallocated.
std::vector<std::vector<std::vector<unsigned>>> &mutexLists = *new std::vector<std::vector<std::vector<unsigned>>>;

// A negative edge inside a component closes a cycle through negation; negative edges between
// components do not matter.
bool hasInternalNegation(const std::vector<GRULE> &rules) {
    std::vector<GCONSTRAINT> none;
    GROUND_DEPGRAPH graph(rules, none, DG_NEGATION_DISJUNCTION);
    for (unsigned k = 0; k < graph.numberOfComponents(); ++k)
        if (graph.hasNegativeEdge(k)) return true;
    return false;
}

bool stratified(const std::vector<const GRULE *> &chosen) {
    std::vector<GRULE> rules;
    rules.reserve(chosen.size());
    SCRATCH_ARENA scratch;
    RuleScratchScope scope(scratch);
    for (const GRULE *r : chosen) rules.push_back(*r);
    return !hasInternalNegation(rules);
}

// True for an atom and its strong negation with equal arguments, time included: on(a,1) and
// -on(a,1), but not on(a,1) and -on(a,2). The '-' is skipped before the names are compared.
bool complementary(const ATOM &x, const ATOM &y) {
    const char *a = x.getName(), *b = y.getName();
    bool na = a[0] == '-', nb = b[0] == '-';
    if (na == nb) return false;
    if (std::strcmp(a + na, b + nb) != 0) return false;
    return compare(x.args(), x.getArity(), y.args(), y.getArity()) == 0;
}

// Two rules exclude each other when their bodies disagree on a fluent at time s, the state before
// the step: one needs an atom that the other negates by default, or they need an atom and its
// strong negation. Only pairs i < j are stored because selections are built upwards. A pair with
// several clashes is stored repeatedly, which the set of excluded rules absorbs.
void buildMutexLists(unsigned s) {
    const std::vector<const GRULE *> &rules = causationRules[s];
    for (unsigned i = 0; i < rules.size(); ++i)
        for (unsigned j = i + 1; j < rules.size(); ++j)
            for (const GLITERAL &x : rules[i]->body()) {
                unsigned xa = x.atom.getIndex();
                if (!isFluentAtom(xa) || timeOf(xa) != int(s)) continue;
                bool mutex = false;
                if (x.negative) {
                    for (const GLITERAL &y : rules[j]->posBody()) mutex |= y.atom.getIndex() == xa;
                } else {
                    for (const GLITERAL &y : rules[j]->negBody()) mutex |= y.atom.getIndex() == xa;
                    for (const GLITERAL &y : rules[j]->posBody())
                        mutex |= complementary(x.atom.getAtom(), y.atom.getAtom());
                }
                if (mutex) mutexLists[s][i].push_back(j);
            }
}

}  // namespace

namespace {

typedef std::vector<const GRULE *> RULE_LIST;
typedef std::vector<std::vector<unsigned>> MUTEX_LISTS;

// Every selection of pairwise compatible rules made from rule k on, added to
// `chosen`, is stratified.
bool selectionsStratified(const RULE_LIST &rules, const MUTEX_LISTS &mutex, unsigned k, RULE_LIST chosen,
                          std::set<unsigned> excluded) {
    // A rule without partners is always taken, since leaving it out could only remove edges. One
    // with partners branches: first the selections without it, then those with it and without its
    // partners. With three rules where 0 excludes 1, this tests {1,2} and then {0,2}.
    for (; k < rules.size(); ++k) {
        if (excluded.count(k)) continue;
        const std::vector<unsigned> &partners = mutex[k];
        if (!partners.empty()) {
            // Both collections are copied, so this branch leaves them as they were for the branch
            // that takes rule k.
            if (!selectionsStratified(rules, mutex, k + 1, chosen, excluded)) return false;
            excluded.insert(partners.begin(), partners.end());
        }
        chosen.push_back(rules[k]);
    }
    return stratified(chosen);
}

}  // namespace

// Every selection of pairwise compatible causation rules of time s+1 made
// from rule k on is stratified.
bool muxStrat(unsigned k, unsigned s, std::vector<const GRULE *> chosen, std::set<unsigned> excluded) {
    return selectionsStratified(causationRules[s], mutexLists[s], k, std::move(chosen), std::move(excluded));
}

namespace {

// The same question, split up: a negative cycle of a selection lies inside
// one component of the graph of all rules of the step that has an internal
// negative edge, and is made of edges of the rules that have an edge inside
// that component. When no rule has edges inside two such components and no
// mutual exclusion links two of them, the selections of each component are
// tested on their own; rules with no edge inside any of them never matter.
bool muxStratified(unsigned s) {
    const RULE_LIST &rules = causationRules[s];
    const MUTEX_LISTS &mutex = mutexLists[s];
    SCRATCH_ARENA scratch;
    std::vector<GRULE> copies;
    {
        RuleScratchScope scope(scratch);
        for (const GRULE *r : rules) copies.push_back(*r);
    }
    std::vector<GCONSTRAINT> none;
    GROUND_DEPGRAPH graph(copies, none, DG_NEGATION_DISJUNCTION);
    // NONE marks a rule with no edge inside a component that has a negative edge, SEVERAL one with
    // edges in more than one; other values are component numbers.
    constexpr int NONE = -1, SEVERAL = -2;
    std::vector<int> group(rules.size(), NONE);
    for (size_t i = 0; i < rules.size(); ++i) {
        auto touch = [&](unsigned a, unsigned b) {
            int c = graph.componentOf(a);
            if (c < 0 || c != graph.componentOf(b) || !graph.hasNegativeEdge(unsigned(c))) return;
            if (group[i] == NONE)
                group[i] = c;
            else if (group[i] != c)
                group[i] = SEVERAL;
        };
        for (const GATOM &h : rules[i]->head()) {
            for (const GLITERAL &l : rules[i]->body()) touch(l.atom.getIndex(), h.getIndex());
            // This also pairs h with itself, so a rule whose head lies in such a component joins
            // its group even when none of its body atoms do.
            for (const GATOM &o : rules[i]->head()) touch(o.getIndex(), h.getIndex());
        }
    }
    bool independent = true;
    for (size_t i = 0; i < rules.size() && independent; ++i) {
        if (group[i] == SEVERAL) independent = false;
        for (unsigned j : mutex[i])
            if (group[i] != NONE && group[j] != NONE && group[i] != group[j]) independent = false;
    }
    // A rule in two groups, or an exclusion between groups, ties components together, so all rules
    // of the step are tested at once. Each rule with partners can double that work.
    if (!independent) return muxStrat(0, s, {}, {});
    std::map<int, std::vector<unsigned>> members;
    for (size_t i = 0; i < rules.size(); ++i)
        if (group[i] >= 0) members[group[i]].push_back(unsigned(i));
    for (const auto &[component, indices] : members) {
        RULE_LIST part;
        MUTEX_LISTS partMutex;
        // Partner lists hold indices into all rules of the step, so they are renumbered to places
        // in part: members 3, 7 and 9 become 0, 1 and 2. The order is kept, so partners still come
        // after their rule.
        std::map<unsigned, unsigned> position;
        for (unsigned i : indices) {
            position[i] = unsigned(part.size());
            part.push_back(rules[i]);
        }
        for (unsigned i : indices) {
            partMutex.emplace_back();
            for (unsigned j : mutex[i])
                if (group[j] == component) partMutex.back().push_back(position[j]);
        }
        if (!selectionsStratified(part, partMutex, 0, {}, {})) return false;
    }
    return true;
}

}  // namespace

void PlanCallbackAfterGrounding() {
    // The kind is the predicate's: decide it once per predicate, not per atom.
    auto kindOfName = [](const char *name) -> uint8_t {
        // The '-' is stripped only for the fluent test, so f and -f are both fluent atoms, while
        // an action name is looked up as written.
        if (isFluent(name[0] == '-' ? name + 1 : name)) return FLUENT_ATOM;
        if (isAction(name)) return ACTION_ATOM;
        if (costsUsed && std::strncmp(name, COSTS_PREFIX, std::strlen(COSTS_PREFIX)) == 0) return COST_ATOM;
        return OTHER_ATOM;
    };
    std::vector<uint8_t> kindOf;
    constexpr uint8_t UNDECIDED = 0xff;
    unsigned n = GATOM::size();
    atomKind.assign(n, OTHER_ATOM);
    for (unsigned a = 0; a < n; ++a) {
        const GATOM g(a);
        unsigned p = g.getPredicate();
        if (p >= kindOf.size()) kindOf.resize(p + 1, UNDECIDED);
        if (kindOf[p] == UNDECIDED) kindOf[p] = kindOfName(g.getName());
        atomKind[a] = kindOf[p];
    }
    // Both were interned by the translation, before the table was frozen.
    auto [abs, absFound] = GATOM::lookup(ATOM("$abs", nullptr, PREDICATE_NAMES::PT_UNDEF));
    auto [goal, goalFound] = GATOM::lookup(ATOM("$goal", nullptr, PREDICATE_NAMES::PT_UNDEF));
    if (!absFound || !goalFound) InternalError("PlanCallbackAfterGrounding");
    absAtom = abs;
    goalAtom = goal;
    // Adds the constraint ':- $abs', so a model in which some rule derived $abs is no plan.
    // checkPlan skips this constraint, because there $abs marks a counterexample.
    GCONJUNCTION abandoned;
    abandoned.add(GLITERAL(GATOM(absAtom), false));
    GroundConstraints.emplace_back(abandoned);

    // Without a cycle through negation in all the rules no selection can have one, so the test is
    // skipped. The two tables then stay empty, and muxStrat must not be called.
    if (!hasInternalNegation(GroundIDB)) return;
    unsigned L = unsigned(maxPlanLength);
    causationRules.assign(L, {});
    mutexLists.assign(L, {});
    if (!(FPlan & PLAN_OPTIMISTIC))
        for (const GRULE &r : GroundIDB) {
            if (!r.hasBody() || r.headSize() == 0) continue;
            // The first head atom places the rule. A head at time 3 puts it in slot 2, whose rules
            // lead from state 2 to state 3; heads at time 0 describe the initial state and are
            // left out.
            unsigned h = r.getHeadAtom(0).getIndex();
            int t = timeOf(h);
            if (!isFluentAtom(h) || t == 0 || t > int(L)) continue;
            causationRules[t - 1].push_back(&r);
            mutexLists[t - 1].emplace_back();
        }
    // s is unsigned, so it is tested before it is decremented; the body sees L-1 down to 0. The
    // first step that fails ends the loop, so the warning appears once.
    for (unsigned s = L; s-- > 0;) {
        buildMutexLists(s);
        if ((FPlan & (PLAN_SECURE | PLAN_INTERACTIVE)) && !muxStratified(s)) {
            std::cout.flush();
            std::cerr << "Warning: The domain is probably not mux-stratified, secure check might not work correctly."
                      << std::endl;
            break;
        }
    }
}

namespace {

// An action literal that the plan contradicts.
bool contradicted(const GLITERAL &l, const GINTERPRET &model) {
    // The two cases differ: must-be-true already contradicts a negative literal, while a positive
    // one is contradicted by false but not by undefined.
    unsigned a = l.atom.getIndex();
    return l.negative ? (model.isTrue(a) || model.isMustBeTrue(a)) : model.isFalse(a);
}

// The ground rules as the security check sees them, sorted once after
// grounding: those that no plan changes are kept in one vector that every
// check program starts with; the others are rebuilt for each plan.
struct CHECK_RULES {
    std::vector<GRULE> program;      // the unchanging rules first
    size_t unchanging = 0;
    std::vector<unsigned> planDependent;  // indices into GroundIDB
    bool sorted = false;
};
CHECK_RULES &checkRules = *new CHECK_RULES;

// A rule depends on the plan when its first head atom or a body atom is an action. Dependent rules
// are kept as indices, so GroundIDB must not change after the first check.
void sortCheckRules() {
    for (unsigned i = 0; i < GroundIDB.size(); ++i) {
        const GRULE &r = GroundIDB[i];
        bool dependent = r.headSize() && isActionAtom(r.getHeadAtom(0).getIndex());
        for (const GLITERAL &l : r.body()) dependent |= isActionAtom(l.atom.getIndex());
        if (dependent)
            checkRules.planDependent.push_back(i);
        else
            checkRules.program.push_back(r);
    }
    checkRules.unchanging = checkRules.program.size();
    checkRules.sorted = true;
}

// Builds a program whose models are counterexamples to the plan, and calls the plan secure when
// the generator finds none. $abs means that the plan failed on the way. The last constraint, ':-
// $goal, not $abs', throws out the models that reach the goal without such a failure, so what is
// left either misses the goal or contains $abs.
bool checkPlan(const GINTERPRET &model, const PLAN_KEY &plan, int method) {
    // Must come before the scratch scope opens: the unchanging rules are reused by later checks,
    // while rules made inside the scope go away with the arena.
    if (!checkRules.sorted) sortCheckRules();
    SCRATCH_ARENA scratch;
    RuleScratchScope scope(scratch);
    std::vector<GRULE> &R = checkRules.program;
    assert(R.size() == checkRules.unchanging);
    std::vector<GCONSTRAINT> K;
    const GATOM abs(absAtom);
    for (unsigned a : plan) {
        // Adds '$abs :- not a' for an action a of the plan, so an outcome in which it cannot be
        // carried out counts as a failure.
        GLITERAL notDone(GATOM(a), true);
        R.emplace_back(&abs, 1, &notDone, 1, true);
    }
    for (unsigned i : checkRules.planDependent) {
        const GRULE &r = GroundIDB[i];
        unsigned h = r.headSize() ? r.getHeadAtom(0).getIndex() : absAtom;
        if (!isActionAtom(h)) {
            bool drop = false;
            for (const GLITERAL &l : r.body()) drop |= isActionAtom(l.atom.getIndex()) && contradicted(l, model);
            if (!drop) R.push_back(r);
        } else if (model.isTrue(h)) {
            GATOM head(h);
            // Keeps only the first head atom, so 'a v -a :- body' becomes 'a :- body': the plan
            // has already made the choice. Rules for actions that are not true in the model are
            // left out.
            R.emplace_back(&head, 1, r.body_begin(), r.bodySize(), r.hasBody());
        }
    }
    bool goalNoted = false;
    for (const GCONSTRAINT &c : GroundConstraints) {
        if (c.empty()) continue;
        unsigned first = c[0].atom.getIndex();
        // The constraint ':- not $goal' would discard the very outcomes the check looks for, so it
        // is only noted here and replaced by the last constraint.
        if (first == goalAtom) {
            goalNoted = true;
            continue;
        }
        if (first == absAtom || c[0].atom.isAggregate()) continue;
        // The first action literal, or fluent at a time other than 0, decides. With neither, the
        // constraint concerns the initial state or the background and is kept, so it limits the
        // possible starting states instead of making the plan fail.
        enum { KEEP, DROP, CONVERT } fate = KEEP;
        for (const GLITERAL &l : c) {
            unsigned a = l.atom.getIndex();
            if (isActionAtom(a)) {
                fate = contradicted(l, model) ? DROP : CONVERT;
                break;
            }
            if (isFluentAtom(a) && timeOf(a) != 0) {
                fate = CONVERT;
                break;
            }
        }
        if (fate == DROP) continue;
        if (fate == KEEP) {
            K.push_back(c);
        } else if (method == 0) {
            // Method 0 makes it '$abs :- body', so violating the constraint is itself a
            // counterexample.
            R.emplace_back(&abs, 1, c.begin(), unsigned(c.size()), true);
        } else {
            // Method 1 makes it ':- body, not $abs', so an outcome that violates the constraint is
            // discarded unless the plan has already failed there.
            GCONJUNCTION b;
            for (const GLITERAL &l : c) b.add(l);
            b.add(GLITERAL(abs, true));
            K.emplace_back(b);
        }
    }
    GCONJUNCTION last;
    if (goalNoted) last.add(GLITERAL(GATOM(goalAtom), false));
    last.add(GLITERAL(abs, true));
    K.emplace_back(last);

    bool secure;
    {
        std::vector<GWEAKCONSTRAINT> noWeak;
        unsigned one = 1;
        MODEL_GENERATOR g(R, K, noWeak, nullptr, nullptr, nullptr, one, nullptr,
                          MODEL_GENERATOR::MODEL_CHECK | MODEL_GENERATOR::GUS, nullptr, nullptr, false, nullptr, false,
                          false, false, false, 0, AGGREGATEATOM::aggregateFunctionsCount, HeuristicSequence,
                          HeuristicCombinationSequence);
        g.run();
        secure = g.computed == 0;
    }
    // The rules made for this plan live in the scratch arena.
    R.resize(checkRules.unchanging, GRULE());
    return secure;
}

}  // namespace

// Answers from the cache of this method if the same actions were checked before, otherwise runs
// checkPlan and stores the verdict. planCheckCounter counts the calls, cache hits included.
bool isPlanSecure(const GINTERPRET &model, int method) {
    assert(method == 0 || method == 1);
    ++planCheckCounter;
    PLAN_KEY key = planKey(&model);
    PLAN_CACHE &cache = collectedPlans[method];
    auto found = cache.verdicts.find(key);
    if (found != cache.verdicts.end()) {
        ++planCacheHit;
        return found->second;
    }
    bool secure = checkPlan(model, key, method);
    cache.verdicts.emplace(key, secure);
    cache.order.push_front(std::move(key));
    // Evicting a batch spares the next misses the work: with planCacheSize 100, the 101st entry
    // removes 100/10 + 1 = 11 and leaves 90. With size 0 the new entry itself goes, and the
    // verdict is still returned from the local variable.
    if (cache.order.size() > size_t(planCacheSize)) {
        size_t evict = size_t(planCacheSize) / 10 + 1;
        for (size_t i = 0; i < evict && !cache.order.empty(); ++i) {
            cache.verdicts.erase(cache.order.back());
            cache.order.pop_back();
        }
    }
    assert(cache.order.size() == cache.verdicts.size());
    return secure;
}

// Outside secure mode each model is accepted. Otherwise an enabled sound or complete check that
// finds the plan secure accepts it, and FPcheck decides if neither did; the model must not be null
// then.
bool PlanCallbackCheck(MODEL_GENERATOR *, const INTERPRET *, const GINTERPRET *model) {
    if (!secureMode()) return true;
    if (FPsoundcheck != NO_METHOD && isPlanSecure(*model, FPsoundcheck)) return true;
    if (FPcompletecheck != NO_METHOD && isPlanSecure(*model, FPcompletecheck)) return true;
    return isPlanSecure(*model, FPcheck);
}

namespace {

typedef std::vector<const ATOM *> ATOM_LIST;

// One state or one step's actions; atoms without their time argument.
void printStateOrActions(const ATOM_LIST &atoms, const ATOM_LIST *costAtoms) {
    std::ostream &out = std::cout;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const ATOM &a = *atoms[i];
        if (i) out << ", ";
        out << a.getName();
        unsigned n = a.getArity() ? a.getArity() - 1 : 0;
        if (n) {
            out << '(';
            for (unsigned k = 0; k < n; ++k) out << (k ? "," : "") << a.getParam(k);
            out << ')';
        }
        if (!costAtoms || costAtoms->empty()) continue;
        const ATOM *match = nullptr;
        // A cost atom repeats the action's arguments, time included, then the level if levels are
        // used, then the cost. With levels, $costs_move(a,3,1,5) belongs to move(a,3) and prints
        // as move(a):<5:1>; without them, $costs_move(a,3,5) gives move(a):5. A cost of 0 prints
        // nothing.
        unsigned extra = costLevelsUsed ? 2 : 1;
        for (const ATOM *c : *costAtoms) {
            if (std::strcmp(c->getName() + std::strlen(COSTS_PREFIX), a.getName()) != 0) continue;
            if (c->getArity() != a.getArity() + extra) continue;
            if (compare(c->args(), a.getArity(), a.args(), a.getArity()) == 0) match = c;
        }
        if (!match) continue;
        int W = match->getParam(match->getArity() - 1).getInt();
        if (W == 0) continue;
        if (costLevelsUsed)
            out << ":<" << W << ':' << match->getParam(match->getArity() - 2).getInt() << '>';
        else
            out << ':' << W;
    }
}

void printPlanCost(const COST &cost) {
    std::ostream &out = std::cout;
    out << "  COST: ";
    if (costLevelsUsed)
        printCost(out, cost);
    else if (cost.levels())
        printWeight(out, cost[0]);
    else
        out << '0';
}

bool printPlan(const INTERPRET *certain, const GINTERPRET *model, bool notFirst, bool withCosts) {
    // In secure mode models with the same actions but other states are one plan; a repeat is not
    // printed, and false keeps it out of the caller's count.
    if (secureMode() && !collectedPrintedPlans.insert(planKey(model)).second) return false;
    unsigned L = unsigned(std::max(maxPlanLength, 0));
    // A plan of length L has L+1 states but L steps, so states takes times 0 to L and steps 0 to
    // L-1; put drops atoms outside that range.
    std::vector<ATOM_LIST> states(L + 1), steps(L);
    ATOM_LIST costs;
    auto put = [](std::vector<ATOM_LIST> &v, const ATOM &a) {
        int t = timeOf(a);
        if (t >= 0 && size_t(t) < v.size()) v[size_t(t)].push_back(&a);
    };
    // Atoms in certain come first, by sorted fluent name with f before -f, then the fluent atoms
    // that the model makes true.
    if (!secureMode()) {
        std::vector<std::string> names;
        for (unsigned i = 0; i < fluents.size(); ++i) names.push_back(fluents.getName(i));
        std::sort(names.begin(), names.end());
        for (const std::string &f : names)
            for (const std::string &p : {f, "-" + f}) {
                auto [index, found] = ATOM::Predicates.find(p);
                if (!found || !certain) continue;
                for (const ATOM &a : certain->positive.getSet(index)) put(states, a);
            }
        if (model)
            for (unsigned a = 0; a < atomKind.size(); ++a)
                if (atomKind[a] == FLUENT_ATOM && model->isTrue(a)) put(states, GATOM(a).getAtom());
    }
    if (model)
        for (unsigned a = 0; a < atomKind.size(); ++a) {
            if (!model->isTrue(a)) continue;
            if (atomKind[a] == ACTION_ATOM) put(steps, GATOM(a).getAtom());
            if (atomKind[a] == COST_ATOM) costs.push_back(&GATOM(a).getAtom());
        }
    const ATOM_LIST *costList = costsUsed ? &costs : nullptr;
    std::ostream &out = std::cout;
    if (notFirst && !OptionSilent) out << '\n';
    if (!secureMode())
        for (unsigned i = 0; i <= L; ++i) {
            out << "STATE " << i << ": ";
            printStateOrActions(states[i], nullptr);
            out << '\n';
            if (i == L) break;
            out << "ACTIONS: ";
            if (steps[i].empty())
                out << "(no action)";
            else
                printStateOrActions(steps[i], costList);
            out << '\n';
        }
    // This runs a check of its own if the verdict is not cached, even outside secure mode. The
    // complete check is asked only after the sound one is off or has failed.
    if (model && FPsoundcheck != NO_METHOD && isPlanSecure(*model, FPsoundcheck))
        out << "PLAN (secure): ";
    else if (model && FPcompletecheck != NO_METHOD && isPlanSecure(*model, FPcompletecheck))
        out << "PLAN (security unknown): ";
    else
        out << "PLAN: ";
    for (unsigned i = 0; i < L; ++i) {
        if (i) out << "; ";
        if (steps[i].empty())
            out << "(no action)";
        else
            printStateOrActions(steps[i], costList);
    }
    if (withCosts && model) printPlanCost(model->cost);
    out << '\n';
    return true;
}

}  // namespace

bool readAnswer(std::FILE *in) {
    std::string line;
    // The line is read to its end even when it is longer than ANSWER_LENGTH, so its rest cannot
    // answer the next question. An empty line, end of input and a capital 'Y' all mean no.
    for (int c = std::getc(in); c != EOF && c != '\n'; c = std::getc(in))
        if (line.size() < ANSWER_LENGTH) line.push_back(char(c));
    return !line.empty() && line[0] == 'y';
}

// A question that cannot be shown is not asked: its answer is no, so the
// search ends instead of waiting for a reply.
static bool ask(const char *question) {
    std::cout << question;
    std::cout.flush();
    return !StandardOutputFailed() && readAnswer(stdin);
}

bool PlanCallback(MODEL_GENERATOR *g, const INTERPRET *certain, const GINTERPRET *model) {
    if (!g || !model) {
        printPlan(certain, nullptr, false, false);
        return false;
    }
    if (printPlan(certain, model, g->printed != 0, costsUsed)) g->countPrinted();
    if (!(FPlan & PLAN_INTERACTIVE)) return true;
    if (!secureMode() && ask("\nCheck whether that plan is secure (y/n)? "))
        std::cout << (isPlanSecure(*model, FPcheck) ? "The plan is secure." : "The plan is NOT secure.") << '\n';
    return ask("\nSearch for other plans (y/n)? ");
}
