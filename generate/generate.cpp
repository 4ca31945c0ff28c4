/*
 * Sets up the state of a search for answer sets of a ground program and keeps it in step as levels
 * are opened and undone. The constructor prepares what depends on the program alone: cost bounds,
 * weights and the components of the dependency graph. initialiseLinearDataStructures then builds
 * flat rule records, occurrence lists and counters of open literals from the values in the
 * interpretation, and must run before levels are opened. openLevel sets markers, and backtrackTo
 * pops values, costs, counters and reasons back to them, so a change to one of these has to be on
 * its trail. done releases the state of a run.
 */
#include "generate/generate.h"

#include "check/check.h"

#include <algorithm>

#include "core/aggregate.h"
#include "core/options.h"

namespace {
const std::vector<GCONSTRAINT> &noConstraints() {
    // The vector is allocated once and never destroyed, so the reference stays valid until the
    // process ends, whatever the order of static destructors.
    static const std::vector<GCONSTRAINT> &none = *new std::vector<GCONSTRAINT>;
    return none;
}
}  // namespace

MODEL_GENERATOR::MODEL_GENERATOR(const std::vector<GRULE> &rules_, const std::vector<GCONSTRAINT> &constraints_,
                                 const std::vector<GWEAKCONSTRAINT> &weakConstraints_, const CONJUNCTION *query_,
                                 const VATOMSET *edb_, const INTERPRET *certain_, const unsigned &maxModels_,
                                 const COST *costBound_, int flags_, ModelCallback modelCallback_,
                                 ModelCallback checkCallback_, bool aggregatesPresent_, const COST *baseCost_,
                                 bool hasGroundWeakConstraints_, bool hasNongroundWeakConstraints_,
                                 bool traceWeakConstraints_, bool costBoundGiven_, unsigned levels_,
                                 unsigned aggregateFunctionCount_, std::vector<unsigned> heuristicSequence_,
                                 std::vector<unsigned> combinationSequence_)
    : maxModels(maxModels_),
      hasGroundWeakConstraints(hasGroundWeakConstraints_),
      hasNongroundWeakConstraints(hasNongroundWeakConstraints_),
      traceWeakConstraints(traceWeakConstraints_),
      costBoundGiven(costBoundGiven_),
      optimumFound(levels_ == 0),
      baseCost(baseCost_ ? *baseCost_ : COST()),
      costBound(costBound_ ? *costBound_ : COST()),
      rules(rules_),
      constraints(constraints_),
      weakConstraints(weakConstraints_),
      query(query_),
      edb(edb_),
      certain(certain_),
      flags(flags_),
      modelCallback(modelCallback_),
      checkCallback(checkCallback_),
      aggregatesPresent(aggregatesPresent_),
      levels(levels_),
      aggregateFunctionCount(aggregateFunctionCount_),
      heuristicSequence(std::move(heuristicSequence_)),
      combinationSequence(std::move(combinationSequence_)),
      current(levels_) {
    ModelCheckerForget();
    // Every cost of the generator has one entry per level: a missing bound
    // is no bound, a missing base cost is zero.
    costBound.weights.resize(levels, COST::NO_BOUND);
    baseCost.weights.resize(levels, 0);
    bestCost = costBound;
    const GreaterEqualHeuristic ranking(heuristicSequence, combinationSequence);
    cacheKeyWords = ranking.cacheKeyWords(levels);
    cacheScratchKey.resize(cacheKeyWords);
    if (cacheKeyWords)
        for (size_t i = 0; i < heuristicSequence.size(); ++i) cacheKeySteps.push_back(ranking.keyStep(i));

    depgraphTimer.start();
    // The graph is given an empty constraint list, so components come from the rules alone.
    graph = new GROUND_DEPGRAPH(rules, noConstraints(), 0);
    depgraphTimer.stop();

    unsigned n = GINTERPRET::SIZE;
    atomComponent.assign(n, -1);
    for (unsigned a = 0; a < n; ++a) atomComponent[a] = graph->componentOf(a);
    unsigned nc = graph->numberOfComponents();
    cyclicHCF.assign(nc, 0);
    cyclicNonHCF.assign(nc, 0);
    for (unsigned k = 0; k < nc; ++k) {
        // A component enters at most one of the two classes; an acyclic one is in neither.
        bool cyclic = graph->isCyclic(k);
        cyclicHCF[k] = cyclic && graph->isHCF(k);
        cyclicNonHCF[k] = cyclic && !graph->isHCF(k);
    }
    aggregateAtom.assign(n, 0);
    if (aggregatesPresent)
        for (unsigned a = 0; a < n && a < GATOM::size(); ++a) aggregateAtom[a] = GATOM(a).isAggregate();

    // Unfounded-set propagation is switched on here by the flag together with at least one cyclic
    // HCF component; each such component is queued for a first look.
    if ((flags & GUS) && graph->isCyclic()) {
        componentQueue.reserve(nc);
        for (unsigned k = 0; k < nc; ++k)
            if (cyclicHCF[k]) {
                componentQueue.push(k);
                gusActive = true;
            }
    }

    weight.resize(weakConstraints.size());
    wLevel.resize(weakConstraints.size());
    for (size_t w = 0; w < weakConstraints.size(); ++w) {
        const TERM &wt = weakConstraints[w].getWeight(), &lv = weakConstraints[w].getLevel();
        // A weight that is no integer costs 0, while a level that is no integer counts as level 1.
        // With levels = 3, level 3 stays 3, but 0 and 4 both become 0, the mark for a weak
        // constraint without cost.
        weight[w] = wt.isInt() ? weightOf(wt.value) : 0;
        int l = lv.isInt() ? lv.getInt() : 1;
        // A level the generator does not count costs nothing.
        wLevel[w] = (l >= 1 && unsigned(l) <= levels) ? unsigned(l) : 0;
    }
}

MODEL_GENERATOR::~MODEL_GENERATOR() {
    ModelCheckerForget();
    delete graph;
    delete bestModel;
    delete assumedTrue;
}

// ---------------------------------------------------------------------------
// Set-up of one run.

void MODEL_GENERATOR::buildRuleRecords() {
    // Lays the rules out one after another in a single word array: header, head atoms, body atoms.
    // A rule's handle is its offset, so if rule 0 has one head atom and two body literals, rule 1
    // starts at RULE_HEADER + 3.
    const unsigned nr = unsigned(rules.size());
    size_t total = 0;
    for (const GRULE &g : rules) total += RULE_HEADER + g.headSize() + g.bodySize();
    // Handles are 32 bits, and one value stays free for "no rule".
    assert(total < size_t(UINT32_MAX));
    ruleWords.assign(total, 0);
    ruleHandles.resize(nr);
    uint32_t h = 0;
    for (unsigned r = 0; r < nr; ++r) {
        const GRULE &g = rules[r];
        ruleHandles[r] = h;
        // This reference and the pointer below lead into ruleWords, which has its full size before
        // the loop; growing it here would leave them dangling.
        RuleRecord &x = rule(h);
        x.headSize = g.headSize();
        x.posSize = g.posSize();
        x.negSize = g.negSize();
        x.number = r;
        x.outsideNonHCF = 1;
        uint32_t *atom = ruleWords.data() + h + RULE_HEADER;
        for (const GATOM &a : g.head()) *atom++ = a.getIndex();
        for (const GLITERAL &l : g.body()) *atom++ = l.atom.getIndex();
        h += RULE_HEADER + g.headSize() + g.bodySize();
    }
}

void MODEL_GENERATOR::buildOccurrences(const GINTERPRET &I) {
    const unsigned n = GINTERPRET::SIZE, nr = unsigned(rules.size());
    const uint32_t nc = uint32_t(constraints.size());
    // The step words below shift a constraint number by two bits, and an atom by one for its sign
    // and one for the kind, so both must fit in 30 bits.
    assert(nc < (uint32_t(1) << 30) && n < (1u << 30));
    shortConstraint.assign(nc, 0);
    settled.assign(size_t(n) * 2, 0);
    settledAtRoot.clear();
    tracked.assign(n, 0);
    for (uint32_t c = 0; c < nc; ++c) {
        const GCONSTRAINT &k = constraints[c];
        if (k.size() != 2 && (k.size() != 3 || !statelessTriples)) continue;
        // A short constraint gets no counters of its own in the lists, so it has to start with
        // distinct, undefined atoms. One that names an atom twice or has an atom with a value
        // keeps shortConstraint 0 and is listed as a long one.
        bool distinctUndefined = true;
        for (unsigned i = 0; i < k.size(); ++i) {
            const unsigned a = k[i].atom.getIndex();
            distinctUndefined &= I.values[a] == UNDEFINED;
            for (unsigned j = 0; j < i; ++j) distinctUndefined &= k[j].atom.getIndex() != a;
        }
        if (!distinctUndefined) continue;
        shortConstraint[c] = uint8_t(k.size());
        for (const GLITERAL &l : k) tracked[l.atom.getIndex()] = 1;
    }
    // The code of the other literal of a two-literal constraint.
    auto partner = [&](uint32_t c, unsigned a) {
        const GCONSTRAINT &k = constraints[c];
        return literalCode(k[0].atom.getIndex() == a ? k[1] : k[0]);
    };
    // The occurrences in three-literal constraints, numbered in the order
    // the lists are built.
    tripleSteps.clear();
    for (uint32_t c = 0; c < nc; ++c) {
        if (shortConstraint[c] != 3) continue;
        const GCONSTRAINT &k = constraints[c];
        for (unsigned i = 0; i < 3; ++i) {
            // Each occurrence takes three words: the codes of the other two literals and the
            // constraint. Literals L0, L1, L2 give (L1, L2, c), (L2, L0, c) and (L0, L1, c), so
            // occurrence t starts at word 3 * t.
            tripleSteps.push_back(literalCode(k[(i + 1) % 3]));
            tripleSteps.push_back(literalCode(k[(i + 2) % 3]));
            tripleSteps.push_back(c);
        }
    }
    assert(tripleSteps.size() / 3 < (size_t(1) << 30));
    tripleTally.assign(tripleSteps.empty() ? 0 : size_t(n) * 2, {0, 0});
    tripleTallyStamp = 0;
    // With unfounded-set propagation the rules that the computation scans
    // come first in an atom's head and positive body lists (still in rule
    // order): in the head, those with another head atom in the atom's
    // component; in the positive body, those with a head atom in it.
    auto emitAll = [&](auto &&f) {
        // Calls f for each occurrence in a fixed order. It runs twice, and both runs must report
        // the same occurrences, because the first one sizes the lists that the second one fills.
        for (unsigned r = 0; r < nr; ++r) {
            const GRULE &g = rules[r];
            const uint32_t h = ruleHandles[r];
            const unsigned hs = g.headSize();
            for (unsigned i = 0; i < hs; ++i) {
                unsigned a = g.getHeadAtom(i).getIndex();
                bool inFront = false;
                if (gusActive) {
                    int k = componentOf(a);
                    for (unsigned j = 0; j < hs && !inFront; ++j)
                        inFront = j != i && k >= 0 && componentOf(g.getHeadAtom(j).getIndex()) == k;
                }
                f(a, OCC_HEAD, h, inFront);
            }
            for (const GLITERAL &l : g.posBody()) {
                unsigned a = l.atom.getIndex();
                f(a, OCC_POS, h, gusActive && hasHeadInComponent(r, componentOf(a)));
            }
            for (const GLITERAL &l : g.negBody()) f(l.atom.getIndex(), OCC_NEG, h, false);
        }
        // Counts along with the loop that filled tripleSteps: both go by constraint and then by
        // literal, so the number here finds the right three words.
        uint32_t triple = 0;
        for (uint32_t c = 0; c < nc; ++c)
            for (const GLITERAL &l : constraints[c]) {
                const unsigned a = l.atom.getIndex(), sign = l.negative;
                switch (shortConstraint[c]) {
                case 2:
                    // The low bits of a step word give its kind and the rest what to look at: the
                    // partner's literal code shifted by one, or a triple's or constraint's number
                    // shifted by two.
                    f(a, OCC_STEPS + sign, partner(c, a) << 1 | STEP_BINARY, false);
                    f(a, OCC_PARTNERS + sign, partner(c, a), false);
                    break;
                case 3:
                    f(a, OCC_STEPS + sign, triple << 2 | STEP_TRIPLE, false);
                    f(a, OCC_TRIPLES + sign, tripleSteps[3 * size_t(triple)], false);
                    f(a, OCC_TRIPLES + sign, tripleSteps[3 * size_t(triple) + 1], false);
                    ++triple;
                    break;
                default:
                    f(a, OCC_STEPS + sign, c << 2 | STEP_LONG, false);
                    f(a, OCC_LONG + sign, c, false);
                }
            }
        for (uint32_t w = 0; w < weakConstraints.size(); ++w)
            for (const GLITERAL &l : weakConstraints[w]) f(l.atom.getIndex(), OCC_WEAK + unsigned(l.negative), w, false);
    };
    // Two passes: count, then place.
    std::vector<uint32_t> count(size_t(n) * OCC_LISTS, 0), front(size_t(n) * 2, 0);
    emitAll([&](unsigned a, unsigned list, uint32_t, bool inFront) {
        ++count[size_t(a) * OCC_LISTS + list];
        if (inFront) ++front[2 * size_t(a) + list];  // OCC_HEAD or OCC_POS
    });
    atomRecords.assign(n, ATOM_RECORD());
    size_t offset = 0;
    for (unsigned a = 0; a < n; ++a) {
        // A list ends where the next one starts, which is why there is one start more than there
        // are lists. `filled` has a bit for each list that is not empty.
        ATOM_RECORD &r = atomRecords[a];
        for (unsigned list = 0; list < OCC_LISTS; ++list) {
            r.start[list] = uint32_t(offset);
            const uint32_t k = count[size_t(a) * OCC_LISTS + list];
            if (k) r.filled |= uint32_t(1) << list;
            offset += k;
        }
        r.start[OCC_LISTS] = uint32_t(offset);
    }
    assert(offset < size_t(UINT32_MAX));
    occurrenceItems.assign(offset, 0);
    // Reused as cursors: `count` for the items out of front, `front` for
    // the front parts of the head and positive body lists.
    for (unsigned a = 0; a < n; ++a)
        for (unsigned list = 0; list < OCC_LISTS; ++list) {
            const uint32_t start = atomRecords[a].start[list];
            uint32_t &c = count[size_t(a) * OCC_LISTS + list];
            // With a start of 10, five items and two of them in front, the front cursor begins at
            // 10 and the other at 12, so the items land in 10 to 11 and 12 to 14, each part in
            // rule order.
            if (list < 2) {
                uint32_t &f = front[2 * size_t(a) + list];
                c = start + f;
                f = start;
            } else {
                c = start;
            }
        }
    emitAll([&](unsigned a, unsigned list, uint32_t item, bool inFront) {
        uint32_t &c = inFront ? front[2 * size_t(a) + list] : count[size_t(a) * OCC_LISTS + list];
        occurrenceItems[c++] = item;
    });
}

size_t MODEL_GENERATOR::OccurrenceView::total() const {
    size_t t = 0;
    for (const ATOM_RECORD &r : g->atomRecords) t += r.start[list + 1] - r.start[list];
    return t;
}

// Gathers per-atom facts in one word. It reads `tracked` from buildOccurrences and the head watch
// offsets, so it has to run after those are built.
void MODEL_GENERATOR::setAtomFlags() {
    const unsigned n = GINTERPRET::SIZE;
    for (unsigned a = 0; a < n; ++a) {
        uint32_t f = 0;
        const int k = componentOf(a);
        if (isAggregateAtom(a)) f |= ATOM_AGGREGATE;
        if (inSomeAggregate(a)) f |= ATOM_ELEMENT;
        if (tracked[a]) f |= ATOM_TRACKED;
        if (!isAggregateAtom(a) && k >= 0 && cyclicNonHCF[unsigned(k)]) f |= ATOM_NONHCF;
        if (gusActive && k >= 0 && cyclicHCF[unsigned(k)]) f |= ATOM_GUS;
        // Atom a's head watches lie between offsets a and a + 1; equal offsets mean it has none.
        if (!headWatchOffsets.empty() && headWatchOffsets[a] != headWatchOffsets[a + 1]) f |= ATOM_HEAD_WATCH;
        atomRecords[a].flags = f;
    }
}

// Rule number r.
bool MODEL_GENERATOR::hasHeadInComponent(unsigned r, int k) const {
    // A negative number means no component; without this test two atoms outside all components
    // would count as sharing one.
    if (k < 0) return false;
    for (const GATOM &h : rules[r].head())
        if (componentOf(h.getIndex()) == k) return true;
    return false;
}

// Computes each rule's counters from the current values. A must-be-true atom in the head or
// positive body stays open and is counted apart as well, as it has yet to become true; in the
// negative body it is already taken and makes the body false.
void MODEL_GENERATOR::initialiseRules(GINTERPRET &I, bool &ok) {
    ok = true;
    const unsigned nr = unsigned(rules.size());
    for (unsigned r = 0; r < nr; ++r) {
        const uint32_t handle = ruleHandles[r];
        RuleRecord &x = rule(handle);
        const FlatRule g = flatRule(handle);
        uint8_t sat = SAT_NONE;
        uint32_t oh = 0, op = 0, on = 0, mh = 0, mp = 0, sh = 0, trueHeads = 0;
        bool bodyFalse = false;
        unsigned undefPos = 0, undefNeg = 0, takenNeg = 0;
        for (unsigned i = 0; i < g.headSize(); ++i) {
            unsigned h = g.headAtom(i);
            if (isAggregateAtom(h)) updateAggregatesLinearStructures(h);
            uint8_t v = I.values[h];
            if (v == UNDEFINED) {
                ++oh;
            } else if (v == MUST_BE_TRUE) {
                ++oh;
                ++mh;
            } else if (isTrueValue(v)) {
                sat |= SAT_HEAD_TRUE;
                // The supported head is kept as its place plus one, so that 0 can mean none: if
                // the second of three head atoms is the true one, this is 2 and headAtom(1) is
                // read below.
                if (++trueHeads == 1) sh = i + 1;
            }
        }
        for (uint32_t a : g.posAtoms()) {
            if (isAggregateAtom(a)) updateAggregatesLinearStructures(a);
            uint8_t v = I.values[a];
            if (v == UNDEFINED) {
                ++op;
                ++undefPos;
            } else if (v == MUST_BE_TRUE) {
                ++op;
                ++mp;
            } else if (v == FALSE) {
                sat |= SAT_BODY_FALSE;
                bodyFalse = true;
            }
        }
        for (uint32_t a : g.negAtoms()) {
            if (isAggregateAtom(a)) updateAggregatesLinearStructures(a);
            uint8_t v = I.values[a];
            if (v == UNDEFINED) {
                ++on;
                ++undefNeg;
            } else if (isTakenValue(v)) {
                sat |= SAT_BODY_FALSE;
                bodyFalse = true;
                ++takenNeg;
            }
        }
        // Two true head atoms or a false body leave the rule unable to support anything.
        if (trueHeads != 1 || bodyFalse) sh = 0;
        x.satisfied = sat;
        x.openHead = oh;
        x.openPosBody = op;
        x.openNegBody = on;
        x.mbtHead = mh;
        x.mbtPosBody = mp;
        x.supportedHead = sh;
        // A rule with a single true head atom counts as support for that atom alone. An
        // unsatisfied rule may still support any of its head atoms, and one satisfied in another
        // way supports none.
        if (sh)
            ++potentialSupport[g.headAtom(sh - 1)];
        else if (sat == 0)
            for (uint32_t h : g.head()) ++potentialSupport[h];
        // Ready means unsatisfied with no open positive body atom. Rules are bits in 64-bit words:
        // rule 70 is bit 6 of word 1.
        if (sat == 0 && op == 0) ready[r >> 6] |= uint64_t(1) << (r & 63);
        // The rule is violated if its body holds and no head atom is true, must-be-true or
        // undefined. Must-be-true body atoms count as holding, so undefPos is tested and not `op`,
        // which includes them. The rules after this one are left without counters.
        if (oh == 0 && trueHeads == 0 && !bodyFalse && undefPos == 0 && undefNeg == 0 && takenNeg == 0) {
            ok = false;
            return;
        }
    }
}

bool MODEL_GENERATOR::initialiseConstraints(GINTERPRET &I) {
    // Each constraint has two counters of undefined literals, positive at 2c and negative at 2c +
    // 1. Unlike in rules, a must-be-true atom is not open here. With nothing open and no false
    // literal the body holds and the run fails, which is also the case for an empty constraint.
    for (size_t c = 0; c < constraints.size(); ++c) {
        uint32_t op = 0, on = 0;
        uint8_t sat = 0;
        for (const GLITERAL &l : constraints[c]) {
            unsigned a = l.atom.getIndex();
            if (isAggregateAtom(a)) updateAggregatesLinearStructures(a);
            uint8_t v = I.values[a];
            if (!l.negative) {
                if (v == UNDEFINED) ++op;
                else if (v == FALSE) sat = 1;
            } else {
                if (v == UNDEFINED) ++on;
                else if (isTakenValue(v)) sat = 1;
            }
        }
        cSatisfied[c] = sat;
        cOpen[2 * c] = op;
        cOpen[2 * c + 1] = on;
        if (!sat && op == 0 && on == 0) return false;
    }
    return true;
}

void MODEL_GENERATOR::initialiseWeakConstraints(GINTERPRET &I) {
    for (size_t w = 0; w < weakConstraints.size(); ++w) {
        uint32_t op = 0, on = 0;
        uint8_t sat = 0;
        for (const GLITERAL &l : weakConstraints[w]) {
            unsigned a = l.atom.getIndex();
            if (isAggregateAtom(a)) updateAggregatesLinearStructures(a);
            uint8_t v = I.values[a];
            if (!l.negative) {
                if (v == UNDEFINED) ++op;
                else if (v == FALSE) sat = 1;
            } else {
                if (v == UNDEFINED) ++on;
                else if (isTakenValue(v)) sat = 1;
            }
        }
        wSatisfied[w] = sat;
        wOpen[2 * w] = op;
        wOpen[2 * w + 1] = on;
        // Marks weak constraints with at most one open literal. Violated ones have none and are
        // marked too, which traceCostBound relies on to find them.
        if (op + on < 2) markWeakUnit(unsigned(w));
        // A weak constraint that is violated from the start adds to the cost instead of failing
        // the run.
        if (!sat && op == 0 && on == 0 && wLevel[w]) I.addCost(wLevel[w], weight[w]);
    }
}

bool MODEL_GENERATOR::initialiseLinearDataStructures(GINTERPRET &I) {
    // The order matters: buildRuleRecords makes the handles that buildOccurrences stores, and
    // setAtomFlags needs the atom records from there. A violated rule or constraint skips the
    // counters still to come, but the remaining structures are finished before false is returned.
    unsigned n = GINTERPRET::SIZE;
    size_t nr = rules.size(), nc = constraints.size(), nw = weakConstraints.size();
    ready.assign((nr + 63) / 64, 0);
    trackReady = !OptionUseHeuristics;
    cSatisfied.assign(nc, 0);
    cOpen.assign(2 * nc, 0);
    wSatisfied.assign(nw, 0);
    wOpen.assign(2 * nw, 0);
    weakUnits.assign((nw + 63) / 64, 0);
    weakWordMax.assign(weakUnits.size(), 0);
    for (size_t w = 0; w < nw; ++w) weakWordMax[w >> 6] = std::max(weakWordMax[w >> 6], weight[w]);
    weakThreshold.assign(size_t(levels) + 1, 0);
    potentialSupport.assign(n, 0);
    supportHint.assign(n, NO_RULE);
    assignedAt.assign(n, NO_POSITION);
    aggregateElement.assign(n, 0);
    consideredPositivePT.assign(n, 0);
    consideredNegativePT.assign(n, 0);
    twoOpenPositive.assign(n, 0);
    twoOpenNegative.assign(n, 0);
    touchedPT.clear();
    buildRuleRecords();
    buildOccurrences(I);
    resetAggregateStructures();
    bool ok;
    initialiseRules(I, ok);
    if (ok) ok = initialiseConstraints(I);
    if (ok) initialiseWeakConstraints(I);
    finishAggregateStructures();
    initialiseUnfoundedSets();
    setAtomFlags();
    buildUndefinedList(I);
    resetLookaheadMemo();
    return ok;
}

void MODEL_GENERATOR::buildUndefinedList(const GINTERPRET &I) {
    // Builds a circular doubly linked list in rising order with n as the sentinel. For n = 4 with
    // atoms 1 and 3 undefined, undefNext runs 4, 1, 3, 4; with none undefined the sentinel points
    // at itself.
    unsigned n = I.size();
    undefNext.assign(size_t(n) + 1, 0);
    undefPrev.assign(size_t(n) + 1, 0);
    unsigned last = n;  // the sentinel
    for (unsigned a = 0; a < n; ++a)
        if (I.values[a] == UNDEFINED) {
            undefNext[last] = a;
            undefPrev[a] = last;
            last = a;
        }
    undefNext[last] = n;
    undefPrev[n] = last;
}

// Swapping with an empty vector gives the memory back, whereas clear() may keep it. assumedTrue is
// set to null after its deletion, because the destructor deletes it again.
void MODEL_GENERATOR::done() {
    std::vector<ATOM_RECORD>().swap(atomRecords);
    std::vector<uint32_t>().swap(occurrenceItems);
    potentialSupport.clear();
    supportHint.clear();
    delete assumedTrue;
    assumedTrue = nullptr;
    choiceTrueAtoms.clear();
    consideredPositivePT.clear();
    consideredNegativePT.clear();
    twoOpenPositive.clear();
    twoOpenNegative.clear();
    touchedPT.clear();
    ruleTrail.clear();
    supportTrail.clear();
    counterTrail.clear();
    weakCounterTrail.clear();
    constraintTrail.clear();
    weakTrail.clear();
    settledTrail.clear();
    falseSeenTrail.clear();
    readyTrail.clear();
    aggregateTrail.clear();
    sourceTrail.clear();
    for (std::vector<unsigned> &p : gusPending) std::vector<unsigned>().swap(p);
    derivations.clear();
    clearLookaheadQueue();
    if (gusActive) componentQueue.clear();
    undefNext.clear();
    undefPrev.clear();
    searchI = nullptr;
    tracedI = nullptr;
    for (std::vector<uint32_t> *v : {&levelStart, &reasonPool, &poolMark, &traceMark, &unfoundedMark})
        std::vector<uint32_t>().swap(*v);
    std::vector<Reason>().swap(lookaheadReasons);
    lookaheadReasonsHead = 0;
    nogoods.release();
    learning = false;
    std::vector<uint32_t>().swap(learnMark);
}

// ---------------------------------------------------------------------------
// Levels.

void MODEL_GENERATOR::openLevel(GINTERPRET &I) {
    // The markers go on first, so levelStart is the position just behind the level's marker. The
    // stamp is new at each opening, so a level left and opened again can be told from its earlier
    // self.
    I.pushMarkers();
    ++level;
    if (&I == tracedI) {
        levelStart.push_back(uint32_t(I.trail.size()));
        poolMark.push_back(uint32_t(reasonPool.size()));
        assert(levelStart.size() == size_t(level) + 1);
        if (levelStamps.size() <= size_t(level)) levelStamps.resize(size_t(level) + 1);
        levelStamps[size_t(level)] = nextLevelStamp++;
    }
}

// Undoes the levels above `target`, newest entry first, so an atom changed several times ends with
// its oldest value. `choiceLength` is how many of the atoms chosen true are to stay. For an
// interpretation that is neither searched nor traced, the undefined list and the reasons are left
// alone.
void MODEL_GENERATOR::backtrackTo(GINTERPRET &I, int target, size_t choiceLength) {
    assert(target >= 0 && target <= level);
    const bool linked = &I == searchI;
    const bool traced = &I == tracedI;
    for (; level > target; --level) {
        // One marker on each trail per level opened.
        for (;;) {
            assert(!I.trail.empty());
            GINTERPRET::TRAIL_ENTRY e = I.trail.back();
            I.trail.pop_back();
            if (e.first < 0) break;
            unsigned a = unsigned(e.first);
            uint8_t cur = I.values[a];
            // Keeps the count of must-be-true atoms in step. An atom that went from undefined to
            // must-be-true to true has two entries: undoing the second adds one to the count,
            // undoing the first takes it away again.
            if (cur == MUST_BE_TRUE) {
                assert(I.mustBeTrueCount > 0);
                --I.mustBeTrueCount;
            } else if (e.second == MUST_BE_TRUE) {
                ++I.mustBeTrueCount;
            }
            if (linked) {
                if (e.second == UNDEFINED && cur != UNDEFINED) relinkUndefined(a);
                if (memo.enabled) memo.changed.push_back(a);
            }
            I.values[a] = e.second;
        }
        for (;;) {
            assert(!I.costTrail.empty());
            GINTERPRET::COST_ENTRY e = I.costTrail.back();
            I.costTrail.pop_back();
            if (e.first < 0) break;
            // Cost entries hold levels from 1 up, and a negative one is the marker.
            I.cost[unsigned(e.first) - 1] = e.second;
        }
    }
    // poolMark[k] is the size of the reason pool when level k was opened. Going back to level 2
    // with marks {0, 0, 10, 25} cuts the pool to 25, which drops the reasons stored since level 3
    // began. The mark must be read before it is cut off.
    if (traced && poolMark.size() > size_t(level) + 1) {
        levelStart.resize(size_t(level) + 1);
        reasonPool.resize(poolMark[size_t(level) + 1]);
        poolMark.resize(size_t(level) + 1);
    }
    if (traced && learning) nogoods.backtrack(level, I.trail.size());
    // `level` equals `target` by now, so each trail restores its own array to the state of that
    // level.
    auto nothing = [](uint32_t) {};
    ruleTrail.undo(level, ruleWords.data(), nothing);
    supportTrail.undo(level, potentialSupport.data(), nothing);
    counterTrail.undo(level, cOpen.data(), nothing);
    weakCounterTrail.undo(level, wOpen.data(), nothing);
    // A source given back may have ended at the level restored: checked again.
    sourceTrail.undo(level, source.data(), [this](uint32_t x) { pendSource(x); });
    constraintTrail.undo(level, cSatisfied.data());
    weakTrail.undo(level, wSatisfied.data());
    settledTrail.undo(level, settled.data());
    falseSeenTrail.undo(level, aggregateFalseSeen.data());
    readyTrail.undo(level);
    aggregateTrail.undo(level);
    while (choiceTrueAtoms.size() > choiceLength) {
        if (assumedTrue) assumedTrue->remove(choiceTrueAtoms.back());
        choiceTrueAtoms.pop_back();
    }
    if (linked && memo.enabled && memo.changed.size() > CHANGED_KEPT * size_t(GINTERPRET::SIZE) + 64) {
        // Many levels left with no look-ahead between them (answer sets
        // found one after another where no candidate is left): the changes
        // are taken in now instead of piling up. So many would fail the
        // kept ranking's pass anyway.
        if (rank.valid) keptFailed();
        flushLookaheadMemo();
    }
}

// Gives the lowest ready rule numbered r or higher, or the number of rules when there is none. For
// r = 70 the mask drops bits 0 to 5 of word 1, so rules 64 to 69 are passed over.
unsigned MODEL_GENERATOR::nextReady(unsigned r) const {
    const unsigned nr = unsigned(rules.size());
    if (r >= nr) return nr;
    size_t w = r >> 6;
    uint64_t bits = ready[w] & (~uint64_t(0) << (r & 63));
    while (!bits) {
        if (++w >= ready.size()) return nr;
        bits = ready[w];
    }
    unsigned found = unsigned(w * 64 + unsigned(__builtin_ctzll(bits)));
    return found < nr ? found : nr;
}

// ---------------------------------------------------------------------------
// Stability of a candidate, or of a partial interpretation on the way.

bool MODEL_GENERATOR::checkModel(GINTERPRET &I, GATOMSET *unfoundedOut, bool *foundOut) {
    // Recording is off while the check runs and put back afterwards. assumedTrue is dereferenced,
    // so it must exist by then.
    bool wasRecording = I.recording;
    I.recording = false;
    bool stable = IsStable(I, rules, (flags & HCF) != 0, graph, *assumedTrue, unfoundedOut, foundOut);
    I.recording = wasRecording;
    return stable;
}

// Counts the open atoms again from the values and compares them with the counters kept along the
// way. With more than 400 rules and constraints together, or in well-founded mode, it returns true
// without looking. Satisfied rules and constraints are passed over, so their counters are not
// compared.
bool MODEL_GENERATOR::countersAgree(const GINTERPRET &I) const {
    if (rules.size() + constraints.size() > 400 || wellFoundedMode) return true;
    for (unsigned r = 0; r < rules.size(); ++r) {
        const RuleRecord &x = ruleAt(r);
        if (x.satisfied != SAT_NONE) continue;
        const GRULE &g = rules[r];
        uint32_t oh = 0, mh = 0, op = 0, mp = 0, on = 0;
        for (const GATOM &h : g.head()) {
            uint8_t v = I.values[h.getIndex()];
            if (isTrueValue(v)) return false;
            oh += v == UNDEFINED || v == MUST_BE_TRUE;
            mh += v == MUST_BE_TRUE;
        }
        for (const GLITERAL &l : g.posBody()) {
            uint8_t v = I.values[l.atom.getIndex()];
            if (v == FALSE) return false;
            op += v == UNDEFINED || v == MUST_BE_TRUE;
            mp += v == MUST_BE_TRUE;
        }
        for (const GLITERAL &l : g.negBody()) {
            uint8_t v = I.values[l.atom.getIndex()];
            if (isTakenValue(v)) return false;
            on += v == UNDEFINED;
        }
        if (oh != x.openHead || mh != x.mbtHead || op != x.openPosBody || mp != x.mbtPosBody || on != x.openNegBody)
            return false;
    }
    for (unsigned c = 0; c < constraints.size(); ++c) {
        if (constraintSatisfied(c)) continue;
        uint32_t op = 0, on = 0;
        for (const GLITERAL &l : constraints[c]) {
            uint8_t v = I.values[l.atom.getIndex()];
            if (l.negative ? isTakenValue(v) : v == FALSE) return false;
            (l.negative ? on : op) += v == UNDEFINED;
        }
        // A short constraint is compared by its total of undefined literals through
        // constraintOpen, a long one by its positive and negative counters separately.
        if (shortConstraint[c] ? op + on != constraintOpen(c) : op != cOpen[2 * c] || on != cOpen[2 * c + 1]) return false;
    }
    return true;
}
