/*
 * Turns a program with variables into ground rules, constraints and weak constraints. Ground takes
 * the dependency components in order and works in rounds: atoms derived in one round go to NF,
 * become Delta in the next and then join Istore. InstantiateBody walks an ordered body with one
 * cell per literal, binds the shared substitution and hands each solution to an AddToGround
 * callback. The callbacks write NF and the global ground stores but neither Istore nor Delta, so
 * cell cursors stay valid during a walk. init must run before Ground, and cleanMemory finally
 * moves Istore into I.
 */
#include "grounding/grounding.h"

#include <algorithm>
#include <cassert>
#include <iomanip>
#include <iostream>

#include "core/aggregate.h"
#include "core/aggregate_hooks.h"
#include "core/cost.h"
#include "core/exit.h"
#include "core/options.h"
#include "core/timer.h"
#include "grounding/builtin.h"

namespace {

bool isBuiltinAtom(const ATOM &a) { return !a.isAggregate() && a.getType() == PREDICATE_NAMES::PT_BUILTIN; }
bool isEDBAtom(const ATOM &a) { return !a.isAggregate() && a.getType() == PREDICATE_NAMES::PT_EDB; }
bool sameTerm(const TERM &a, const TERM &b) { return a.type == b.type && a.value == b.value; }

}  // namespace

// ---------------------------------------------------------------- set-up

GROUNDING::GROUNDING(const NONGROUND_DEPGRAPH &graph, bool print) : printInstantiation(print), depgraph(&graph) {
    substitution.assign(64, TERM());
}

GROUNDING::~GROUNDING() {
    for (INDEX_TYPE *i : indices) delete i;
}

int GROUNDING::componentOf(unsigned pred) const {
    if (!depgraph->hasNode(pred)) return -1;
    return depgraph->componentOf(pred);
}

// Resets the per-predicate state for a run. The arrays are sized by the predicate count at this
// moment, so the predicate table has to be filled first. The size pointers start on the A arrays
// and are later swapped together with Delta and NF.
void GROUNDING::init() {
    unsigned n = ATOM::Predicates.size();
    std::fill(substitution.begin(), substitution.end(), TERM());
    Delta = &DeltaA;
    NF = &NFA;
    DeltaA.clear();
    NFA.clear();
    DeltaA.reservePredicates(n);
    NFA.reservePredicates(n);
    Istore.reservePredicates(n);
    noUndefined.assign(n, 1);
    solved.assign(n, 1);
    sizes.assign(n, 0);
    deltaSizesA.assign(n, 0);
    nfSizesA.assign(n, 0);
    deltaSizes = deltaSizesA.data();
    nfSizes = nfSizesA.data();
    dictionary = std::make_unique<DBDICTIONARY>(n);
    dictionary->owner = this;
    // A predicate outside the graph that is neither built-in nor aggregate starts as solved. The
    // others start at 0, and Ground sets a component's nodes to 1 after its fixpoint. A built-in's
    // 0 makes computeStructures treat its variables as output variables.
    for (unsigned p = 0; p < n; ++p) {
        PREDICATE_NAMES::TYPE k = ATOM::Predicates.getType(p);
        if (k == PREDICATE_NAMES::PT_BUILTIN || k == PREDICATE_NAMES::PT_AGGREGATE || componentOf(p) >= 0)
            solved[p] = 0;
    }
    for (INDEX_TYPE *i : indices) delete i;
    indices.assign(n, nullptr);
    deltaIndexed.clear();
    for (unsigned p = 0; p < EDB.size() && p < n; ++p) sizes[p] += unsigned(EDB.getSet(p).size());
}

// ---------------------------------------------------------------- the driver

bool GROUNDING::instantiateProgramRule(const RULE &r, bool isExit, unsigned iteration, unsigned k, bool &changed,
                                       bool &error) {
    // An aggregate is evaluated from atoms that are already settled, so its inner predicate must
    // belong to a component numbered below k. With k = 2, component 0 or 1 passes, while component
    // 2 stops grounding with a message.
    if (r.body)
        for (const LITERAL &l : *r.body) {
            if (!l.atom.isAggregate()) continue;
            unsigned p = aggregateInnerPredicate(l.atom.getAggregate());
            // An aggregate given with an empty conjunction has nothing recursive to test here.
            if (p == ATOM::NO_PREDICATE) continue;
            int c = componentOf(p);
            if (!(c >= 0 && unsigned(c) < k)) {
                std::cout.flush();
                std::cerr << "Error on rule " << r
                          << " : the predicates appearing in the aggregate atom cannot be recursive with the head of "
                             "the rule."
                          << std::endl;
                error = true;
                return false;
            }
        }
    // Head atoms can lie in different components, and the rule is instantiated for the lowest one.
    // With heads in components 1 and 3, the call for k = 3 skips the rule and reports success.
    int first = firstComponentOfHead(r);
    if (first >= 0 && unsigned(first) < k) return true;
    if (OptionStatsGrounding) {
        std::cerr << "               " << r << '\n';
        timer[T_GROUND_RULE].start();
    }
    InstantiateRule(r, isExit, changed, iteration, k);
    stopTimerGroundingRule();
    error = status == GS_BAD_AGGREGATE || status == GS_BAD_BUILTIN;
    if (error) {
        std::cout.flush();
        std::cerr << "Error occurs in \n" << r << '\n';
    }
    if (status != GS_OK) {
        cleanMemory();
        return false;
    }
    return true;
}

// Caches the smallest component number among the head predicates under the rule's address, so rule
// objects must stay in place while grounding runs. The result is -1 for an empty head or when no
// head predicate is in the graph.
int GROUNDING::firstComponentOfHead(const RULE &r) {
    auto [it, fresh] = firstHeadComponent.try_emplace(&r, -1);
    if (fresh && r.head)
        for (const ATOM &h : *r.head) {
            int c = componentOf(h.getIndex());
            if (c >= 0 && (it->second < 0 || c < it->second)) it->second = c;
        }
    return it->second;
}

// Grounds the components in ascending order, simplifies the ground rules, then instantiates
// constraints and weak constraints against the finished Istore. It returns false on an error and
// also when a constraint is violated in every case, but only the former sets error.
bool GROUNDING::Ground(bool &error) {
    error = false;
    unsigned ncomp = depgraph->numberOfComponents();
    for (unsigned k = 0; k < ncomp; ++k) {
        currentComponent = k;
        Delta->clear();
        NF->clear();
        const PROGRAM &prog = depgraph->subprogram(k);
        bool changed = false;
        for (auto it = prog.exit_begin(); it != prog.exit_end(); ++it)
            if (!instantiateProgramRule(**it, true, 1, k, changed, error)) return false;
        for (unsigned r = 0;; ++r) {
            changed = false;
            // Stores and size arrays must be swapped as a pair, or the sizes would describe the
            // wrong store. In round 0 this turns the output of the exit rules into Delta. The old
            // Delta, already merged by UpdateI or still empty, is cleared to take this round's
            // output.
            std::swap(Delta, NF);
            std::swap(deltaSizes, nfSizes);
            NF->clear();
            // The new atoms are read in atom order.
            Delta->sort();
            for (auto it = prog.rec_begin(); it != prog.rec_end(); ++it)
                if (!instantiateProgramRule(**it, false, r, k, changed, error)) return false;
            // The merge comes after all recursive rules of the round, so that each of them reads
            // the same Istore and Delta. The index maps over Delta are then dropped, because the
            // next round has a different Delta, while those over Istore stay and were extended by
            // indexNewAtom.
            UpdateI();
            for (unsigned p : deltaIndexed) {
                indices[p]->clearDeltaMaps();
                indices[p]->deltaListed = false;
            }
            deltaIndexed.clear();
            dictionary->clearUnsolved(solved);
            // No rule of this round reported a new atom, so the fixpoint is reached. The test must
            // follow the merge, or the last Delta would be missing from Istore.
            if (!changed) break;
        }
        // Later components may now treat these predicates as final, which lets fillGConjunction
        // drop negative literals whose atom is absent. Before the fixpoint such an atom could
        // still be derived.
        for (unsigned node : depgraph->componentNodes(k)) {
            if (node < solved.size()) solved[node] = 1;
            dictionary->forgetCounts(node);
        }
        completeRecursiveAggrRules();
    }

    timer[T_POSTPROCESSING].start();
    if (Istore.hasPositive()) SimplifyGroundIDB();
    dictionary->forgetCounts();
    dictionary->clear();
    timer[T_POSTPROCESSING].stop();

    timer[T_CONSTRAINTS].start();
    // SimplifyGroundIDB has rebuilt the undefined part of Istore, so lists made during the rule
    // phase may name atoms that are no longer in it. computeIndices creates new indexes for the
    // constraints as needed.
    for (INDEX_TYPE *&i : indices) {
        delete i;
        i = nullptr;
    }
    for (const CONSTRAINT &c : Constraints) {
        if (ignoreConstraint(c)) continue;
        instantiateConstraint(c, TC_CONSTRAINT, &c, &GROUNDING::AddToGroundCONSTRAINTS, error, "constraint", &c);
        if (status != GS_OK) {
            cleanMemory();
            timer[T_CONSTRAINTS].stop();
            return false;
        }
    }
    timer[T_CONSTRAINTS].stop();
    for (const WEAKCONSTRAINT &w : WConstraints) {
        instantiateConstraint(w, TC_WEAK, &w, &GROUNDING::AddToGroundWEAKCONSTRAINTS, error, "weak constraint", &w);
        if (status != GS_OK) {
            cleanMemory();
            return false;
        }
    }
    cleanMemory();
    return true;
}

void GROUNDING::instantiateConstraint(const CONJUNCTION &body, TYPECLAUSE type, const void *clause,
                                      SOLUTION callback, bool &error, const char *, const void *printable) {
    auto print = [&](std::ostream &out) {
        if (type == TC_CONSTRAINT)
            out << *static_cast<const CONSTRAINT *>(printable);
        else
            out << *static_cast<const WEAKCONSTRAINT *>(printable);
    };
    if (OptionStatsGrounding) {
        std::cerr << "               ";
        print(std::cerr);
        std::cerr << '\n';
        timer[T_GROUND_RULE].start();
    }
    OrderedBody ob(*this, body, sizes.data(), nullptr, true, 1);
    if (ob.invalidAggregate())
        status = GS_BAD_AGGREGATE;
    else if (ob.invalidBuiltin())
        status = GS_BAD_BUILTIN;
    else if (!ob.noGround()) {
        bool changed = false;
        InstantiateBody(ob, type, true, clause, changed, callback, UINT_MAX, nullptr);
    }
    stopTimerGroundingRule();
    error = status == GS_BAD_AGGREGATE || status == GS_BAD_BUILTIN;
    if (error) {
        std::cout.flush();
        std::cerr << "Error occurs in \n";
        print(std::cerr);
        std::cerr << '\n';
    }
}

void GROUNDING::InstantiateRule(const RULE &rule, bool isExit, bool &changed, unsigned iteration, unsigned component) {
    if (!rule.body) {
        AddToGroundIDB(&rule, changed, component);
        return;
    }
    for (const LITERAL &l : *rule.body)
        if (!l.negative && !l.atom.isAggregate() && l.atom.getType() == PREDICATE_NAMES::PT_UNDEF) return;
    OrderedBody ob(*this, *rule.body, sizes.data(), deltaSizes, isExit, iteration);
    if (ob.invalidAggregate()) {
        status = GS_BAD_AGGREGATE;
        return;
    }
    if (ob.invalidBuiltin()) {
        status = GS_BAD_BUILTIN;
        return;
    }
    // The first variant of the body may have nothing to ground. For a recursive rule under
    // semi-naive evaluation, later variants are tried until one has work or the last is passed; an
    // exit rule gives up at once.
    if (ob.noGround()) {
        if (isExit) return;
        for (;;) {
            if (!OptionGroundingSemiNaive || ob.atEnd()) return;
            ob.Reorder();
            if (!ob.noGround()) break;
        }
    }
    // Head variables are output variables for the backjumping, since solutions that differ only in
    // other variables can give the same head. Each variable is listed once.
    std::vector<unsigned> headVars;
    if (rule.head)
        for (const ATOM &h : *rule.head)
            for (const TERM &t : h)
                if (t.type == TERM_VARIABLE && std::find(headVars.begin(), headVars.end(), t.value) == headVars.end())
                    headVars.push_back(t.value);
    InstantiateBody(ob, TC_RULE, isExit, &rule, changed, &GROUNDING::AddToGroundIDB, component, &headVars);
}

// ---------------------------------------------------------------- solutions

GATOM GROUNDING::groundAtom(unsigned id, const ATOM &a) {
    // Keeps two cross references: groundIndexOf leads from a table id to the ground atom index,
    // tableIdOf leads back. A known id saves interning the atom again; an id of NONE bypasses both
    // arrays.
    if (id == ATOMTABLE::NONE) return GATOM(a);
    if (id >= groundIndexOf.size()) groundIndexOf.resize(std::max<size_t>(id + 1, 2 * groundIndexOf.size()), ATOMTABLE::NONE);
    unsigned &g = groundIndexOf[id];
    if (g == ATOMTABLE::NONE) {
        g = GATOM::intern(a);
        if (g >= tableIdOf.size()) tableIdOf.resize(std::max<size_t>(g + 1, 2 * tableIdOf.size()), ATOMTABLE::NONE);
        tableIdOf[g] = id;
    }
    assert(g == GATOM(a).getIndex());
    return GATOM(g);
}

unsigned GROUNDING::tableIdOfGround(const GATOM &g) const {
    unsigned i = g.getIndex();
    unsigned id = i < tableIdOf.size() ? tableIdOf[i] : ATOMTABLE::NONE;
    // Ground atoms made without the table's id (aggregates, atoms not in it then).
    if (id == ATOMTABLE::NONE && !g.isAggregate()) id = table.find(g.getAtom());
    assert(id == (g.isAggregate() ? ATOMTABLE::NONE : table.find(g.getAtom())));
    return id;
}

// The facts of a predicate are hashed at its first lookup, and the table keeps pointers into the
// EDB set. Facts added later would be missed and removed ones would leave dangling pointers, so
// the EDB must not change once lookups begin.
bool GROUNDING::edbContains(const ATOM &a) const {
    unsigned p = a.getIndex();
    if (p >= EDB.size()) return false;
    if (p >= edbSets.size()) edbSets.resize(p + 1);
    EDBSET &e = edbSets[p];
    if (!e.built) {
        const ATOMSET &set = EDB.getSet(p);
        // The capacity is a power of two and at least twice the set size: 20 facts give 16, 32,
        // then 64. The mask can thus replace a modulo, and at least half the slots stay empty,
        // which ends the probe for an absent atom.
        size_t cap = 16;
        while (cap < 2 * set.size()) cap *= 2;
        e.slots.assign(cap, {0, nullptr});
        e.mask = cap - 1;
        for (const ATOM &x : set) {
            uint32_t h = ATOMTABLE::hashOf(x);
            size_t i = h & e.mask;
            while (e.slots[i].second) i = (i + 1) & e.mask;
            e.slots[i] = {h, &x};
        }
        e.built = true;
    }
    uint32_t h = ATOMTABLE::hashOf(a);
    for (size_t i = h & e.mask;; i = (i + 1) & e.mask) {
        const auto &s = e.slots[i];
        if (!s.second) return false;
        if (s.first == h && sameAtom(*s.second, a)) return true;
    }
}

// Tells whether a head atom is already certain, so that the rule instance is satisfied and adds
// nothing. On the way it records the heads' table ids in groundHeadFound, NONE for unknown atoms.
// That list is complete only when the result is false, and idOf in AddToGroundIDB relies on this.
bool GROUNDING::trueHead() {
    groundHeadFound.clear();
    for (size_t k = 0; k < groundHead.size(); ++k) {
        unsigned id = table.find(groundHead[k], groundHeadHashes[k]);
        groundHeadFound.push_back(id);
        if (Istore.status(id) == GP_POSITIVE || Delta->status(id) == GP_POSITIVE || NF->status(id) == GP_POSITIVE)
            return true;
    }
    return false;
}

// Collects in out the body literals whose truth is still open under the current substitution.
// Certainly true ones are left out and certainly false ones were rejected by the join, so an empty
// out with nothing pending means that the body holds. Recursive aggregates are put in pending
// until their component is complete.
bool GROUNDING::fillGConjunction(GCONJUNCTION &out, const CONJUNCTION &body, bool withDelta, unsigned component,
                                 std::vector<LITERAL> *pending) {
    const TERM *s = substitution.data();
    for (const LITERAL &l : body) {
        const ATOM &a = l.atom;
        if (a.isAggregate()) {
            const AGGREGATEATOM &agg = a.getAggregate();
            if (isRecursiveAggregate(agg, component)) {
                if (pending) pending->push_back(l);
                continue;
            }
            unsigned inner = aggregateInnerPredicate(agg);
            if (inner != ATOM::NO_PREDICATE && hasNoUndefined(inner)) continue;
            if (agg.assignment) continue;
            // Decided means that the aggregate is satisfied already, or that it is violated under
            // a negation. An undecided aggregate goes into the ground body. A decided one does
            // not, but a function for which needsTrueElement holds still contributes the condition
            // added below.
            const bool decided = agg.isSatisfied(s) || (l.negative && agg.isViolated(s));
            const bool needsTrue = needsTrueElement(agg.getFunction());
            if (decided && !needsTrue) continue;
            ATOM inst(a, s);
            AGGREGATEATOM &ground = inst.getAggregate();
            if (!decided) {
                ground.moveToHashes();
                out.addUnique(GLITERAL(GATOM(inst), l.negative));
            }
            addTrueElementCondition(out, ground.getFunction());
            continue;
        }
        if (a.getType() != PREDICATE_NAMES::PT_IDB) continue;
        ATOM inst(a, s);
        unsigned p = a.getIndex();
        // One lookup serves both interpretations.
        unsigned id = table.find(inst);
        uint8_t inI = Istore.status(id), inDelta = withDelta ? Delta->status(id) : 0;
        bool add;
        // A positive literal stays unless its atom is certain. A negative literal over an unsolved
        // predicate stays, because the atom may still be derived. Over a solved predicate it stays
        // only when the atom is undefined; an absent atom makes it true.
        if (!l.negative) {
            add = !(inI == GP_POSITIVE || inDelta == GP_POSITIVE);
        } else if (!isSolved(p)) {
            add = true;
        } else if (!hasNoUndefined(p)) {
            add = inI == GP_UNDEFINED || inDelta == GP_UNDEFINED;
        } else {
            add = false;
        }
        if (add) out.addUnique(GLITERAL(groundAtom(id, inst), l.negative));
    }
    return true;
}

// Turns one solution of a rule body into a fact, a ground rule or a parked rule, depending on what
// fillGConjunction leaves open. The groundHead and groundBody members are scratch space shared by
// successive calls, so they are cleared before use.
void GROUNDING::AddToGroundIDB(const void *clause, bool &changed, unsigned component) {
    const RULE &r = *static_cast<const RULE *>(clause);
    const DISJUNCTION &head = *r.head;
    const TERM *s = substitution.data();
    // Distinct instantiated head atoms, in order of first occurrence, each
    // hashed once for the lookups and the interning below.
    std::vector<ATOM> &atoms = groundHead;
    atoms.clear();
    groundHeadHashes.clear();
    // A wide head finds its repeats through a hash table, a narrow one by comparing.
    const bool wide = head.size() > 8;
    size_t mask = 0;
    // Open addressing with at least half the slots empty: 9 head atoms give a capacity of 32 and a
    // mask of 31. A slot stores the position in atoms plus one, so that 0 can mark it as empty.
    if (wide) {
        size_t cap = 16;
        while (cap < 2 * head.size()) cap *= 2;
        headSlots.assign(cap, {0, 0});
        mask = cap - 1;
    }
    for (const ATOM &h : head) {
        ATOM a(h, s);
        uint32_t hash = ATOMTABLE::hashOf(a);
        bool dup = false;
        if (wide) {
            size_t i = hash & mask;
            for (; headSlots[i].second; i = (i + 1) & mask)
                if (headSlots[i].first == hash && atoms[headSlots[i].second - 1] == a) {
                    dup = true;
                    break;
                }
            if (!dup) headSlots[i] = {hash, uint32_t(atoms.size() + 1)};
        } else {
            for (const ATOM &b : atoms)
                if (b == a) dup = true;
        }
        if (dup) continue;
        groundHeadHashes.push_back(hash);
        atoms.push_back(std::move(a));
    }
    if (trueHead()) return;
    GCONJUNCTION &gbody = groundBody;
    std::vector<LITERAL> &pending = pendingAggregates;
    gbody.clear();
    pending.clear();
    if (r.body) fillGConjunction(gbody, *r.body, true, component, &pending);
    // Found by trueHead, or new to the table.
    auto idOf = [&](size_t k) {
        unsigned &id = groundHeadFound[k];
        if (id == ATOMTABLE::NONE) id = table.intern(atoms[k], groundHeadHashes[k]);
        return id;
    };
    // A single head with nothing left open is certain and is stored as a positive atom instead of
    // a rule. With two heads, such as a v b without a body, neither atom is certain and the rule
    // is kept.
    if (gbody.empty() && pending.empty() && atoms.size() < 2) {
        // A fact.
        const ATOM &a = atoms[0];
        unsigned id = idOf(0);
        if (NF->addPositive(id, a.getIndex()).second == GSTORE::INSERTED) {
            changed = true;
            ++nfSizes[a.getIndex()];
        }
        return;
    }
    std::vector<GATOM> &gheads = groundHeadIds;
    gheads.clear();
    for (size_t k = 0; k < atoms.size(); ++k) gheads.push_back(groundAtom(idOf(k), atoms[k]));
    // A parked rule takes the substitution along, since its pending aggregates still contain
    // variables and the next solution overwrites the shared array. completeRecursiveAggrRules
    // finishes these rules after the fixpoint. The moved body is scratch and is cleared at the
    // next call.
    if (!pending.empty())
        recursiveAggrRules.push_back({gheads, std::move(gbody), std::move(pending), substitution});
    else if (gbody.empty())
        GroundIDB.emplace_back(gheads.data(), unsigned(gheads.size()), nullptr, 0, false);
    else
        GroundIDB.emplace_back(gheads, &gbody);
    // trueHead has ruled out certain heads, so these atoms are only possibly true and enter NF as
    // undefined unless a store has them so already. Clearing noUndefined makes later bodies keep
    // literals over the predicate.
    for (size_t k = 0; k < atoms.size(); ++k) {
        const ATOM &a = atoms[k];
        unsigned id = idOf(k);
        if (Istore.status(id) == GP_UNDEFINED || Delta->status(id) == GP_UNDEFINED || NF->status(id) == GP_UNDEFINED)
            continue;
        NF->addUndefined(id, a.getIndex());
        changed = true;
        unsigned p = a.getIndex();
        noUndefined[p] = 0;
        ++nfSizes[p];
    }
}

void GROUNDING::AddToGroundCONSTRAINTS(const void *clause, bool &, unsigned) {
    const CONSTRAINT &c = *static_cast<const CONSTRAINT *>(clause);
    GCONJUNCTION &gbody = groundBody;
    gbody.clear();
    // Constraints run after the last component, when UpdateI has moved the derived atoms into
    // Istore, so Delta is not consulted.
    fillGConjunction(gbody, c, false, UINT_MAX, nullptr);
    if (!gbody.empty()) {
        GroundConstraints.emplace_back(gbody);
        return;
    }
    // An empty ground body means that the constraint is violated whatever the solver chooses, so
    // there is no answer set. The stores are emptied, and the status makes InstantiateBody and
    // Ground stop without reporting an error.
    status = GS_ALWAYS_VIOLATED;
    if (printInstantiation)
        std::cout << "% The following constraint will always be violated\n"
                  << "% " << c << '\n'
                  << "% so this program does not have any answer set.\n"
                  << ":- not a_Constant_Never_Occurring_In_Regular_Programs.\n";
    GroundIDB.clear();
    GroundConstraints.clear();
}

void GROUNDING::fatalInputError() {
    table.releaseBelow(0, true);
    PlainExit(1);
}

void GROUNDING::AddToGroundWEAKCONSTRAINTS(const void *clause, bool &, unsigned) {
    const WEAKCONSTRAINT &w = *static_cast<const WEAKCONSTRAINT *>(clause);
    GCONJUNCTION &gbody = groundBody;
    gbody.clear();
    fillGConjunction(gbody, w, false, UINT_MAX, nullptr);
    const TERM *s = substitution.data();
    // A constant weight is taken as stored, while one bound through a variable is checked and
    // multiplied by WEIGHT_UNIT: 5 becomes 5000. The check divides the limit instead of
    // multiplying the value, so it cannot overflow itself.
    TERM weight = w.weight;
    if (weight.type == TERM_VARIABLE) {
        TERM v = s[weight.value];
        // The weight is kept in thousandths: a value whose thousandfold does
        // not fit is as bad as a negative one.
        if (v.type != TERM_INTEGER || v.getInt() < 0 || v.getInt() > MAX_STORED_WEIGHT / WEIGHT_UNIT) {
            std::cout.flush();
            std::cerr << "Weight must be a non-negative integer in " << w << std::endl;
            fatalInputError();
        }
        weight = TERM(int(v.getInt() * WEIGHT_UNIT), 0);
    }
    TERM level = w.level;
    if (level.type == TERM_VARIABLE) {
        TERM v = s[level.value];
        if (v.type != TERM_INTEGER || v.getInt() <= 0) {
            std::cout.flush();
            std::cerr << "Level must be a positive integer in " << w << std::endl;
            fatalInputError();
        }
        level = v;
    }
    // A weight of 0 costs nothing, so the instance is not stored, yet its level still counts for
    // the maximum below. An instance with an empty ground body is violated in every answer set and
    // goes to a list of its own.
    if (weight.getInt() != 0) {
        if (gbody.empty())
            ViolatedWConstraints.emplace_back(gbody, weight, level);
        else
            GroundWConstraints.emplace_back(gbody, weight, level);
    }
    if (unsigned(level.getInt()) > MaxWeakConstraintLevel) MaxWeakConstraintLevel = unsigned(level.getInt());
}

// Keeps filled Istore indexes in step with an atom that UpdateI has just added. An argState of 2
// or more marks an argument whose Istore map is filled. Others are skipped, because their first
// fill reads the whole store and would list the atom twice.
void GROUNDING::indexNewAtom(unsigned id) {
    const ATOM &a = table.atom(id);
    INDEX_TYPE *ix = a.getIndex() < indices.size() ? indices[a.getIndex()] : nullptr;
    if (!ix || ix->getIndexType() == INDEX_TYPE::ON_EDB) return;
    for (unsigned arg = 0; arg < ix->argState.size(); ++arg)
        if (ix->argState[arg] >= 2 && arg < a.getArity()) ix->iMaps[arg][a.getParam(arg)].push_back(id);
    // Appended with the primary lists, the refined lists keep their order.
    for (INDEX_TYPE::COMPOSITE &c : ix->composites)
        if (c.iFilled && INDEX_TYPE::coversArgs(a, c.args))
            c.iMap[INDEX_TYPE::compositeKey(a.args(), c.args)].push_back(id);
}

// Merges Delta into Istore at the end of a round, certain atoms in the first pass and undefined
// ones in the second. The Delta counts drop to 0 because the next swap makes this array the one
// for NF, which counts up from there.
void GROUNDING::UpdateI() {
    for (int pass = 0; pass < 2; ++pass) {
        uint8_t want = pass == 0 ? GP_POSITIVE : GP_UNDEFINED;
        for (unsigned p : Delta->usedPredicates()) {
            for (unsigned id : Delta->get(p)) {
                if (Delta->status(id) != want) continue;
                ++sizes[p];
                deltaSizes[p] = 0;
                bool fresh = want == GP_POSITIVE ? Istore.addPositive(id, p).second == GSTORE::INSERTED
                                                 : Istore.addUndefined(id, p);
                if (fresh) {
                    indexNewAtom(id);
                    if (dictionary) dictionary->noteAtomInI(p, table.atom(id));
                }
            }
        }
    }
}

// Uses the certain atoms of all components to shrink the ground rules. Satisfied rules and rules
// with a false body go, certain positive literals are taken out, and the undefined part of Istore
// is rebuilt from the remaining heads.
void GROUNDING::SimplifyGroundIDB() {
    unsigned n = GATOM::size();
    std::vector<uint8_t> certain(n, 0);
    for (unsigned i = 0; i < n; ++i) {
        unsigned id = tableIdOfGround(GATOM(i));
        certain[i] = id != ATOMTABLE::NONE && Istore.status(id) == GP_POSITIVE;
    }
    Istore.clearUndefined();
    for (size_t i = 0; i < GroundIDB.size();) {
        GRULE &r = GroundIDB[i];
        bool drop = false;
        // A certain head atom satisfies the rule, and a certain atom under negation makes its body
        // false.
        for (const GATOM &h : r.head())
            if (certain[h.getIndex()]) drop = true;
        for (const GLITERAL &l : r.negBody())
            if (certain[l.atom.getIndex()]) drop = true;
        if (drop) {
            // Removal moves the last rule into the gap, so the order of GroundIDB changes and i
            // stays put to examine the moved rule. The guard avoids moving a rule onto itself.
            if (i + 1 != GroundIDB.size()) GroundIDB[i] = std::move(GroundIDB.back());
            GroundIDB.pop_back();
            continue;
        }
        for (const GATOM &h : r.head()) {
            unsigned id = tableIdOfGround(h);
            if (id != ATOMTABLE::NONE)
                Istore.addUndefined(id, h.getAtom().getIndex());
            else
                Istore.addUndefined(h.getAtom());
        }
        for (unsigned k = 0; k < r.posSize();) {
            if (certain[r.getBodyLiteral(k).atom.getIndex()])
                r.removePositive(k);
            else
                ++k;
        }
        ++i;
    }
}

// Tells whether a constraint can be skipped. The main case is a pair of atoms from one disjunctive
// head: with a(X) v b(X) :- d(X) as the only rule for a and b, minimality keeps a(t) and b(t) from
// being true together, so :- a(X), b(X) has no effect.
bool GROUNDING::ignoreConstraint(const CONSTRAINT &c) const {
    const LITERAL *P = nullptr;
    size_t k = 0;
    for (; k < c.firstNegative(); ++k)
        if (c[k].atom.getType() == PREDICATE_NAMES::PT_IDB && !c[k].atom.isAggregate()) {
            P = &c[k];
            break;
        }
    if (!P) return false;
    int comp = componentOf(P->atom.getIndex());
    if (comp < 0) return true;
    const PROGRAM &prog = depgraph->subprogram(unsigned(comp));
    // Searches the rules of P's component and succeeds when exactly one of them has the predicate
    // in its head; out is then that rule.
    auto singleDefinition = [&](const ATOM &a, const RULE *&out) {
        out = nullptr;
        unsigned found = 0;
        for (const RULE *r : prog.rules) {
            bool defines = false;
            if (r->head)
                for (const ATOM &h : *r->head)
                    if (h.getIndex() == a.getIndex()) defines = true;
            if (defines) {
                ++found;
                out = r;
            }
        }
        return found == 1;
    };
    const RULE *R = nullptr;
    if (!singleDefinition(P->atom, R)) return false;
    bool anyQ = false;
    // Each further positive IDB atom must have the arguments of P, a predicate not used earlier in
    // the body, and the same single defining rule. Otherwise the exclusion is not proven and the
    // constraint is kept.
    for (size_t q = k + 1; q < c.firstNegative(); ++q) {
        const ATOM &Q = c[q].atom;
        if (Q.isAggregate() || Q.getType() != PREDICATE_NAMES::PT_IDB) continue;
        if (componentOf(Q.getIndex()) < 0) return true;
        if (Q.getArity() != P->atom.getArity()) return false;
        for (unsigned j = 0; j < Q.getArity(); ++j)
            if ((Q.getParam(j) != P->atom.getParam(j)) != 0) return false;
        for (size_t b = 0; b < q; ++b)
            if (!c[b].atom.isAggregate() && c[b].atom.getIndex() == Q.getIndex()) return false;
        const RULE *RQ = nullptr;
        if (!singleDefinition(Q, RQ) || RQ != R) return false;
        anyQ = true;
    }
    if (!anyQ) return false;
    // The head atoms must share one argument list too. With a(X) v b(Y), the atoms a(1) and b(1)
    // can come from different instances, so both may be true.
    const ATOM &first = (*R->head)[0];
    for (const ATOM &h : *R->head) {
        if (h.getArity() != first.getArity()) return false;
        for (unsigned j = 0; j < h.getArity(); ++j)
            if ((h.getParam(j) != first.getParam(j)) != 0) return false;
    }
    return true;
}

void GROUNDING::cleanMemory() {
    DeltaA.clear();
    NFA.clear();
    dictionary.reset();
    for (INDEX_TYPE *&i : indices) {
        delete i;
        i = nullptr;
    }
    deltaIndexed.clear();
    Istore.moveInto(I);
    BUILTIN_TYPE::clearIndexBuiltinMap();
}

void GROUNDING::printTimer() const {
    const TIMER &t = timer[T_GROUND_RULE];
    if (t.sec < 0 || t.usec < 0)
        std::cerr << "TIMING ERROR.";
    else
        std::cerr << std::setw(5) << std::setfill(' ') << t.sec << '.' << std::setw(6) << std::setfill('0') << t.usec
                  << std::setfill(' ');
    std::cerr << "   inst. time \n"
              << "               " << std::string(30, '-') << "\n\n";
}

void GROUNDING::stopTimerGroundingRule() {
    if (!OptionStatsGrounding) return;
    timer[T_GROUND_RULE].stop();
    printTimer();
    timer[T_GROUND_RULE].reset();
}

// ---------------------------------------------------------------- indices and cells

void GROUNDING::fillStoreMap(INDEX_TYPE &index, unsigned arg, bool delta) {
    auto &map = delta ? index.deltaMaps[arg] : index.iMaps[arg];
    const std::vector<unsigned> &ids = delta ? Delta->get(index.pred) : Istore.sorted(index.pred);
    for (unsigned id : ids) {
        const ATOM &a = table.atom(id);
        if (arg < a.getArity()) map[a.getParam(arg)].push_back(id);
    }
}

// Makes sure that the predicate has an index and that argument arg is filled. The type is fixed at
// creation: an index made as ON_I for a non-recursive use gets no Delta maps, and findInPart then
// scans Delta instead.
void GROUNDING::createIndexFor(const ATOM &a, unsigned arg, bool recursive) {
    unsigned p = a.getIndex();
    if (p >= indices.size()) return;
    PREDICATE_NAMES::TYPE kind = a.getType();
    INDEX_TYPE *&ix = indices[p];
    if (kind == PREDICATE_NAMES::PT_EDB) {
        if (!ix) ix = new INDEX_TYPE(p, a.getArity(), INDEX_TYPE::ON_EDB);
        if (ix->getIndexType() != INDEX_TYPE::ON_EDB) return;
        ensureFilled(*ix, arg, PART_EDB);
    } else if (kind == PREDICATE_NAMES::PT_IDB) {
        if (!ix) ix = new INDEX_TYPE(p, a.getArity(), recursive ? INDEX_TYPE::ON_I_DELTANF : INDEX_TYPE::ON_I);
        ensureFilled(*ix, arg, PART_I_POS);
        if (recursive) ensureFilled(*ix, arg, PART_DELTA_POS);
    }
}

void GROUNDING::ensureFilled(INDEX_TYPE &ix, unsigned arg, PART_OF_INTERPRET part) {
    if (arg >= ix.argState.size()) return;
    // Fill state of one argument: 0 nothing, 1 facts, 2 Istore, 3 Istore and Delta. A part already
    // filled is not filled again, as that would enter each atom twice.
    int &state = ix.argState[arg];
    if (ix.getIndexType() == INDEX_TYPE::ON_EDB) {
        if (state == 0) {
            auto &map = ix.edb[arg];
            for (const ATOM &a : EDB.getSet(ix.pred))
                if (arg < a.getArity()) map[a.getParam(arg)].push_back(&a);
            state = 1;
        }
        return;
    }
    if (state == 0) {
        fillStoreMap(ix, arg, false);
        state = 2;
    }
    if ((part == PART_DELTA_POS || part == PART_DELTA_UNDEF) && state == 2 &&
        ix.getIndexType() == INDEX_TYPE::ON_I_DELTANF) {
        fillStoreMap(ix, arg, true);
        state = 3;
        // Ground goes through deltaIndexed after each round to clear the Delta maps, and the flag
        // keeps a predicate from being listed twice.
        if (!ix.deltaListed) {
            ix.deltaListed = true;
            deltaIndexed.push_back(ix.pred);
        }
    }
}

// Picks one argument per literal to index before the join runs: among those bound by constants or
// earlier literals, the one with the highest selectivity. For p(X), q(X,Y) that is argument 0 of
// q, because X is recorded at position 0.
void GROUNDING::computeIndices(const OrderedBody &body) {
    std::vector<int> recorded(body.maxVariable() + 1, -1);
    for (unsigned i = 0; i < body.size(); ++i) {
        const LITERAL &l = body.at(i);
        const ATOM *a = nullptr;
        bool inner = false;
        if (l.atom.isAggregate()) {
            const AGGREGATEFUNCTION &f = l.atom.getAggregate().getFunction();
            if (!f.conj.empty() && !f.conj[0].atom.isAggregate()) {
                a = &f.conj[0].atom;
                inner = true;
            }
        } else if (!l.negative && !isBuiltinAtom(l.atom) && l.atom.getArity() > 0) {
            a = &l.atom;
        }
        if (!a) continue;
        std::vector<unsigned> boundArgs;
        bool recordedHere = false;
        for (unsigned j = 0; j < a->getArity(); ++j) {
            // recorded holds the position where a variable was first seen. One first seen in this
            // same literal, like the second X of q(X,X), has no value yet when the lookup is made,
            // so it does not count as bound.
            const TERM &t = a->getParam(j);
            if (t.type != TERM_VARIABLE) {
                boundArgs.push_back(j);
            } else if (t.value < recorded.size() && recorded[t.value] != -1 && recorded[t.value] != int(i)) {
                boundArgs.push_back(j);
            } else if (t.value < recorded.size() && recorded[t.value] == -1) {
                recorded[t.value] = int(i);
                recordedHere = true;
            }
        }
        if (!recordedHere || boundArgs.empty()) continue;
        bool recursive =
            !inner && !isEDBAtom(*a) && !isBuiltinAtom(*a) && !isSolved(a->getIndex());
        bool selRecursive = !isEDBAtom(*a) && !isSolved(a->getIndex());
        double best = -1.0;
        int choice = -1;
        for (unsigned j : boundArgs) {
            double s = dictionary->getSelectivity(*a, selRecursive, j, Delta);
            if (s > best) {
                best = s;
                choice = int(j);
            }
        }
        if (choice >= 0) createIndexFor(*a, unsigned(choice), recursive);
    }
}

// A lookup list longer than this is refined by the other bound arguments.
static constexpr size_t REFINE_AT = 8;

INDEX_TYPE::COMPOSITE &GROUNDING::compositeFor(INDEX_TYPE &ix, unsigned primary, uint64_t args,
                                               PART_OF_INTERPRET part) {
    // Finds or creates the refinement of a primary argument by the bit mask args and fills just
    // the requested part. The primary map must already be filled for that part, as it is the only
    // source; findInPart calls ensureFilled first.
    INDEX_TYPE::COMPOSITE *c = nullptr;
    for (INDEX_TYPE::COMPOSITE &k : ix.composites)
        if (k.primary == primary && k.args == args) c = &k;
    if (!c) {
        c = &ix.composites.emplace_back();
        c->primary = primary;
        c->args = args;
    }
    // Built from the primary map as it stands, list by list, so that every
    // refined list follows its primary list's order.
    if (part == PART_EDB) {
        if (!c->edbFilled) {
            for (const auto &entry : ix.edb[primary])
                for (const ATOM *a : entry.second)
                    if (INDEX_TYPE::coversArgs(*a, args)) c->edb[INDEX_TYPE::compositeKey(a->args(), args)].push_back(a);
            c->edbFilled = true;
        }
    } else if (part == PART_DELTA_POS || part == PART_DELTA_UNDEF) {
        if (!c->deltaFilled) {
            for (const auto &entry : ix.deltaMaps[primary])
                for (unsigned id : entry.second)
                    if (INDEX_TYPE::coversArgs(table.atom(id), args))
                        c->deltaMap[INDEX_TYPE::compositeKey(table.atom(id).args(), args)].push_back(id);
            c->deltaFilled = true;
        }
    } else if (!c->iFilled) {
        for (const auto &entry : ix.iMaps[primary])
            for (unsigned id : entry.second)
                if (INDEX_TYPE::coversArgs(table.atom(id), args))
                    c->iMap[INDEX_TYPE::compositeKey(table.atom(id).args(), args)].push_back(id);
        c->iFilled = true;
    }
    return *c;
}

// Narrows the cell's lookup list to the atoms that also agree on its other
// bound arguments, when the list is long.
void GROUNDING::refineLookup(cell &c, const LITERAL &l, INDEX_TYPE &ix, PART_OF_INTERPRET part) {
    size_t n = part == PART_EDB ? c.edbVec->size() : c.ids->size();
    if (n <= REFINE_AT) return;
    const ATOM &a = l.atom;
    // The mask covers arguments 0 to 63, so 64 slots suffice. m &= m - 1 drops the lowest set bit:
    // with boundArgs = 6 the loop visits arguments 1 and 2.
    TERM values[64];
    for (uint64_t m = c.boundArgs; m; m &= m - 1) {
        unsigned j = unsigned(__builtin_ctzll(m));
        const TERM &t = a.getParam(j);
        values[j] = t.type == TERM_VARIABLE ? substitution[t.value] : t;
    }
    // Match compares every argument of a candidate again, so a key shared by different values
    // would cost time but not correctness.
    const uint64_t key = INDEX_TYPE::compositeKey(values, c.boundArgs);
    INDEX_TYPE::COMPOSITE &k = compositeFor(ix, unsigned(c.indexedArg), c.boundArgs, part);
    if (part == PART_EDB) {
        auto it = k.edb.find(key);
        c.edbVec = it == k.edb.end() ? nullptr : &it->second;
        return;
    }
    auto &map = (part == PART_DELTA_POS || part == PART_DELTA_UNDEF) ? k.deltaMap : k.iMap;
    auto it = map.find(key);
    c.ids = it == map.end() ? &GSTORE::empty() : &it->second;
}

// Prepares a literal's cursor for the current bindings. It must run when the walk moves forward
// onto the literal, as the masks record which variables are unbound at that moment. On a jump back
// the cell is kept, so the enumeration goes on where it stopped.
void GROUNDING::makeCell(cell &c, const LITERAL &l, CONSIDER_INTERPRETATION mode) {
    c.bindMask = 0;
    c.boundArgs = 0;
    c.wideMask.clear();
    c.mode = mode;
    c.part = PART_EDB;
    c.intCounter = 0;
    c.indexedArg = -1;
    c.hasCursor = false;
    c.source = cell::NONE;
    c.fullyBound = true;
    const ATOM &a = l.atom;
    c.predicateKind = a.isAggregate() ? PREDICATE_NAMES::PT_AGGREGATE : a.getType();
    if (a.isAggregate() || l.negative) return;
    for (unsigned j = 0; j < a.getArity(); ++j) {
        const TERM &t = a.getParam(j);
        // bindMask marks the arguments that this literal binds and restore clears. In p(X,X) with
        // X unbound both bits are set: Match binds X at the first and compares at the second.
        // Arguments from 64 on go to wideMask and take no part in boundArgs.
        if (t.type == TERM_VARIABLE && substitution[t.value].type == TERM_NULLCONST) {
            if (j < 64)
                c.bindMask |= uint64_t(1) << j;
            else
                c.wideMask.push_back(j);
            c.fullyBound = false;
        } else if (j < 64) {
            c.boundArgs |= uint64_t(1) << j;
        }
    }
    // A built-in computes its values and a fully bound literal needs a single membership test, so
    // neither uses a cursor.
    if (c.predicateKind == PREDICATE_NAMES::PT_BUILTIN || c.fullyBound) return;
    unsigned p = a.getIndex();
    if (p < indices.size() && indices[p]) {
        // The bound argument with the best selectivity known to the dictionary is taken. Without a
        // dictionary all score 0.0 and the first bound argument wins.
        double best = -1.0;
        for (unsigned j = 0; j < a.getArity(); ++j) {
            if (c.masked(j)) continue;
            double s = dictionary ? dictionary->peek(p, j) : 0.0;
            if (s > best) {
                best = s;
                c.indexedArg = int(j);
            }
        }
    }
    c.hasCursor = true;
    setpInstances(c, l);
}

// Points the cell at the first candidate of one part and tells whether there is one. It uses the
// chosen index when that has maps for the part, and otherwise scans the predicate's atoms.
bool GROUNDING::findInPart(cell &c, const LITERAL &l, PART_OF_INTERPRET part) {
    c.part = part;
    const ATOM &a = l.atom;
    unsigned p = a.getIndex();
    INDEX_TYPE *ix = (c.indexedArg >= 0 && p < indices.size()) ? indices[p] : nullptr;
    bool deltaPart = part == PART_DELTA_POS || part == PART_DELTA_UNDEF;
    if (ix && deltaPart && ix->getIndexType() != INDEX_TYPE::ON_I_DELTANF) ix = nullptr;
    if (ix && part == PART_EDB && ix->getIndexType() != INDEX_TYPE::ON_EDB) ix = nullptr;
    if (ix && part != PART_EDB && ix->getIndexType() == INDEX_TYPE::ON_EDB) ix = nullptr;
    // The id lists mix both statuses, so wanted tells the walk which ids to pass over. The same
    // list is walked once for the certain atoms and once for the undefined ones.
    c.wanted = (part == PART_I_POS || part == PART_DELTA_POS) ? GP_POSITIVE : GP_UNDEFINED;
    c.store = deltaPart ? Delta : static_cast<const GSTORE *>(&Istore);
    c.pos = 0;
    if (!ix) {
        if (part == PART_EDB) {
            const ATOMSET &s = EDB.getSet(p);
            c.source = cell::SCAN_EDB;
            c.edbCur = s.begin();
            c.edbEnd = s.end();
            return c.edbCur != c.edbEnd;
        }
        c.source = cell::SCAN_STORE;
        c.ids = deltaPart ? &Delta->get(p) : &Istore.sorted(p);
    } else {
        // The index the cell chose is filled on demand.
        ensureFilled(*ix, unsigned(c.indexedArg), part);
        const TERM &t = a.getParam(unsigned(c.indexedArg));
        TERM key = t.type == TERM_VARIABLE ? substitution[t.value] : t;
        if (part == PART_EDB) {
            c.source = cell::INDEX_EDB;
            auto &map = ix->edb[unsigned(c.indexedArg)];
            auto it = map.find(key);
            c.edbVec = it == map.end() ? nullptr : &it->second;
            // x & (x - 1) is nonzero when at least two arguments are bound: 6 & 5 = 4, but 4 & 3 =
            // 0. With a single bound argument the primary list is already exact.
            if (c.edbVec && (c.boundArgs & (c.boundArgs - 1))) refineLookup(c, l, *ix, part);
            return c.edbVec != nullptr;
        }
        c.source = cell::INDEX_STORE;
        auto &map = deltaPart ? ix->deltaMaps[unsigned(c.indexedArg)] : ix->iMaps[unsigned(c.indexedArg)];
        auto it = map.find(key);
        c.ids = it == map.end() ? &GSTORE::empty() : &it->second;
        if (c.boundArgs & (c.boundArgs - 1)) refineLookup(c, l, *ix, part);
    }
    while (c.pos < c.ids->size() && c.store->status((*c.ids)[c.pos]) != c.wanted) ++c.pos;
    return c.pos < c.ids->size();
}

void GROUNDING::setpInstances(cell &c, const LITERAL &l) {
    if (l.atom.getType() == PREDICATE_NAMES::PT_EDB) {
        findInPart(c, l, PART_EDB);
        return;
    }
    // Tries the parts in a fixed order until one has a candidate. nextPart goes on from c.part in
    // the same order, so the two must agree. If all parts are empty, the cell stays on the last
    // one and current returns null.
    switch (c.mode) {
    case CI_I:
        if (!findInPart(c, l, PART_I_POS)) findInPart(c, l, PART_I_UNDEF);
        break;
    case CI_DELTA:
        if (!findInPart(c, l, PART_DELTA_POS)) findInPart(c, l, PART_DELTA_UNDEF);
        break;
    case CI_BOTH:
        if (!findInPart(c, l, PART_I_POS) && !findInPart(c, l, PART_I_UNDEF) && !findInPart(c, l, PART_DELTA_POS))
            findInPart(c, l, PART_DELTA_UNDEF);
        break;
    }
}

const ATOM *GROUNDING::current(const cell &c) const {
    switch (c.source) {
    case cell::SCAN_EDB: return c.edbCur != c.edbEnd ? &*c.edbCur : nullptr;
    case cell::INDEX_EDB: return c.edbVec && c.pos < c.edbVec->size() ? (*c.edbVec)[c.pos] : nullptr;
    case cell::SCAN_STORE:
    case cell::INDEX_STORE: return c.pos < c.ids->size() ? &table.atom((*c.ids)[c.pos]) : nullptr;
    default: return nullptr;
    }
}

bool GROUNDING::nextPart(cell &c, const LITERAL &l) {
    if (c.part == PART_EDB) return false;
    // CI_BOTH steps through consecutive enum values, so PART_OF_INTERPRET must keep the order
    // Istore certain, Istore undefined, Delta certain, Delta undefined. Empty parts are passed
    // over.
    for (;;) {
        PART_OF_INTERPRET next;
        if (c.mode == CI_I && c.part == PART_I_POS)
            next = PART_I_UNDEF;
        else if (c.mode == CI_DELTA && c.part == PART_DELTA_POS)
            next = PART_DELTA_UNDEF;
        else if (c.mode == CI_BOTH && c.part < PART_DELTA_UNDEF)
            next = PART_OF_INTERPRET(c.part + 1);
        else
            return false;
        if (findInPart(c, l, next)) return true;
    }
}

void GROUNDING::advance(cell &c, const LITERAL &l) {
    switch (c.source) {
    case cell::SCAN_EDB:
        ++c.edbCur;
        if (c.edbCur != c.edbEnd) return;
        break;
    case cell::INDEX_EDB:
        ++c.pos;
        if (c.pos < c.edbVec->size()) return;
        break;
    case cell::SCAN_STORE:
    case cell::INDEX_STORE:
        ++c.pos;
        while (c.pos < c.ids->size() && c.store->status((*c.ids)[c.pos]) != c.wanted) ++c.pos;
        if (c.pos < c.ids->size()) return;
        break;
    default: return;
    }
    if (!nextPart(c, l)) c.source = cell::NONE;
}

// ---------------------------------------------------------------- matching

bool GROUNDING::Match(const LITERAL &l, cell &c) {
    // Binds the literal's open variables to the next fitting candidate, or returns false when none
    // is left. A further call continues the enumeration, provided the variables were unbound in
    // between; backToLit does this for the literal it returns to.
    if (c.predicateKind == PREDICATE_NAMES::PT_BUILTIN) return MatchBuiltin(l, c);
    // A fully bound literal binds no variable, so it is not a jump target and does not have to
    // offer a second answer.
    if (c.fullyBound) return matchBoundLiteral(l, c.mode);
    const ATOM &a = l.atom;
    unsigned n = a.getArity();
    const TERM *args = a.args();
    TERM *s = substitution.data();
    while (const ATOM *cand = current(c)) {
        ++candidatesVisited;
        const TERM *ca = cand->args();
        bool ok = true;
        for (unsigned j = 0; j < n; ++j) {
            const TERM &t = args[j];
            if (t.type == TERM_VARIABLE) {
                TERM &b = s[t.value];
                if (b.type == TERM_NULLCONST && c.masked(j)) {
                    b = ca[j];
                    continue;
                }
                if (!sameTerm(b, ca[j])) {
                    ok = false;
                    break;
                }
            } else if (!sameTerm(t, ca[j])) {
                ok = false;
                break;
            }
        }
        if (ok) {
            // The cursor moves on before success is reported, so the next call starts with a new
            // candidate. The terms have been copied into the substitution by then.
            advance(c, l);
            return true;
        }
        // A mismatch may come after earlier arguments have bound variables, so these are cleared
        // before the next candidate.
        restore(l, c);
        advance(c, l);
    }
    return false;
}

bool GROUNDING::MatchBuiltin(const LITERAL &l, cell &c) {
    const BUILTIN_TYPE *b = BUILTIN_TYPE::find(l.atom.getIndex());
    if (!b) return false;
    return b->evaluate(l, substitution.data(), c.intCounter);
}

bool GROUNDING::matchBoundLiteral(const LITERAL &l, CONSIDER_INTERPRETATION mode) const {
    ATOM a(l.atom, substitution.data());
    if (a.getType() == PREDICATE_NAMES::PT_EDB) return edbContains(a);
    unsigned id = table.find(a);
    switch (mode) {
    case CI_I: return Istore.status(id) != 0;
    case CI_DELTA: return Delta->status(id) != 0;
    default: return Istore.status(id) != 0 || Delta->status(id) != 0;
    }
}

// A negative literal fails only on a certain atom. With a merely undefined one the join goes on,
// and fillGConjunction keeps the literal in the ground body.
bool GROUNDING::negativeLiteralIsFalse(const LITERAL &l) const {
    ATOM a(l.atom, substitution.data());
    if (a.getType() == PREDICATE_NAMES::PT_EDB) return edbContains(a);
    unsigned id = table.find(a);
    return Istore.status(id) == GP_POSITIVE || Delta->status(id) == GP_POSITIVE;
}

void GROUNDING::restore(const LITERAL &l, const cell &c) {
    const ATOM &a = l.atom;
    if (a.isAggregate()) return;
    unsigned n = a.getArity();
    for (unsigned j = 0; j < n; ++j)
        if (c.masked(j)) substitution[a.getParam(j).value] = TERM();
}

// Aggregates and functional built-ins are not retried for another outcome, so the walk passes on
// to the literals that bind their variables. #int can hand out further values and therefore stays
// a target.
bool GROUNDING::nonTarget(const LITERAL &l) {
    if (l.atom.isAggregate()) return true;
    if (!isBuiltinAtom(l.atom)) return false;
    const BUILTIN_TYPE *b = BUILTIN_TYPE::find(l.atom.getIndex());
    return !(b && b->getId() == BUILTIN_TYPE::INT);
}

// ---------------------------------------------------------------- backjumping

template <class F>
void BACKJUMPING::forEachVariable(const OrderedBody &body, unsigned position, F &&f) const {
    const LITERAL &l = body.at(position);
    if (l.atom.isAggregate()) {
        for (unsigned v : body.globalVarsAt(position)) f(v);
        return;
    }
    for (const TERM &t : l.atom)
        if (t.type == TERM_VARIABLE) f(t.value);
}

// Resets the tables for one literal order, so computeStructures must follow, and both are repeated
// after each Reorder. A head variable may have a higher number than those of the body, hence the
// second look at nVariables.
void BACKJUMPING::init(const OrderedBody &body, const std::vector<unsigned> *head) {
    headVars = head;
    nLiterals = int(body.size());
    nVariables = body.hasVariables() ? int(body.maxVariable()) + 1 : 0;
    if (head)
        for (unsigned v : *head)
            if (int(v) + 1 > nVariables) nVariables = int(v) + 1;
    binders.assign(size_t(nVariables), -1);
    closestBinders.assign(size_t(nLiterals), -1);
    closestBindersOV.assign(size_t(nLiterals), -1);
    outputVars.resize(unsigned(nVariables));
    conflictSet.resize(unsigned(nVariables));
    outputLiterals.clear();
    greatestBinderOV = -1;
    if (head)
        for (unsigned v : *head) outputVars.set(v);
}

// Works out for a fixed literal order which literal binds each variable and where to go on
// failure. In a(X), b(Y), c(X), X is bound at 0 and Y at 1, so closestBinders of c is 0: when c(X)
// fails, other values of Y cannot help and b is skipped.
void BACKJUMPING::computeStructures(const OrderedBody &body, const GROUNDING &g, TYPECLAUSE type) {
    VARSET bound;
    bound.resize(unsigned(nVariables));
    for (int d = 0; d < nLiterals; ++d) {
        const LITERAL &l = body.at(unsigned(d));
        const ATOM &a = l.atom;
        if (!l.negative) {
            if (a.isAggregate()) {
                const AGGREGATEATOM &agg = a.getAggregate();
                // An assignment aggregate binds its lower guard variable if no earlier literal
                // has; other aggregates bind nothing.
                if (agg.assignment && agg.lowerGuard.type == TERM_VARIABLE && !bound.test(agg.lowerGuard.value)) {
                    bound.set(agg.lowerGuard.value);
                    binders[agg.lowerGuard.value] = d;
                }
            } else {
                for (const TERM &t : a)
                    if (t.type == TERM_VARIABLE && !bound.test(t.value)) {
                        bound.set(t.value);
                        binders[t.value] = d;
                    }
            }
        }
        int closest = -1;
        forEachVariable(body, unsigned(d), [&](unsigned v) {
            int b = binders[v];
            if (b != d && b > closest) closest = b;
        });
        closestBinders[size_t(d)] = closest;
        // Output variables are those of the head plus those of literals that may appear in the
        // ground body. Literals over solved predicates without undefined atoms do not appear
        // there. In a weak constraint all literals count, because each violated instance adds its
        // own cost.
        bool counts;
        if (type == TC_WEAK) {
            counts = true;
        } else {
            unsigned p = a.getIndex();
            if (a.isAggregate()) p = aggregateInnerPredicate(a.getAggregate());
            counts = p == ATOM::NO_PREDICATE || !g.isSolved(p) || !g.hasNoUndefined(p);
        }
        if (counts) forEachVariable(body, unsigned(d), [&](unsigned v) { outputVars.set(v); });
    }
    std::vector<uint8_t> isOutputLiteral(size_t(nLiterals), 0);
    for (int v = 0; v < nVariables; ++v)
        if (outputVars.test(unsigned(v)) && binders[size_t(v)] >= 0) isOutputLiteral[size_t(binders[size_t(v)])] = 1;
    outputLiterals.clear();
    int last = -1;
    // For h(X) :- e(X), f(X,Y) over facts, only X is an output variable, so position 0 is the
    // single output literal. After a solution the walk returns to e and skips further values of Y,
    // which would repeat the same head.
    for (int i = 0; i < nLiterals; ++i) {
        closestBindersOV[size_t(i)] = last;
        if (isOutputLiteral[size_t(i)]) {
            outputLiterals.push_back(i);
            last = i;
        }
    }
    greatestBinderOV = last;

    // One row of bits per literal holds the variables it mentions, another those it binds;
    // variable 70 is bit 6 of word 1. The rows let the conflict set be updated a word at a time
    // during the walk.
    const unsigned words = conflictSet.words();
    litVars.assign(size_t(nLiterals) * words, 0);
    litBinds.assign(size_t(nLiterals) * words, 0);
    for (int d = 0; d < nLiterals; ++d)
        forEachVariable(body, unsigned(d), [&](unsigned v) {
            uint64_t bit = uint64_t(1) << (v & 63);
            litVars[size_t(d) * words + (v >> 6)] |= bit;
            if (binders[v] == d) litBinds[size_t(d) * words + (v >> 6)] |= bit;
        });
}

// Records that the failure depends on this literal's variables, so that the jump stops at a
// literal able to change one of them.
void BACKJUMPING::addToConflictSet(const OrderedBody &, unsigned position) {
    conflictSet.orWith(litVars.data() + size_t(position) * conflictSet.words());
}

// The literal has just found new values for the variables it binds, so earlier conflicts over them
// no longer apply.
void BACKJUMPING::deleteFromConflictSet(const OrderedBody &, unsigned position) {
    conflictSet.andNot(litBinds.data() + size_t(position) * conflictSet.words());
}

int BACKJUMPING::computeClosestBinderCS(int position) const {
    int best = -1;
    for (unsigned k = 0; k < conflictSet.words(); ++k)
        for (uint64_t m = conflictSet.word(k); m; m &= m - 1) {
            unsigned v = k * 64 + unsigned(__builtin_ctzll(m));
            int b = binders[v];
            if (b < position && b > best) best = b;
        }
    return best;
}

// ---------------------------------------------------------------- body instantiation

void GROUNDING::backToLit(OrderedBody &body, int &position, int target, std::vector<cell> &cells, unsigned &) {
    // Undoes the bindings of the literals after target, last first, and then those of target
    // itself, whose cell keeps its cursor for the next candidate. A target of -1 clears the whole
    // body and leaves position at 0.
    for (int p = position; p > target; --p) {
        const LITERAL &l = body.at(unsigned(p));
        if (l.atom.isAggregate()) {
            RestoreAggregate(const_cast<AGGREGATEATOM &>(l.atom.getAggregate()));
            continue;
        }
        // InstantiateBody makes no cell for a negative literal behind position 0. After a Reorder
        // its cell may still have the masks of the literal that stood there before, so it must not
        // be used for restoring.
        if (p > 0 && l.negative) continue;
        restore(l, cells[size_t(p)]);
    }
    if (target >= 0) restore(body.at(unsigned(target)), cells[size_t(target)]);
    position = target < 0 ? 0 : target;
}

// Runs the join as an iterative walk over the ordered body. A literal that holds moves the walk
// forward, the callback reads each solution from the substitution, and a failure jumps back over
// literals that cannot change it. For recursive rules the walk is repeated for each semi-naive
// variant.
void GROUNDING::InstantiateBody(OrderedBody &body, TYPECLAUSE type, bool isExit, const void *clause, bool &changed,
                                SOLUTION callback, unsigned component, const std::vector<unsigned> *headVars) {
    unsigned n = body.size();
    if (substitution.size() < body.maxVariable() + 1) substitution.resize(body.maxVariable() + 1, TERM());
    BACKJUMPING bj;
    bj.init(body, headVars);
    bj.computeStructures(body, *this, type);
    // Position of an output variable's binder that a backward jump may not pass, because its
    // remaining values can still give new solutions. It drops to the previous output binder when
    // the target reaches it.
    int floor = -1;
    computeIndices(body);
    std::vector<cell> cells(n);
    unsigned depth = 0;
    int position = 0;
    makeCell(cells[0], body.at(0), body.modeAt(0));
    bool forward = true;
    bool stop = false;
    while (!stop) {
        const LITERAL &l = body.at(unsigned(position));
        bool ok;
        bool falseAggregate = false;
        if (l.atom.isAggregate()) {
            // The clause's own aggregate atom is the working area of the instance.
            AGGREGATEATOM &agg = const_cast<AGGREGATEATOM &>(l.atom.getAggregate());
            ok = true;
            if (!isRecursiveAggregate(agg, component)) {
                MatchAggregate(agg, &l, nullptr);
                if (checkViolatedAggregate(l)) {
                    ok = false;
                    falseAggregate = true;
                } else if (status == GS_BAD_AGGREGATE) {
                    return;
                }
            }
        } else if (l.negative) {
            ok = !negativeLiteralIsFalse(l);
        } else {
            ok = Match(l, cells[size_t(position)]);
        }
        if (ok) {
            bj.deleteFromConflictSet(body, unsigned(position));
            ++position;
            if (position == int(n)) {
                (this->*callback)(clause, changed, component);
                if (status == GS_ALWAYS_VIOLATED) return;
                // Back from a solution: to the greatest binder of an output variable.
                position = int(n) - 1;
                int target = bj.greatestBinderOV;
                floor = target;
                // In h(Z) :- n(X), +(X,1,Z) the greatest binder is the built-in, which has no
                // second answer. Its variables join the conflict set, and the target becomes n,
                // which binds X.
                while (target != -1 && nonTarget(body.at(unsigned(target)))) {
                    bj.addToConflictSet(body, unsigned(target));
                    floor = bj.closestBindersOV[size_t(target)];
                    target = std::max(bj.computeClosestBinderCS(target), floor);
                }
                if (target == -1) {
                    stop = true;
                    backToLit(body, position, -1, cells, depth);
                } else {
                    floor = bj.closestBindersOV[size_t(target)];
                    backToLit(body, position, target, cells, depth);
                }
                forward = false;
                continue;
            }
            // A negative literal is only tested under the finished bindings and needs no cell. The
            // others get a fresh one, so their enumeration starts anew.
            const LITERAL &next = body.at(unsigned(position));
            if (!(next.negative && !next.atom.isAggregate()))
                makeCell(cells[size_t(position)], next, body.modeAt(unsigned(position)));
            forward = true;
            continue;
        }
        int h = position;
        bool variantDone = false;
        // A failure at position 0 means that its candidates are used up, which ends this variant.
        // A false aggregate there takes the other branch, where it can end the whole rule.
        if (h == 0 && !falseAggregate) {
            variantDone = true;
        } else {
            bj.addToConflictSet(body, unsigned(h));
            int target;
            // A literal that fails on its first try fails for all values of the variables it does
            // not mention. The jump therefore goes straight to its closest binder and ignores
            // floor.
            if (forward) {
                target = bj.closestBinders[size_t(h)];
                while (target != -1 && nonTarget(body.at(unsigned(target)))) {
                    bj.addToConflictSet(body, unsigned(target));
                    target = bj.computeClosestBinderCS(target);
                }
            } else {
                // The literal had candidates, but they are used up. Failures behind it may depend
                // on other variables, collected in the conflict set, so the target is the later of
                // the nearest conflict binder and floor. Going back further could lose solutions.
                target = std::max(bj.computeClosestBinderCS(h), floor);
                while (target != -1 && nonTarget(body.at(unsigned(target)))) {
                    bj.addToConflictSet(body, unsigned(target));
                    if (target == floor) floor = bj.closestBindersOV[size_t(target)];
                    target = std::max(bj.computeClosestBinderCS(target), floor);
                }
                if (target != -1 && target == floor) floor = bj.closestBindersOV[size_t(target)];
            }
            backToLit(body, position, target, cells, depth);
            forward = false;
            if (target == -1) {
                // A certainly false aggregate that no earlier literal decides
                // is false for every variant too.
                if (falseAggregate) return;
                variantDone = true;
            }
        }
        if (!variantDone) continue;
        // End of a variant: the next semi-naive variant, if any.
        if (type != TC_RULE || isExit || !OptionGroundingSemiNaive || body.atEnd()) break;
        // Variants with nothing to ground are skipped. atEnd is asked only after noGround, so the
        // last variant is still tried.
        for (;;) {
            body.Reorder();
            if (!body.noGround()) break;
            if (body.atEnd()) return;
        }
        // A new literal order changes binders and bound arguments, so indexes, backjump tables and
        // floor must be set up again before the first cell is made.
        computeIndices(body);
        bj.init(body, headVars);
        floor = -1;
        bj.computeStructures(body, *this, type);
        position = 0;
        makeCell(cells[0], body.at(0), body.modeAt(0));
        forward = true;
    }
}
