/*
 * Specialises the rules in IDB to the bindings a query supplies, guarding them with magic atoms
 * that hold the values asked for. MagicSetsRewriting checks the preconditions, runs a MagicSets
 * object over IDB and puts the old rules back if the result might not terminate. Within the
 * object, rewriteQuery adorns the query and fills a worklist; process adorns the rules defining an
 * entry, which can refill the list, and derives magic rules and guarded rules from them. The
 * sources map holds pointers into the rule vector, so the rules must stay unchanged until rewrite
 * replaces them at its end. buildHeadIndex has to run before rewrite.
 */
#include "rewrite/magic.h"

#include <cassert>
#include <cstring>
#include <initializer_list>
#include <iostream>

#include "core/depgraph.h"
#include "core/exit.h"
#include "core/options.h"
#include "core/program.h"
#include "grounding/builtin.h"
#include "parser/safety.h"
#include "rewrite/rewrite.h"

namespace {

typedef PREDICATE_NAMES PN;

// A constant counts as bound, so an adornment marks it 'b' just like a variable that already has a
// value.
bool isBoundTerm(const TERM &t, const VARSET &bound) { return !t.isVar() || bound.contains(t.getVar()); }

// One bound argument is enough. An atom without arguments gives false here but true in fullyBound.
bool hasBoundTerms(const ATOM &a, const VARSET &bound) {
    for (const TERM &t : a)
        if (isBoundTerm(t, bound)) return true;
    return false;
}

bool fullyBound(const ATOM &a, const VARSET &bound) {
    for (const TERM &t : a)
        if (t.isVar() && !bound.contains(t.getVar())) return false;
    return true;
}

// Counts argument positions, not distinct variables: with X bound, p(X,X,Y) gives 2.
unsigned boundCount(const ATOM &a, const VARSET &bound) {
    unsigned n = 0;
    for (const TERM &t : a) n += isBoundTerm(t, bound);
    return n;
}

VARSET variablesOf(const ATOM &a) {
    VARSET v;
    for (const TERM &t : a)
        if (t.isVar()) v.insert(t.getVar());
    return v;
}

bool isPropositional(const ATOM &a) { return !a.isAggregate() && a.getArity() == 0; }

bool kindIs(const ATOM &a, std::initializer_list<PN::TYPE> kinds) {
    const PN::TYPE k = a.getType();
    for (PN::TYPE t : kinds)
        if (k == t) return true;
    return false;
}

// Leaves out the predicate names, because modify compares an adorned atom with a plain one and
// checks the names itself.
bool sameArguments(const ATOM &a, const ATOM &b) {
    if (a.getArity() != b.getArity()) return false;
    for (unsigned i = 0; i < a.getArity(); ++i)
        if (a.getParam(i) != b.getParam(i)) return false;
    return true;
}

// A substring search, so that the adorned head "#query#f" is recognised as well as "#query".
bool containsQuery(std::string_view name) { return name.find("#query") != std::string_view::npos; }

// The adornment of an atom's arguments under the bound variables.
std::string adornmentUnder(const ATOM &a, const VARSET &bound) {
    // For p(a,X,Y) with Y bound the result is "bfb".
    std::string ad;
    for (const TERM &t : a) ad += isBoundTerm(t, bound) ? 'b' : 'f';
    return ad;
}

// The variables at the bound positions of an adorned atom.
VARSET boundVariablesOf(const ATOM &a) {
    std::string_view name = a.getName();
    if (!MagicSets::isAdorned(name)) return VARSET();
    std::string ad = MagicSets::getAdornment(name);
    VARSET v;
    // Constants at 'b' positions are skipped, since no other literal has to supply their value.
    for (unsigned i = 0; i < a.getArity() && i < ad.size(); ++i)
        if (ad[i] == 'b' && a.getParam(i).isVar()) v.insert(a.getParam(i).getVar());
    return v;
}

// Expects a name that already carries its adornment: p#fb gives true, p#ff gives false.
bool hasBoundTermsIDB(const ATOM &a) {
    return a.getArity() > 0 && MagicSets::getAdornment(a.getName()).find('b') != std::string::npos;
}

// The name may be adorned while the head holds plain names, so the adornment is cut off first. A
// null head, as in the rule made for a ground query, gives false.
bool predIsInHead(std::string_view name, const DISJUNCTION *head) {
    if (!head) return false;
    std::string u = MagicSets::getUnadornedName(name);
    for (const ATOM &a : *head)
        if (u == a.getName()) return true;
    return false;
}

// Leaves the rule without a body; generate attaches one afterwards when it has literals for it.
RULE factOf(const ATOM &a) {
    RULE r;
    r.head = new DISJUNCTION;
    r.head->add(a);
    return r;
}

// Judges the rules alone, hence the empty constraint vector, and gives up at the first component
// that is not stratified.
bool stratified(const std::vector<RULE> &rules) {
    std::vector<CONSTRAINT> none;
    NONGROUND_DEPGRAPH graph(rules, none, DG_PREDICATES | DG_NEGATION_DISJUNCTION | DG_NO_COMPONENT_CONSTRAINTS);
    for (unsigned k = 0; k < graph.numberOfComponents(); ++k)
        if (!graph.isStratified(k)) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- applicability

const char *magicSetsRefusal(bool aggregates, unsigned queryConstraints) {
    // This test has to precede the loop at the end, which dereferences Query.
    if (!Query) return "No query supplied.";
    // The caller says how many constraints to tolerate: with queryConstraints at 1, a second
    // constraint refuses the rewriting.
    if (Constraints.size() > queryConstraints) return "The program contains integrity constraints.";
    if (!WConstraints.empty()) return "The program contains weak constraints.";
    if (aggregates) return "The program contains aggregates.";
    // The rewriting drops the rules the query does not reach; only without
    // cycles through negation can those rules not take every answer set away.
    if (!stratified(IDB)) return "The program is not stratified.";
    if (OptionFrontend != FRONTEND_BRAVE && OptionFrontend != FRONTEND_CAUTIOUS)
        return "Neither brave nor cautious reasoning was specified.";
    // A single derived literal with arguments admits the query, whatever the other literals are.
    for (const LITERAL &l : *Query)
        if (!l.atom.isAggregate() && l.atom.getType() == PN::PT_IDB && l.atom.getArity() > 0) return nullptr;
    return "The query is propositional or EDB.";
}

void MagicSetsRewriting(bool aggregates, unsigned queryConstraints) {
    if (const char *reason = magicSetsRefusal(aggregates, queryConstraints)) {
        if (OptionMagicSetsExplicit) {
            std::cout.flush();
            std::cerr << "Warning: " << reason << std::endl << "Warning: Magic Sets not applied." << std::endl;
        }
        return;
    }
    // MagicSets holds IDB by reference and overwrites it, so a copy is needed to return to if the
    // termination test below fails.
    std::vector<RULE> original = IDB;
    MagicSets ms(IDB, Constraints, WConstraints, Query, IsQueryGround);
    ms.buildHeadIndex();
    ms.rewrite(IsQueryGround);
    // Magic rules copy built-ins into new recursive rules, where they may no
    // longer be guaranteed to terminate although the program itself is.
    NONGROUND_DEPGRAPH graph(IDB, Constraints, DG_PREDICATES | DG_SPECIAL_ORDERING);
    bool grows = false;
    if (nonTerminatingRule(graph, grows)) {
        IDB = std::move(original);
        if (OptionMagicSetsExplicit) {
            std::cout.flush();
            std::cerr << "Warning: The rewritten program is not guaranteed to terminate." << std::endl
                      << "Warning: Magic Sets not applied." << std::endl;
        }
    }
}

// ---------------------------------------------------------------- names

std::string MagicSets::getAdornment(std::string_view name) {
    // The adornment is the text after the last '#': "p#bf" gives "bf", and a name without '#'
    // gives an empty string.
    size_t last = name.rfind('#');
    return last == std::string_view::npos ? std::string() : std::string(name.substr(last + 1));
}

// Query names start with a '#' of their own and need a second one to count as adorned: "#query"
// does not, "#query#f" does. A magic name such as "magic#p" passes this test too, so code that
// must keep magic atoms has to look them up in magicNames as well.
bool MagicSets::isAdorned(std::string_view name) {
    if (containsQuery(name)) return name.find('#') != name.rfind('#');
    return !name.empty() && name[0] != '#' && name.find('#') != std::string_view::npos;
}

std::string MagicSets::getUnadornedName(std::string_view name) {
    if (!isAdorned(name)) return std::string(name);
    return std::string(name.substr(0, name.rfind('#')));
}

// ---------------------------------------------------------------- the object

MagicSets::MagicSets(std::vector<RULE> &r, const std::vector<CONSTRAINT> &c, const std::vector<WEAKCONSTRAINT> &w,
                     const CONJUNCTION *q, bool ground)
    : rules(r), constraints(c), weakConstraints(w), query(q), queryIsGround(ground) {
    // Wrapping the query in a headless rule lets its literals have a generator pointer like those
    // of ordinary rules. Code that follows such a pointer must therefore allow for a null head.
    if (q) groundQuery.body = new CONJUNCTION(*q);
}

// The stored numbers are positions in rules and hold only while that vector is unchanged. A rule p
// v q :- r at position 3 adds 3 under both p and q.
void MagicSets::buildHeadIndex() {
    headIndex.clear();
    for (unsigned i = 0; i < rules.size(); ++i)
        if (rules[i].head)
            for (const ATOM &a : *rules[i].head) headIndex[a.getName()].push_back(i);
}

MagicSets::ORDERED_RULE MagicSets::ordered(const RULE &r) {
    ORDERED_RULE o;
    if (r.head) o.head = r.head->atoms;
    if (r.body) o.body = r.body->literals();
    // Keeps a missing body distinct from an empty one, so that toRule can restore the null
    // pointer.
    o.hasBody = r.body != nullptr;
    return o;
}

RULE MagicSets::toRule(const ORDERED_RULE &o) {
    RULE r;
    r.head = new DISJUNCTION;
    for (const ATOM &a : o.head) r.head->add(a);
    if (o.hasBody) {
        r.body = new CONJUNCTION;
        for (const LITERAL &l : o.body) r.body->add(l);
    }
    return r;
}

void MagicSets::rewrite(bool isQueryGround) {
    // A non-ground query is read from its "#query" rule; without one there is nothing to start
    // from and the rules stay as they are.
    if (!isQueryGround && !headIndex.count("#query")) return;
    ORDERED_RULE queryRule;
    std::vector<RULE> seeds;
    if (!rewriteQuery(isQueryGround, queryRule, seeds)) return;
    while (!worklist.empty()) {
        // The entry is copied before the pop because pop_back destroys it, and process goes on
        // using the name while new entries are pushed.
        auto [name, kind] = worklist.back();
        worklist.pop_back();
        process(name, kind);
    }
    for (RULE &s : seeds) magicRules.push_back(std::move(s));
    std::vector<RULE> out = std::move(magicRules);
    for (RULE &m : modified) out.push_back(std::move(m));
    // A ground query has a headless queryRule, which serves only to build the seeds and is not
    // part of the output.
    if (!isQueryGround) out.push_back(toRule(queryRule));
    rules = stripOffAdornments(out);
    if (OptionSubsumptionCheckingAfterDMS || OptionOptimizedDisjunctiveMagicSets) SubsumptionCheckingRewriting(rules);
}

// ---------------------------------------------------------------- the query

bool MagicSets::rewriteQuery(bool isQueryGround, ORDERED_RULE &queryRule, std::vector<RULE> &seeds) {
    // Negation is dropped from the adorned literal because the seeds need just the atom. For a
    // derived p(a,b) the literal becomes p#bb(a,b) and its seed is the fact magic#p#bb(a,b).
    if (isQueryGround) {
        queryRule.hasBody = true;
        for (unsigned i = 0; i < query->size(); ++i) {
            const LITERAL &l = (*query)[i];
            if (l.atom.isAggregate()) continue;
            if (l.atom.getArity() > 0) {
                if (l.atom.getType() != PN::PT_IDB) continue;
                LITERAL adornedLit(adornQueryAtom(l.atom), false);
                queryRule.body.push_back(adornedLit);
                // The sources test registers a repeated predicate once, although its adorned
                // literal is added to queryRule each time, as p(a) and p(b) need separate seeds.
                if (!sources.count(adornedLit.atom.getName())) insertPredicate(adornedLit, i, AG_QUERY, &groundQuery);
            } else if (!sources.count(l.atom.getName())) {
                queryRule.body.push_back(l);
                insertPredicate(l, i, AG_QUERY, &groundQuery);
            }
        }
        seeds = buildMagicQueryRules(queryRule);
        return true;
    }
    // The address of this rule is stored as the generator of the query's literals, so it must be a
    // reference into rules and not a copy.
    const RULE &q = rules[headIndex.at("#query").front()];
    ATOM head = adornQueryAtom((*q.head)[0]);
    queryRule = adornRule(ordered(q), head.getName(), AG_QUERY, &q);
    // Unless magic sets were asked for explicitly, the rewriting goes ahead only if some derived
    // literal receives a binding; otherwise rewrite returns with the rules unchanged.
    if (!OptionMagicSetsExplicit) {
        bool bound = false;
        for (const LITERAL &l : queryRule.body)
            if (l.atom.getType() == PN::PT_IDB && !l.atom.isAggregate() && hasBoundTermsIDB(l.atom)) bound = true;
        if (!bound) return false;
    }
    for (const LITERAL &l : queryRule.body) insertPredicate(l, 0, AG_QUERY, &q);
    seeds = buildMagicQueryRules(queryRule);
    return true;
}

// ---------------------------------------------------------------- the worklist

size_t MagicSets::onWorklist(const std::string &name) const {
    for (size_t i = 0; i < worklist.size(); ++i)
        if (worklist[i].first == name) return i;
    return worklist.size();
}

void MagicSets::insertPredicate(const LITERAL &l, unsigned position, AG_TYPE agType,
                                const ADORNMENT_GENERATOR *generator) {
    std::string name = l.atom.getName();
    auto found = sources.find(name);
    if (found == sources.end()) {
        // The optimised mode postpones the occurrence that was met inside a disjunctive rule,
        // since the guarded rule made there already has the atom in its head. Without that option
        // an entry starts as WL_ALL and counts as covered, so the cases below change nothing.
        WORKLIST_KIND kind = OptionOptimizedDisjunctiveMagicSets && agType == AG_DISJUNCTIVE ? WL_ALL_BUT_SOURCE : WL_ALL;
        worklist.emplace_back(name, kind);
        sources.emplace(name, SOURCE{agType, generator, position, kind == WL_ALL});
        return;
    }
    SOURCE &s = found->second;
    size_t at = onWorklist(name);
    // The predicate has already been processed. If its source occurrence was skipped then and a
    // different generator now asks for it, a WL_SOURCE_ONLY entry makes up for that one
    // occurrence. Setting covered stops a second such entry.
    if (at == worklist.size()) {
        if (s.covered) return;
        if (agType == s.agType && generator == s.generator) return;
        if (!predIsInHead(name, s.generator->head)) return;
        s.covered = true;
        worklist.emplace_back(name, WL_SOURCE_ONLY);
        return;
    }
    // The entry is still waiting, so a second, different occurrence simply widens it to WL_ALL and
    // the source is handled along with the rest.
    if (worklist[at].second == WL_ALL_BUT_SOURCE &&
        (agType != s.agType || generator != s.generator || position != s.position)) {
        worklist[at].second = WL_ALL;
        s.covered = true;
    }
}

void MagicSets::process(const std::string &name, WORKLIST_KIND kind) {
    const std::string u = getUnadornedName(name);
    // Rebuilds the one copy left out earlier: the position leads back to the head atom, which is
    // then shifted and adorned as in the general case. An atom that does not define the wanted
    // predicate ends the attempt.
    if (kind == WL_SOURCE_ONLY) {
        const SOURCE s = sources.at(name);
        const RULE &r = *s.generator;
        ATOM atom;
        if (!getAtomByPos(r, s.position, atom)) return;
        ORDERED_RULE shifted = shiftHead(atom, r);
        bool defines = false;
        for (const ATOM &h : shifted.head) defines = defines || u == h.getName();
        if (!defines) return;
        useAdornedRule(adornRule(shifted, name, s.agType, &r), r);
        return;
    }
    auto entry = headIndex.find(u);
    // A predicate that heads no rule has nothing to adorn.
    if (entry == headIndex.end()) return;
    for (unsigned at : entry->second) {
        const RULE &r = rules[at];
        const size_t heads = r.head->size();
        const AG_TYPE agType = heads == 1 ? AG_ONE_HEAD : AG_DISJUNCTIVE;
        for (size_t i = 0; i < heads; ++i) {
            const ATOM &a = (*r.head)[i];
            if (u != a.getName()) continue;
            // Must number head atoms as getLiteralPosition does, from 1, or the comparison with
            // the source's position below would miss the occurrence to skip.
            const unsigned position = heads == 1 ? 1 : unsigned(i + 1);
            if (kind == WL_ALL_BUT_SOURCE && agType == AG_DISJUNCTIVE) {
                const SOURCE &s = sources.at(name);
                if (s.agType == AG_DISJUNCTIVE && s.generator == &r && s.position == position) continue;
            }
            useAdornedRule(adornRule(shiftHead(a, r), name, agType, &r), r);
        }
    }
}

// Every adorned copy keeps its modified rule: a copy is guarded by the magic
// atoms of all its head atoms, so the copy made for another head atom needs
// other bindings and cannot stand in for it. Copies that are truly subsumed
// go under the optimised rewriting's subsumption test.
void MagicSets::useAdornedRule(const ORDERED_RULE &w, const RULE &generator) {
    // Each of the three lists is tested against its own earlier entries, so a rule is dropped only
    // for one produced before it. The list adorned exists for this test alone; magicRules and
    // modified go into the output.
    const bool optimised = OptionOptimizedDisjunctiveMagicSets;
    RULE asRule = toRule(w);
    if (!optimised || !subsumption(asRule, adorned, 0, adorned.size())) adorned.push_back(std::move(asRule));
    for (RULE &m : generate(w))
        if (!optimised || !subsumption(m, magicRules, 0, magicRules.size())) magicRules.push_back(std::move(m));
    RULE m = modify(w, *generator.head);
    if (!optimised || !subsumption(m, modified, 0, modified.size())) modified.push_back(std::move(m));
}

// ---------------------------------------------------------------- adornment

MagicSets::ORDERED_RULE MagicSets::shiftHead(const ATOM &atom, const RULE &rule) {
    // Turns a(X) v b(X) :- e(X), taken for a, into a(X) :- e(X), not b(X). A single-headed rule
    // needs no shift. Head atoms equal to the chosen one are left out, so the rule does not negate
    // its own head.
    if (rule.head->size() == 1) return ordered(rule);
    ORDERED_RULE o;
    o.head.push_back(atom);
    if (rule.body) o.body = rule.body->literals();
    for (const ATOM &h : *rule.head)
        if (!(h == atom)) o.body.emplace_back(h, true);
    o.hasBody = rule.body || !o.body.empty();
    return o;
}

MagicSets::ORDERED_RULE MagicSets::adornRule(const ORDERED_RULE &rule, const std::string &name, AG_TYPE agType,
                                             const ADORNMENT_GENERATOR *generator) {
    assert(rule.head.size() == 1);
    ORDERED_RULE out;
    const ATOM &h = rule.head[0];
    // A propositional head keeps its name, since it has no arguments to adorn.
    out.head.push_back(h.getArity() == 0 ? h : ATOM(name, h.args(), h.getArity(), h.getType()));
    out.hasBody = rule.hasBody;
    if (!rule.hasBody) return out;
    // Bindings start from the head: for p#bf(X,Y) the set is {X}. With the body e(X,Z), q(Z,Y), e
    // base and q derived, e is chosen first because it shares X, which adds Z, and q then becomes
    // q#bf.
    VARSET bound;
    const std::string ad = getAdornment(name);
    for (unsigned i = 0; i < h.getArity() && i < ad.size(); ++i)
        if (ad[i] == 'b' && h.getParam(i).isVar()) bound.insert(h.getParam(i).getVar());
    std::vector<LITERAL> remaining = rule.body;
    while (!remaining.empty()) {
        size_t choice = remaining.size();
        for (size_t i = 0; i < remaining.size() && choice == remaining.size(); ++i)
            if (isPermissible(remaining[i], bound)) choice = i;
        // No literal is permissible any more, for instance not q(Y) with Y unbound. The rest is
        // added in its given order under the bindings reached so far, so that no condition is
        // lost.
        if (choice == remaining.size()) {
            for (const LITERAL &l : remaining) adornAndAddLiteralToBody(l, out.body, agType, generator, bound);
            break;
        }
        for (size_t j = choice + 1; j < remaining.size(); ++j)
            if (isPermissible(remaining[j], bound) && betterChoice(remaining[choice], remaining[j], bound)) choice = j;
        const LITERAL &l = remaining[choice];
        // A literal without a bound argument passes nothing on: e(Z,W) with both variables unbound
        // leaves them unbound, and later literals are adorned with 'f' for them. The reference l
        // must not be used after the erase below.
        const bool passes = hasBoundTerms(l.atom, bound);
        adornAndAddLiteralToBody(l, out.body, agType, generator, bound);
        if (passes) bound |= variablesOf(l.atom);
        remaining.erase(remaining.begin() + long(choice));
    }
    return out;
}

bool MagicSets::isPermissible(const LITERAL &l, const VARSET &bound) {
    const ATOM &a = l.atom;
    if (isPropositional(a)) return true;
    if (!l.negative && !a.isBuiltin()) return true;
    // A negative literal cannot give a variable a value, so it has to wait until its variables are
    // bound. This also holds for the head atoms shiftHead moved into the body.
    if (l.negative) return fullyBound(a, bound);
    // A built-in is placed only where the grounder can evaluate it: its
    // inputs bound. Sum and product compute only their last argument, so a
    // binding of the result alone would make the magic rules unsafe.
    switch (a.getBuiltinID()) {
    case BUILTIN_TYPE::EQUALITY:
    case BUILTIN_TYPE::INEQUALITY:
    case BUILTIN_TYPE::LESS:
    case BUILTIN_TYPE::GREATER:
    case BUILTIN_TYPE::LESS_OR_EQ:
    case BUILTIN_TYPE::GREATER_OR_EQ: return fullyBound(a, bound);
    case BUILTIN_TYPE::ADD:
    case BUILTIN_TYPE::MULT: return isBoundTerm(a.getParam(0), bound) && isBoundTerm(a.getParam(1), bound);
    default: return false;
    }
}

// Whether the later permissible literal p is to be evaluated before the
// current choice q: propositional EDB first, then literals that receive
// bindings, base relations before derived ones, the more bound the better.
bool MagicSets::betterChoice(const LITERAL &ql, const LITERAL &pl, const VARSET &bound) {
    // The tests depend on their order, as later ones rely on earlier cases having returned.
    // Between two partly bound derived literals the larger count wins: r(X,Y) with one bound
    // argument gives way to s(X,Y,Z) with two. A tie keeps the current choice and thus the earlier
    // literal.
    const ATOM &q = ql.atom, &p = pl.atom;
    const bool qProp = isPropositional(q), pProp = isPropositional(p);
    if (qProp && kindIs(q, {PN::PT_UNDEF, PN::PT_EDB})) return false;
    if (qProp && kindIs(q, {PN::PT_IDB})) return true;
    if (pProp && kindIs(p, {PN::PT_EDB})) return true;
    if (pProp && kindIs(p, {PN::PT_IDB})) return false;
    const bool qBound = hasBoundTerms(q, bound), pBound = hasBoundTerms(p, bound);
    if (qBound && !pBound) return false;
    // The current choice has no binding here. A candidate with one wins; if neither has one, the
    // candidate wins only when it is not derived and the current choice is neither base nor
    // built-in.
    if (!qBound) return !(!pBound && (kindIs(q, {PN::PT_EDB, PN::PT_BUILTIN}) || kindIs(p, {PN::PT_IDB})));
    if (kindIs(q, {PN::PT_EDB, PN::PT_BUILTIN})) return false;
    if (!kindIs(p, {PN::PT_IDB})) return true;
    if (fullyBound(q, bound)) return false;
    if (fullyBound(p, bound)) return true;
    return boundCount(p, bound) > boundCount(q, bound);
}

void MagicSets::adornAndAddLiteralToBody(const LITERAL &l, std::vector<LITERAL> &body, AG_TYPE agType,
                                         const ADORNMENT_GENERATOR *generator, const VARSET &bound) {
    // Taken from the literal before it is adorned, because the position is found by comparing with
    // the generator's plain atoms.
    const unsigned position = getLiteralPosition(l, agType, generator);
    // Base relations, built-ins and aggregates have no rules to specialise, so they keep their
    // names and are not registered.
    if (l.atom.isAggregate() || l.atom.getType() != PN::PT_IDB) {
        body.push_back(l);
    } else if (l.atom.getArity() == 0) {
        insertPredicate(l, position, agType, generator);
        body.push_back(l);
    } else {
        LITERAL a(buildAdornedAtom(l.atom, adornmentUnder(l.atom, bound)), l.negative);
        insertPredicate(a, position, agType, generator);
        body.push_back(std::move(a));
    }
}

// Head atoms are looked up before the body, so a shifted atom gets back its place in the original
// head. With two head atoms, the first body literal has position 3. A literal found in neither
// place gets the number just past the end, which getAtomByPos rejects.
unsigned MagicSets::getLiteralPosition(const LITERAL &l, AG_TYPE agType, const ADORNMENT_GENERATOR *generator) {
    if (agType == AG_QUERY) return 0;
    const unsigned heads = generator->head ? unsigned(generator->head->size()) : 0;
    if (agType == AG_ONE_HEAD) {
        if (heads && l.atom == (*generator->head)[0]) return 1;
    } else {
        for (unsigned k = 0; k < heads; ++k)
            if (l.atom == (*generator->head)[k]) return k + 1;
    }
    const unsigned n = generator->body ? unsigned(generator->body->size()) : 0;
    for (unsigned i = 0; i < n; ++i)
        if ((*generator->body)[i] == l) return heads + i + 1;
    return heads + n + 1;
}

bool MagicSets::getAtomByPos(const RULE &rule, unsigned position, ATOM &out) {
    const size_t heads = rule.head ? rule.head->size() : 0;
    if (position >= 1 && position <= heads) {
        out = (*rule.head)[position - 1];
        return true;
    }
    // For position 0 this unsigned subtraction wraps around; the test on the next line rules that
    // case out before i is used.
    const size_t i = position - heads - 1;
    if (position == 0 || !rule.body || i >= rule.body->size()) return false;
    out = (*rule.body)[i].atom;
    return true;
}

ATOM MagicSets::buildAdornedAtom(const ATOM &a, const std::string &adornment) {
    return ATOM(std::string(a.getName()) + "#" + adornment, a.args(), a.getArity(), a.getType());
}

ATOM MagicSets::adornQueryAtom(const ATOM &a) { return buildAdornedAtom(a, adornmentUnder(a, VARSET())); }

// Keeps just the arguments at 'b' positions: p#bf(X,Y) becomes magic#p#bf(X), and p#ff(X,Y)
// becomes magic#p#ff without arguments. The name is recorded so that stripOffAdornments can tell
// magic atoms from adorned ones.
ATOM MagicSets::magic(const ATOM &a) {
    std::string name = std::string("magic#") + a.getName();
    std::vector<TERM> args;
    if (isAdorned(a.getName())) {
        const std::string ad = getAdornment(a.getName());
        for (unsigned i = 0; i < a.getArity() && i < ad.size(); ++i)
            if (ad[i] == 'b') args.push_back(a.getParam(i));
    }
    magicNames.insert(name);
    return ATOM(name, args.data(), unsigned(args.size()), a.getType());
}

// ---------------------------------------------------------------- magic and modified rules

std::vector<RULE> MagicSets::generate(const ORDERED_RULE &w) {
    // Makes a rule for each derived body literal saying which values are asked of it. From
    // p#bf(X,Y) :- e(X,Z), q#bf(Z,Y) comes magic#q#bf(Z) :- magic#p#bf(X), e(X,Z).
    std::vector<RULE> out;
    const ATOM &h0 = w.head[0];
    const bool isQuery = containsQuery(h0.getName());
    ATOM mh;
    if (!isQuery) mh = magic(h0);
    for (size_t j = 0; j < w.body.size(); ++j) {
        const LITERAL &l = w.body[j];
        if (l.atom.isAggregate() || l.atom.getType() != PN::PT_IDB) continue;
        if (!isAdorned(l.atom.getName()) && l.atom.getArity() > 0) continue;
        if (l.atom == h0) continue;
        VARSET t = boundVariablesOf(l.atom);
        ATOM m = magic(l.atom);
        // A rule whose head repeats its own guard would derive nothing new.
        if (!isQuery && m == mh) continue;
        RULE r = factOf(m);
        CONJUNCTION *body = new CONJUNCTION;
        if (!isQuery) body->add(LITERAL(mh, false));
        // Walks back from the literal through those placed before it, gathering suppliers for the
        // variables in t. A base or built-in literal that shares a variable joins the body, and
        // its other variables then need a supplier too.
        for (size_t e = j; e-- > 0;) {
            const LITERAL &el = w.body[e];
            const ATOM &ea = el.atom;
            if (ea.getArity() == 0) continue;
            if (t.empty()) {
                if (kindIs(ea, {PN::PT_UNDEF})) body->add(el);
                continue;
            }
            if (kindIs(ea, {PN::PT_UNDEF, PN::PT_EDB, PN::PT_BUILTIN})) {
                const VARSET ve = variablesOf(ea);
                if (ve.intersects(t)) {
                    body->add(el);
                    t |= ve;
                } else if (kindIs(ea, {PN::PT_UNDEF})) {
                    body->add(el);
                }
                continue;
            }
            if (!isPermissible(el, t)) continue;
            const bool adornedE = isAdorned(ea.getName());
            const std::string ad = adornedE ? getAdornment(ea.getName()) : std::string();
            // A derived literal is taken as a supplier only for a variable at one of its 'f'
            // positions, which it computes. That variable is then settled and the literal's own
            // bound variables take its place in t. The break is needed because t has just changed.
            for (unsigned v = 0; v < t.size(); ++v) {
                if (!t.contains(v)) continue;
                unsigned first = ea.getArity();
                for (unsigned i = 0; i < ea.getArity() && first == ea.getArity(); ++i)
                    if (ea.getParam(i).isVar() && ea.getParam(i).getVar() == v) first = i;
                if (first == ea.getArity()) continue;
                if (adornedE && (first >= ad.size() || ad[first] != 'f')) continue;
                body->add(el);
                t.erase(v);
                t |= boundVariablesOf(ea);
                break;
            }
        }
        // A query's magic rule can end up without conditions; the empty body is then freed and the
        // rule stays a fact.
        if (body->empty())
            delete body;
        else
            r.body = body;
        if (!OptionOptimizedDisjunctiveMagicSets || !subsumption(r, out, 0, out.size())) out.push_back(std::move(r));
    }
    return out;
}

std::vector<RULE> MagicSets::buildMagicQueryRules(const ORDERED_RULE &queryRule) {
    std::vector<RULE> out;
    bool variable = false;
    for (const LITERAL &l : queryRule.body) {
        if (l.atom.isAggregate() || l.atom.getType() != PN::PT_IDB) continue;
        ATOM m = magic(l.atom);
        // A magic atom with variables cannot be a fact; generate has to bind them from the query's
        // body.
        if (!variablesOf(m).empty())
            variable = true;
        else
            out.push_back(factOf(m));
    }
    // The head test protects generate, which reads the first head atom, from the headless rule of
    // a ground query.
    if (variable && !queryRule.head.empty())
        for (RULE &r : generate(queryRule)) out.push_back(std::move(r));
    return out;
}

// Undoes the shift: negated literals matching an atom of the original head return to the head.
// Guards are added for the whole head, so a#b(X) :- e(X), not b#b(X) becomes a#b(X) v b#b(X) :-
// magic#b#b(X), magic#a#b(X), e(X).
RULE MagicSets::modify(const ORDERED_RULE &w, const DISJUNCTION &generatorHead) {
    std::vector<ATOM> head = w.head;
    std::vector<LITERAL> rest;
    for (const LITERAL &l : w.body) {
        bool back = false;
        if (generatorHead.size() > 1 && l.negative && !l.atom.isAggregate()) {
            const std::string u = getUnadornedName(l.atom.getName());
            for (const ATOM &g : generatorHead)
                if (u == g.getName() && sameArguments(l.atom, g)) back = true;
        }
        if (back)
            head.push_back(l.atom);
        else
            rest.push_back(l);
    }
    RULE r;
    r.head = new DISJUNCTION;
    for (const ATOM &a : head) r.head->add(a);
    r.body = new CONJUNCTION;
    for (size_t i = head.size(); i-- > 0;) r.body->add(LITERAL(magic(head[i]), false));
    for (const LITERAL &l : rest) r.body->add(l);
    return r;
}

// Brings the adorned versions of a predicate together again: rules made for p#bf and p#fb both
// define p afterwards, and their magic guards still tell them apart.
std::vector<RULE> MagicSets::stripOffAdornments(const std::vector<RULE> &from) const {
    auto unadorned = [](const ATOM &a) {
        // The plain predicate is expected to exist already, so a failed lookup is treated as an
        // internal error and no new entry is made.
        auto [index, found] = ATOM::Predicates.find(getUnadornedName(a.getName()));
        if (!found) InternalError("stripOffAdornments");
        return ATOM(index, a.args(), a.getArity());
    };
    // The look-up in magicNames matters because isAdorned also accepts magic names; without it
    // magic#p#bf would lose its last part.
    auto kept = [&](const ATOM &a) {
        return a.isAggregate() || magicNames.count(a.getName()) || kindIs(a, {PN::PT_EDB, PN::PT_BUILTIN, PN::PT_UNDEF}) ||
               a.getArity() == 0;
    };
    std::vector<RULE> out;
    out.reserve(from.size());
    for (const RULE &r : from) {
        RULE s;
        if (r.head) {
            s.head = new DISJUNCTION;
            for (const ATOM &a : *r.head) {
                const char *name = a.getName();
                if (kept(a) || !isAdorned(name))
                    s.head->add(a);
                else if (sources.count(name) || containsQuery(name))
                    s.head->add(unadorned(a));
            }
        }
        if (r.body) {
            s.body = new CONJUNCTION;
            for (const LITERAL &l : *r.body) s.body->add(kept(l.atom) ? l : LITERAL(unadorned(l.atom), l.negative));
        }
        out.push_back(std::move(s));
    }
    return out;
}
