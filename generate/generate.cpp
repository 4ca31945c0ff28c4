#include "generate/generate.h"

#include "check/check.h"

#include <algorithm>

#include "core/aggregate.h"
#include "core/options.h"

namespace {
const std::vector<GCONSTRAINT> &noConstraints() {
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
      current(levels_),
      lookaheadResult(levels_),
      complementResult(levels_) {
    ModelCheckerForget();
    // Every cost of the generator has one entry per level: a missing bound
    // is no bound, a missing base cost is zero.
    costBound.weights.resize(levels, COST::NO_BOUND);
    baseCost.weights.resize(levels, 0);
    bestCost = costBound;

    depgraphTimer.start();
    graph = new GROUND_DEPGRAPH(rules, noConstraints(), 0);
    depgraphTimer.stop();

    unsigned n = GINTERPRET::SIZE;
    atomComponent.assign(n, -1);
    for (unsigned a = 0; a < n; ++a) atomComponent[a] = graph->componentOf(a);
    unsigned nc = graph->numberOfComponents();
    cyclicHCF.assign(nc, 0);
    cyclicNonHCF.assign(nc, 0);
    for (unsigned k = 0; k < nc; ++k) {
        bool cyclic = graph->isCyclic(k);
        cyclicHCF[k] = cyclic && graph->isHCF(k);
        cyclicNonHCF[k] = cyclic && !graph->isHCF(k);
    }
    aggregateAtom.assign(n, 0);
    if (aggregatesPresent)
        for (unsigned a = 0; a < n && a < GATOM::size(); ++a) aggregateAtom[a] = GATOM(a).isAggregate();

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

void MODEL_GENERATOR::buildOccurrences(const GINTERPRET &I) {
    unsigned n = GINTERPRET::SIZE;
    std::vector<uint32_t> cursor;
    std::vector<uint32_t> split;

    // Two passes over the program: count, then place. `emit(f)` calls
    // f(atom, item, inFront) for every occurrence.
    auto build = [&](OCCURRENCES &occ, bool partitioned, auto &&emit) {
        std::vector<uint32_t> offsets(size_t(n) + 1, 0), items, front;
        if (partitioned) split.assign(n, 0);
        emit([&](unsigned a, uint32_t, bool inFront) {
            ++offsets[a + 1];
            if (partitioned && inFront) ++split[a];
        });
        for (unsigned a = 0; a < n; ++a) offsets[a + 1] += offsets[a];
        items.assign(offsets[n], 0);
        cursor.assign(offsets.begin(), offsets.end() - 1);
        if (partitioned) {
            front.resize(n);
            for (unsigned a = 0; a < n; ++a) {
                front[a] = offsets[a] + split[a];
                split[a] = front[a];  // back cursor
            }
        }
        emit([&](unsigned a, uint32_t item, bool inFront) {
            if (partitioned && !inFront)
                items[split[a]++] = item;
            else
                items[cursor[a]++] = item;
        });
        occ.offsets = std::move(offsets);
        occ.items = std::move(items);
        occ.front = std::move(front);
    };

    const unsigned nr = unsigned(rules.size());
    build(headOccurrences, gusActive, [&](auto &&f) {
        for (unsigned r = 0; r < nr; ++r) {
            const GRULE &g = rules[r];
            unsigned hs = g.headSize();
            for (unsigned i = 0; i < hs; ++i) {
                unsigned a = g.getHeadAtom(i).getIndex();
                bool inFront = false;
                if (gusActive) {
                    int k = componentOf(a);
                    for (unsigned j = 0; j < hs && !inFront; ++j)
                        inFront = j != i && k >= 0 && componentOf(g.getHeadAtom(j).getIndex()) == k;
                }
                f(a, r, inFront);
            }
        }
    });
    build(posBodyOccurrences, gusActive, [&](auto &&f) {
        for (unsigned r = 0; r < nr; ++r) {
            const GRULE &g = rules[r];
            for (const GLITERAL &l : g.posBody()) {
                unsigned a = l.atom.getIndex();
                f(a, r, gusActive && hasHeadInComponent(r, componentOf(a)));
            }
        }
    });
    build(negBodyOccurrences, false, [&](auto &&f) {
        for (unsigned r = 0; r < nr; ++r)
            for (const GLITERAL &l : rules[r].negBody()) f(l.atom.getIndex(), r, false);
    });
    auto literals = [&](const auto &list, bool negative) {
        return [&list, negative](auto &&f) {
            for (uint32_t c = 0; c < list.size(); ++c)
                for (const GLITERAL &l : list[c])
                    if (l.negative == negative) f(l.atom.getIndex(), c, false);
        };
    };
    build(posConstraintOccurrences, false, literals(constraints, false));
    build(negConstraintOccurrences, false, literals(constraints, true));

    const uint32_t nc = uint32_t(constraints.size());
    assert(nc < (uint32_t(1) << 31) && n < (1u << 30));
    binaryConstraint.assign(nc, 0);
    settled.assign(size_t(n) * 2, 0);
    tracked.assign(n, 0);
    for (uint32_t c = 0; c < nc; ++c) {
        const GCONSTRAINT &k = constraints[c];
        if (k.size() != 2) continue;
        unsigned a = k[0].atom.getIndex(), b = k[1].atom.getIndex();
        if (a == b || I.values[a] != UNDEFINED || I.values[b] != UNDEFINED) continue;
        binaryConstraint[c] = 1;
        tracked[a] = tracked[b] = 1;
    }
    // The code of the other literal of a two-literal constraint.
    auto partner = [&](uint32_t c, unsigned a) {
        const GCONSTRAINT &k = constraints[c];
        return literalCode(k[0].atom.getIndex() == a ? k[1] : k[0]);
    };
    for (unsigned negative = 0; negative < 2; ++negative) {
        ConstraintLists &lists = constraintLists[negative];
        auto each = [&](auto &&f, auto &&which) {
            for (uint32_t c = 0; c < nc; ++c)
                for (const GLITERAL &l : constraints[c])
                    if (l.negative == bool(negative)) which(f, l.atom.getIndex(), c);
        };
        build(lists.steps, false, [&](auto &&f) {
            each(f, [&](auto &&g, unsigned a, uint32_t c) {
                g(a, binaryConstraint[c] ? partner(c, a) << 1 | 1 : c << 1, false);
            });
        });
        build(lists.partners, false, [&](auto &&f) {
            each(f, [&](auto &&g, unsigned a, uint32_t c) {
                if (binaryConstraint[c]) g(a, partner(c, a), false);
            });
        });
        build(lists.longOnes, false, [&](auto &&f) {
            each(f, [&](auto &&g, unsigned a, uint32_t c) {
                if (!binaryConstraint[c]) g(a, c, false);
            });
        });
    }
    build(posWeakOccurrences, false, literals(weakConstraints, false));
    build(negWeakOccurrences, false, literals(weakConstraints, true));
}

bool MODEL_GENERATOR::hasHeadInComponent(unsigned r, int k) const {
    if (k < 0) return false;
    for (const GATOM &h : rules[r].head())
        if (componentOf(h.getIndex()) == k) return true;
    return false;
}

void MODEL_GENERATOR::initialiseRules(GINTERPRET &I, bool &ok) {
    ok = true;
    const unsigned nr = unsigned(rules.size());
    size_t total = 0;
    for (const GRULE &g : rules) total += 3 + g.headSize() + g.bodySize();
    assert(total < (size_t(1) << 32));
    std::vector<GATOM> atoms;
    atoms.reserve(total);
    for (unsigned r = 0; r < nr; ++r) {
        const GRULE &g = rules[r];
        ruleState[r].atoms = uint32_t(atoms.size());
        for (unsigned k : {g.headSize(), g.posSize(), g.negSize()}) atoms.push_back(GATOM(k));
        atoms.insert(atoms.end(), g.head_begin(), g.head_end());
        for (const GLITERAL &l : g.body()) atoms.push_back(l.atom);
    }
    ruleAtoms = std::move(atoms);
    for (unsigned r = 0; r < nr; ++r) {
        const GRULE &g = rules[r];
        uint8_t sat = SAT_NONE;
        uint32_t oh = 0, op = 0, on = 0, mh = 0, mp = 0, sh = 0, trueHeads = 0;
        bool bodyFalse = false;
        unsigned undefPos = 0, undefNeg = 0, takenNeg = 0;
        for (unsigned i = 0; i < g.headSize(); ++i) {
            unsigned h = g.getHeadAtom(i).getIndex();
            if (isAggregateAtom(h)) updateAggregatesLinearStructures(h);
            uint8_t v = I.values[h];
            if (v == UNDEFINED) {
                ++oh;
            } else if (v == MUST_BE_TRUE) {
                ++oh;
                ++mh;
            } else if (isTrueValue(v)) {
                sat |= SAT_HEAD_TRUE;
                if (++trueHeads == 1) sh = i + 1;
            }
        }
        for (const GLITERAL &l : g.posBody()) {
            unsigned a = l.atom.getIndex();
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
        for (const GLITERAL &l : g.negBody()) {
            unsigned a = l.atom.getIndex();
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
        if (trueHeads != 1 || bodyFalse) sh = 0;
        ruleState[r].satisfied = sat;
        ruleState[r].openHead = oh;
        ruleState[r].openPosBody = op;
        ruleState[r].openNegBody = on;
        ruleState[r].mbtHead = mh;
        ruleState[r].mbtPosBody = mp;
        ruleState[r].supportedHead = sh;
        if (sh)
            ++potentialSupport[g.getHeadAtom(sh - 1).getIndex()];
        else if (sat == 0)
            for (const GATOM &h : g.head()) ++potentialSupport[h.getIndex()];
        if (sat == 0 && op == 0) ready[r >> 6] |= uint64_t(1) << (r & 63);
        if (oh == 0 && trueHeads == 0 && !bodyFalse && undefPos == 0 && undefNeg == 0 && takenNeg == 0) {
            ok = false;
            return;
        }
    }
}

bool MODEL_GENERATOR::initialiseConstraints(GINTERPRET &I) {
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
        cOpenPos[c] = op;
        cOpenNeg[c] = on;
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
        wOpenPos[w] = op;
        wOpenNeg[w] = on;
        if (op + on < 2) markWeakUnit(unsigned(w));
        if (!sat && op == 0 && on == 0 && wLevel[w]) I.addCost(wLevel[w], weight[w]);
    }
}

bool MODEL_GENERATOR::initialiseLinearDataStructures(GINTERPRET &I) {
    unsigned n = GINTERPRET::SIZE;
    size_t nr = rules.size(), nc = constraints.size(), nw = weakConstraints.size();
    ruleState.assign(nr, RuleState());
    ready.assign((nr + 63) / 64, 0);
    trackReady = !OptionUseHeuristics;
    cSatisfied.assign(nc, 0);
    cOpenPos.assign(nc, 0);
    cOpenNeg.assign(nc, 0);
    wSatisfied.assign(nw, 0);
    wOpenPos.assign(nw, 0);
    wOpenNeg.assign(nw, 0);
    weakUnits.assign((nw + 63) / 64, 0);
    potentialSupport.assign(n, 0);
    assignedAt.assign(n, NO_POSITION);
    aggregateElement.assign(n, 0);
    consideredPositivePT.assign(n, 0);
    consideredNegativePT.assign(n, 0);
    twoOpenPositive.assign(n, 0);
    twoOpenNegative.assign(n, 0);
    touchedPT.clear();
    buildOccurrences(I);
    resetAggregateStructures();
    bool ok;
    initialiseRules(I, ok);
    if (ok) ok = initialiseConstraints(I);
    if (ok) initialiseWeakConstraints(I);
    finishAggregateStructures();
    initialiseUnfoundedSets();
    buildUndefinedList(I);
    resetLookaheadMemo();
    return ok;
}

void MODEL_GENERATOR::buildUndefinedList(const GINTERPRET &I) {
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

void MODEL_GENERATOR::done() {
    for (OCCURRENCES *o : {&headOccurrences, &posBodyOccurrences, &negBodyOccurrences, &posConstraintOccurrences,
                           &negConstraintOccurrences, &posWeakOccurrences, &negWeakOccurrences})
        o->release();
    for (ConstraintLists &lists : constraintLists)
        for (OCCURRENCES *o : {&lists.steps, &lists.partners, &lists.longOnes}) o->release();
    potentialSupport.clear();
    delete assumedTrue;
    assumedTrue = nullptr;
    choiceTrueAtoms.clear();
    consideredPositivePT.clear();
    consideredNegativePT.clear();
    twoOpenPositive.clear();
    twoOpenNegative.clear();
    touchedPT.clear();
    byteTrail.clear();
    constraintTrail.clear();
    shortTrail.clear();
    unsignedTrail.clear();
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
    for (std::vector<uint32_t> *v : {&levelStart, &reasonPool, &poolMark, &traceMark})
        std::vector<uint32_t>().swap(*v);
    std::vector<Reason>().swap(lookaheadReasons);
    lookaheadReasonsHead = 0;
}

// ---------------------------------------------------------------------------
// Levels.

void MODEL_GENERATOR::openLevel(GINTERPRET &I) {
    I.pushMarkers();
    ++level;
    if (&I == tracedI) {
        levelStart.push_back(uint32_t(I.trail.size()));
        poolMark.push_back(uint32_t(reasonPool.size()));
        assert(levelStart.size() == size_t(level) + 1);
    }
}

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
            I.cost[unsigned(e.first) - 1] = e.second;
        }
    }
    if (traced && poolMark.size() > size_t(level) + 1) {
        levelStart.resize(size_t(level) + 1);
        reasonPool.resize(poolMark[size_t(level) + 1]);
        poolMark.resize(size_t(level) + 1);
    }
    byteTrail.undo(level);
    // A source given back may have ended at the level restored: checked again.
    sourceTrail.undo(level, source.data(), [this](uint32_t x) { pendSource(x); });
    constraintTrail.undo(level, cSatisfied.data());
    shortTrail.undo(level);
    unsignedTrail.undo(level);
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
    bool wasRecording = I.recording;
    I.recording = false;
    bool stable = IsStable(I, rules, (flags & HCF) != 0, graph, *assumedTrue, unfoundedOut, foundOut);
    I.recording = wasRecording;
    return stable;
}

bool MODEL_GENERATOR::countersAgree(const GINTERPRET &I) const {
    if (rules.size() + constraints.size() > 400 || wellFoundedMode) return true;
    for (unsigned r = 0; r < rules.size(); ++r) {
        if (ruleState[r].satisfied != SAT_NONE) continue;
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
        if (oh != ruleState[r].openHead || mh != ruleState[r].mbtHead || op != ruleState[r].openPosBody || mp != ruleState[r].mbtPosBody ||
            on != ruleState[r].openNegBody)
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
        if (binaryConstraint[c] ? op + on != constraintOpen(c) : op != cOpenPos[c] || on != cOpenNeg[c]) return false;
    }
    return true;
}
