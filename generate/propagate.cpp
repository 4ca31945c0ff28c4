// Propagation: every new truth value updates the counters of the rules,
// constraints and weak constraints in which its atom occurs.
#include <cassert>

#include "generate/generate.h"

// ---------------------------------------------------------------------------
// The queue.

bool MODEL_GENERATOR::Propagate(GINTERPRET &I) {
    conflict.kind = CONFLICT_LEVEL;
    for (;;) {
        weakViolated = false;
        while (!derivations.empty()) {
            QUEUE::Item it = derivations.pop();
            bool ok = true;
            switch (it.value) {
            case FALSE: ok = PropagateNegative(it.atom, I); break;
            case MUST_BE_TRUE: ok = PropagateMustBeTrue(it.atom, I); break;
            case TRUE_FROM_MUST_BE_TRUE: ok = PropagatePositiveFromMustBeTrue(it.atom, I); break;
            case TRUE_FROM_UNDEFINED: ok = PropagatePositiveFromUndefined(it.atom, I); break;
            default: break;
            }
            if (!ok) goto inconsistent;
        }
        assert(derivations.empty());
        if (gusActive)
            while (!componentQueue.empty())
                if (!computeGUS(componentQueue.pop(), I)) {
                    raise(CONFLICT_LEVEL);
                    goto inconsistent;
                }
        if (!wellFoundedMode && weakViolated) inferenceFromWeakConstraints(I);
        if (derivations.empty()) {
            assert(countersAgree(I));
            return true;
        }
    }
inconsistent:
    conflict.level = level;
    conflict.trailSize = I.trail.size();
    derivations.clear();
    if (gusActive) componentQueue.clear();
    return false;
}

// ---------------------------------------------------------------------------
// Rule bookkeeping shared by the events.

[[gnu::always_inline]] inline void MODEL_GENERATOR::countSatisfied(unsigned r) {
    ++current.satisfiedRules;
    if (ruleState[r].openHead == 0 || ruleState[r].mbtPosBody == ruleState[r].openNegBody + ruleState[r].openPosBody) ++current.criticalSatisfied;
}

// A rule that supports its single true head atom stops doing so.
[[gnu::always_inline]] inline bool MODEL_GENERATOR::dropSupport(unsigned r, GINTERPRET &I) {
    unsigned h = flatRule(r).getHeadAtom(ruleState[r].supportedHead - 1).getIndex();
    decPS(h);
    pushComponent(h);
    setCounter(ruleState[r].supportedHead, 0);
    return potentialSupport[h] != 0 || raise(CONFLICT_NO_SUPPORT, h);
}

[[gnu::always_inline]] inline bool MODEL_GENERATOR::bodyBecameFalse(unsigned r, GINTERPRET &I) {
    uint8_t s = ruleState[r].satisfied;
    if (s & SAT_BODY_FALSE) return true;
    sourceBodyFalse(r);
    if (s == SAT_HEAD_TRUE) setSat(r, SAT_BOTH);
    if (ruleState[r].supportedHead && !dropSupport(r, I)) return false;
    if (s == SAT_NONE) {
        countSatisfied(r);
        setSat(r, SAT_BODY_FALSE);
        return Propagate_RuleSatisfaction_AdjustPotentialSupport(r, -1, I);
    }
    return true;
}

[[gnu::always_inline]] inline bool MODEL_GENERATOR::headBecameTrue(unsigned r, unsigned a, GINTERPRET &I) {
    uint8_t s = ruleState[r].satisfied;
    if (s == SAT_BODY_FALSE) setSat(r, SAT_BOTH);
    if ((s & SAT_HEAD_TRUE) && ruleState[r].supportedHead && !dropSupport(r, I)) return false;
    if (s == SAT_NONE) {
        countSatisfied(r);
        setSat(r, SAT_HEAD_TRUE);
        if (ruleState[r].openNegBody == 0 && ruleState[r].openPosBody == 0 && !ruleState[r].outsideNonHCF) ++current.nonHCFSupport;
        return Propagate_RuleSatisfaction_AdjustPotentialSupport(r, int(a), I);
    }
    return true;
}

// a's literals of this sign became false: their constraints are satisfied.
[[gnu::always_inline]] inline void MODEL_GENERATOR::satisfyConstraints(unsigned a, unsigned negative) {
    const ConstraintLists &lists = constraintLists[negative];
    // Settled even without constraints of this sign: the other sign's
    // constraints read it as the literal being true.
    settle(a, negative);
    if (lists.steps.empty(a)) return;
    unsigned n = 0;
    // A two-literal constraint is newly satisfied unless its other literal
    // was already false.
    {
        const uint8_t *done = settled.data();
        OCCURRENCES::Range ps = lists.partners.of(a);
        const uint32_t *p = ps.begin(), *e = ps.end();
        // Four sums at once: the loads are independent.
        unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (; e - p >= 4; p += 4) {
            s0 += done[p[0]];
            s1 += done[p[1]];
            s2 += done[p[2]];
            s3 += done[p[3]];
        }
        for (; p != e; ++p) s0 += done[*p];
        n = unsigned(ps.size()) - (s0 + s1 + s2 + s3);
    }
    OCCURRENCES::Range cs = lists.longOnes.of(a);
    if (cs.empty()) {
    } else if (level > 0) {
        n += unsigned(constraintTrail.setAll(level, cSatisfied.data(), cs.begin(), cs.end()));
    } else {
        for (uint32_t c : cs)
            if (!cSatisfied[c]) {
                cSatisfied[c] = 1;
                ++n;
            }
    }
    current.satisfiedRules += n;
    current.criticalSatisfied += n;
}

// The constraints of a's literals of this sign, and the weak constraints
// in ws, have a literal that became false: they are satisfied.
[[gnu::always_inline]] inline void MODEL_GENERATOR::constraintsSatisfied(unsigned a, unsigned negative,
                                                                        OCCURRENCES::Range ws) {
    satisfyConstraints(a, negative);
    for (uint32_t w : ws) {
        if (wSatisfied[w]) continue;
        setByte(wSatisfied[w], 1);
        if (current.hasCosts && wLevel[w]) current.eliminatedCost.add(wLevel[w], weight[w]);
    }
}

// The constraints of a's literals of this sign, and the weak constraints in
// ws (counted in wOpen), lost an open literal: a's literal became true.
[[gnu::always_inline]] inline bool MODEL_GENERATOR::constraintsLostLiteral(unsigned a, unsigned negative,
                                                                          OCCURRENCES::Range ws,
                                                                          std::vector<uint32_t> &wOpen,
                                                                          GINTERPRET &I) {
    std::vector<uint32_t> &cOpen = negative ? cOpenNeg : cOpenPos;
    for (uint32_t s : constraintLists[negative].steps.of(a)) {
        if (s & 1) {
            // A two-literal constraint: its other literal decides it.
            uint32_t other = s >> 1;
            unsigned b = other >> 1;
            assert(tracked[b]);
            const uint32_t own = uint32_t(a) << 1 | negative;
            if (settled[other]) continue;                                           // satisfied
            if (settled[other ^ 1]) return raise(CONFLICT_BINARY, own, other);  // both literals true
            if (wellFoundedMode || I.values[b] != UNDEFINED) continue;
            if (other & 1)
                Propagate_Derive_MustBeTrue(b, I, Reason{own, WHY_PARTNER});
            else
                Propagate_Derive_False(b, I, Reason{own, WHY_PARTNER});
            continue;
        }
        unsigned c = s >> 1;
        if (cSatisfied[c]) continue;
        decCounter(cOpen[c]);
        if (cOpenPos[c] + cOpenNeg[c] < 2 && !Propagate_DeriveFromConstraint(c, false, I))
            return raise(CONFLICT_CONSTRAINT, c);
    }
    for (uint32_t w : ws) {
        if (wSatisfied[w]) continue;
        decCounter(wOpen[w]);
        if (wOpenPos[w] + wOpenNeg[w] == 1) markWeakUnit(w);
        if (!weakStep(w, I)) return raise(CONFLICT_LEVEL);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events.

bool MODEL_GENERATOR::PropagateNegative(unsigned a, GINTERPRET &I) {
    if (isAggregateAtom(a))
        PropagateFalseAggregate(a, I);
    else if (inSomeAggregate(a) && !PropagateInAggregate(a, I, false))
        return raise(CONFLICT_LEVEL);
    for (uint32_t r : posBodyOccurrences.of(a))
        if (!bodyBecameFalse(r, I)) return false;
    constraintsSatisfied(a, 0, posWeakOccurrences.of(a));
    for (uint32_t r : negBodyOccurrences.of(a)) {
        uint8_t s = ruleState[r].satisfied;
        if (s & SAT_BODY_FALSE) continue;
        decCounter(ruleState[r].openNegBody);
        if (s == SAT_HEAD_TRUE) {
            if (ruleState[r].openNegBody == 0 && ruleState[r].openPosBody == 0 && !ruleState[r].outsideNonHCF) ++current.nonHCFSupport;
        } else if (s == SAT_NONE) {
            if (openLiterals(r) < 2) {
                if (!Propagate_DeriveFromRule(r, I)) return false;
            } else if (ruleState[r].mbtHead > 0 && ruleState[r].openPosBody == 0 && ruleState[r].openNegBody == 0 && !wellFoundedMode) {
                if (!mustBeTrueHeadStep(r, I)) return false;
            }
            if (ruleState[r].openNegBody + ruleState[r].openPosBody == ruleState[r].mbtPosBody) ++current.constrainedRules;
        }
    }
    for (uint32_t r : headOccurrences.of(a)) {
        if (ruleState[r].satisfied != SAT_NONE) continue;
        decCounter(ruleState[r].openHead);
        if (openLiterals(r) < 2 && !Propagate_DeriveFromRule(r, I)) return false;
        if (ruleState[r].openHead == 0) ++current.constrainedRules;
    }
    return constraintsLostLiteral(a, 1, negWeakOccurrences.of(a), wOpenNeg, I);
}

bool MODEL_GENERATOR::PropagateMustBeTrue(unsigned a, GINTERPRET &I) {
    sourceHeadTaken(a);
    if (isAggregateAtom(a))
        PropagateMustBeTrueAggregate(a, I);
    else if (inSomeAggregate(a) && !PropagateInAggregate(a, I, true))
        return raise(CONFLICT_LEVEL);
    for (uint32_t r : negBodyOccurrences.of(a))
        if (!bodyBecameFalse(r, I)) return false;
    constraintsSatisfied(a, 1, negWeakOccurrences.of(a));
    if (potentialSupport[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (uint32_t r : headOccurrences.of(a)) {
        if (ruleState[r].satisfied != SAT_NONE) continue;
        setCounter(ruleState[r].mbtHead, ruleState[r].mbtHead + 1);
        if (ruleState[r].openPosBody == 0 && ruleState[r].openNegBody == 0 && !wellFoundedMode && !mustBeTrueHeadStep(r, I))
            return false;
    }
    for (uint32_t r : posBodyOccurrences.of(a)) {
        if (ruleState[r].satisfied != SAT_NONE) continue;
        setCounter(ruleState[r].mbtPosBody, ruleState[r].mbtPosBody + 1);
        if (openLiterals(r) < 2 && !Propagate_DeriveFromRule(r, I)) return false;
        if (ruleState[r].openNegBody + ruleState[r].openPosBody == ruleState[r].mbtPosBody) ++current.constrainedRules;
    }
    return constraintsLostLiteral(a, 0, posWeakOccurrences.of(a), wOpenPos, I);
}

bool MODEL_GENERATOR::PropagatePositiveFromMustBeTrue(unsigned a, GINTERPRET &I) {
    for (uint32_t r : headOccurrences.of(a))
        if (!headBecameTrue(r, a, I)) return false;
    if (potentialSupport[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (uint32_t r : posBodyOccurrences.of(a)) {
        uint8_t s = ruleState[r].satisfied;
        if (s & SAT_BODY_FALSE) continue;
        decOpenPosBody(r);
        if (s == SAT_HEAD_TRUE) {
            if (ruleState[r].openNegBody == 0 && ruleState[r].openPosBody == 0 && !ruleState[r].outsideNonHCF) ++current.nonHCFSupport;
        } else if (s == SAT_NONE) {
            decCounter(ruleState[r].mbtPosBody);
            if (openLiterals(r) < 2) {
                if (!Propagate_DeriveFromRule(r, I)) return false;
            } else if (ruleState[r].mbtHead > 0 && ruleState[r].openPosBody == 0 && ruleState[r].openNegBody == 0) {
                if (!Propagate_DeriveMBTFromHead(r, I)) return false;
            }
        }
    }
    return true;
}

bool MODEL_GENERATOR::PropagatePositiveFromUndefined(unsigned a, GINTERPRET &I) {
    sourceHeadTaken(a);
    if (inSomeAggregate(a) && !PropagateInAggregate(a, I, true)) return raise(CONFLICT_LEVEL);
    for (uint32_t r : negBodyOccurrences.of(a))
        if (!bodyBecameFalse(r, I)) return false;
    for (uint32_t r : headOccurrences.of(a))
        if (!headBecameTrue(r, a, I)) return false;
    constraintsSatisfied(a, 1, negWeakOccurrences.of(a));
    if (potentialSupport[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (uint32_t r : posBodyOccurrences.of(a)) {
        uint8_t s = ruleState[r].satisfied;
        if (s & SAT_BODY_FALSE) continue;
        decOpenPosBody(r);
        if (s == SAT_HEAD_TRUE) {
            if (ruleState[r].openNegBody == 0 && ruleState[r].openPosBody == 0 && !ruleState[r].outsideNonHCF) ++current.nonHCFSupport;
        } else if (s == SAT_NONE) {
            if (openLiterals(r) < 2) {
                if (!Propagate_DeriveFromRule(r, I)) return false;
            } else if (ruleState[r].mbtHead > 0 && ruleState[r].openPosBody == 0 && ruleState[r].openNegBody == 0 && !wellFoundedMode) {
                if (!mustBeTrueHeadStep(r, I)) return false;
            }
            if (ruleState[r].openNegBody + ruleState[r].openPosBody == ruleState[r].mbtPosBody) ++current.constrainedRules;
        }
    }
    return constraintsLostLiteral(a, 0, posWeakOccurrences.of(a), wOpenPos, I);
}

// ---------------------------------------------------------------------------
// Inferences from one rule or constraint. A literal whose new value is still
// waiting in the queue is not open any more by its value but still is by the
// counters; such a literal is skipped here and its own event settles the
// rule.

bool MODEL_GENERATOR::Propagate_DeriveFromRule(unsigned r, GINTERPRET &I) {
    const FlatRule g = flatRule(r);
    const Reason why{r, WHY_RULE};
    if (ruleState[r].mbtPosBody == 0) {
        if (ruleState[r].openHead == 1) {
            for (const GATOM &h : g.head()) {
                unsigned a = h.getIndex();
                if (I.values[a] == UNDEFINED || I.values[a] == MUST_BE_TRUE) {
                    Propagate_Derive_True(a, I, why);
                    return true;
                }
            }
            return true;
        }
        if (ruleState[r].openPosBody == 1) {
            if (wellFoundedMode) return true;
            for (const GATOM &l : g.posAtoms())
                if (I.isUndefined(l.getIndex())) {
                    Propagate_Derive_False(l.getIndex(), I, why);
                    return true;
                }
            return true;
        }
        if (ruleState[r].openNegBody == 1) {
            if (wellFoundedMode) return true;
            for (const GATOM &l : g.negAtoms())
                if (I.isUndefined(l.getIndex())) {
                    Propagate_Derive_MustBeTrue(l.getIndex(), I, why);
                    return true;
                }
            return true;
        }
        return raise(CONFLICT_RULE, r);
    }
    if (ruleState[r].openHead == 1) {
        for (const GATOM &h : g.head()) {
            unsigned a = h.getIndex();
            if (I.values[a] == MUST_BE_TRUE) return true;
            if (I.values[a] == UNDEFINED) {
                Propagate_Derive_MustBeTrue(a, I, why);
                return true;
            }
        }
        return true;
    }
    if (ruleState[r].openPosBody - ruleState[r].mbtPosBody == 1) {
        if (wellFoundedMode) return true;
        for (const GATOM &l : g.posAtoms())
            if (I.isUndefined(l.getIndex())) {
                Propagate_Derive_False(l.getIndex(), I, why);
                return true;
            }
        return true;
    }
    if (ruleState[r].openNegBody == 1) {
        if (wellFoundedMode) return true;
        for (const GATOM &l : g.negAtoms())
            if (I.isUndefined(l.getIndex())) {
                Propagate_Derive_MustBeTrue(l.getIndex(), I, why);
                return true;
            }
        return true;
    }
    return raise(CONFLICT_RULE, r);
}

bool MODEL_GENERATOR::Propagate_DeriveFromConstraint(unsigned c, bool weak, GINTERPRET &I) {
    const GCONSTRAINT &k = weak ? weakConstraints[c] : constraints[c];
    // Inferences from weak constraints rest on the best cost so far.
    const Reason why = weak ? Reason() : Reason{c, WHY_CONSTRAINT};
    uint32_t op = weak ? wOpenPos[c] : cOpenPos[c], on = weak ? wOpenNeg[c] : cOpenNeg[c];
    if (op == 1) {
        if (wellFoundedMode) return true;
        for (const GLITERAL &l : k)
            if (!l.negative && I.isUndefined(l.atom.getIndex())) {
                Propagate_Derive_False(l.atom.getIndex(), I, why);
                return true;
            }
        return true;
    }
    if (on == 1) {
        if (wellFoundedMode) return true;
        for (const GLITERAL &l : k)
            if (l.negative && I.isUndefined(l.atom.getIndex())) {
                Propagate_Derive_MustBeTrue(l.atom.getIndex(), I, why);
                return true;
            }
        return true;
    }
    return op + on > 0;
}

bool MODEL_GENERATOR::mustBeTrueHeadStep(unsigned r, GINTERPRET &I) {
    if (wellFoundedMode) return true;
    const FlatRule g = flatRule(r);
    unsigned hs = g.headSize(), i = 0;
    for (; i < hs; ++i) {
        uint8_t v = I.values[g.getHeadAtom(i).getIndex()];
        if (isTrueValue(v)) return true;
        if (v == MUST_BE_TRUE) break;
    }
    if (i == hs) return true;
    unsigned m = g.getHeadAtom(i).getIndex();
    if (potentialSupport[m] == 1 && ruleState[r].mbtHead > 1) return raise(CONFLICT_NO_SUPPORT, m);
    for (unsigned j = i + 1; j < hs; ++j)
        if (I.isTrue(g.getHeadAtom(j).getIndex())) return true;
    Propagate_Derive_TrueFromMustBeTrue(m, I);
    if (assumedTrue && !assumedTrue->contains(m)) {
        assumedTrue->add(m);
        choiceTrueAtoms.push_back(m);
    }
    return true;
}

bool MODEL_GENERATOR::Propagate_DeriveMBTFromHead(unsigned r, GINTERPRET &I) { return mustBeTrueHeadStep(r, I); }

bool MODEL_GENERATOR::Propagate_OnePotentiallySupportingRule(unsigned a, GINTERPRET &I) {
    int found = firstSupportingRule(a);
    if (found < 0) return true;
    unsigned r = unsigned(found);
    const FlatRule g = flatRule(r);
    const Reason why{a, WHY_SUPPORT};
    if (ruleState[r].mbtHead > 1) return raise(CONFLICT_NO_SUPPORT, a);
    for (const GATOM &l : g.posAtoms())
        if (I.isFalse(l.getIndex())) return raise(CONFLICT_NO_SUPPORT, a);
    for (const GATOM &l : g.negAtoms())
        if (I.isTaken(l.getIndex())) return raise(CONFLICT_NO_SUPPORT, a);
    for (const GATOM &h : g.head()) {
        unsigned b = h.getIndex();
        if (b == a) continue;
        uint8_t v = I.values[b];
        if (isTakenValue(v)) return raise(CONFLICT_NO_SUPPORT, a);
        if (v == UNDEFINED) Propagate_Derive_False(b, I, why);
    }
    for (const GATOM &l : g.posAtoms()) {
        unsigned b = l.getIndex();
        uint8_t v = I.values[b];
        if (v == FALSE) return raise(CONFLICT_NO_SUPPORT, a);
        if (v == UNDEFINED) Propagate_Derive_MustBeTrue(b, I, why);
    }
    for (const GATOM &l : g.negAtoms()) {
        unsigned b = l.getIndex();
        uint8_t v = I.values[b];
        if (isTakenValue(v)) return raise(CONFLICT_NO_SUPPORT, a);
        if (v == UNDEFINED) Propagate_Derive_False(b, I, why);
    }
    return true;
}

bool MODEL_GENERATOR::Propagate_RuleSatisfaction_AdjustPotentialSupport(unsigned r, int t, GINTERPRET &I) {
    const FlatRule g = flatRule(r);
    unsigned hs = g.headSize();
    for (unsigned i = 0; i < hs; ++i) {
        unsigned p = g.getHeadAtom(i).getIndex();
        if (t >= 0 && p == unsigned(t)) {
            setCounter(ruleState[r].supportedHead, i + 1);
            continue;
        }
        decPS(p);
        uint8_t v = I.values[p];
        if (v != FALSE) pushComponent(p);
        switch (potentialSupport[p]) {
        case 0:
            if (v == UNDEFINED)
                Propagate_Derive_False(p, I, Reason{0, WHY_UNSUPPORTED});
            else if (v != FALSE)
                return raise(CONFLICT_NO_SUPPORT, p);  // must be true, or true, without any rule left
            break;
        case 1:
            if (isTakenValue(v) && !Propagate_OnePotentiallySupportingRule(p, I)) return false;
            break;
        case 2:
            if (v == MUST_BE_TRUE) {
                ++current.newMBT2;
                ++current.mbtTrue3;
            }
            break;
        case 3:
            if (v == MUST_BE_TRUE) ++current.newMBT3;
            break;
        default: break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Weak constraints.

bool MODEL_GENERATOR::possibleInferenceFromWeakConstraint(unsigned w, const COST &cost) const {
    if (wellFoundedMode || wOpenPos[w] + wOpenNeg[w] != 1) return false;
    unsigned lw = wLevel[w];
    for (unsigned i = levels; i-- > 0;) {
        WEIGHT s = cost[i];
        if (lw == i + 1) s = COST::saturatedSum(s, weight[w]);
        WEIGHT b = bestCost[i];
        if (s != b) return s > b;
    }
    return !optimumFound;  // equal
}

bool MODEL_GENERATOR::weakStep(unsigned w, GINTERPRET &I) {
    if (possibleInferenceFromWeakConstraint(w, I.cost)) {
        Propagate_DeriveFromConstraint(w, true, I);
        return true;
    }
    if (wOpenPos[w] + wOpenNeg[w] != 0) return true;
    if (wLevel[w]) I.addCost(wLevel[w], weight[w]);
    bool worse = optimumFound ? I.cost > bestCost : !(bestCost > I.cost);
    if (worse) return false;
    weakViolated = true;
    return true;
}

// Only a weak constraint with one open literal can be inferred from: the
// ones that may have one are visited, in order.
bool MODEL_GENERATOR::inferenceFromWeakConstraints(GINTERPRET &I) {
    for (size_t word = 0; word < weakUnits.size(); ++word)
        for (uint64_t bits = weakUnits[word]; bits; bits &= bits - 1) {
            const unsigned w = unsigned(word * 64 + unsigned(__builtin_ctzll(bits)));
            if (wOpenPos[w] + wOpenNeg[w] > 1) {
                weakUnits[word] &= ~(uint64_t(1) << (w & 63));
                continue;
            }
            if (wSatisfied[w] || !possibleInferenceFromWeakConstraint(w, I.cost)) continue;
            if (wellFoundedMode) continue;
            bool positive = wOpenPos[w] == 1;
            for (const GLITERAL &l : weakConstraints[w])
                if (l.negative != positive && I.isUndefined(l.atom.getIndex())) {
                    if (positive)
                        Propagate_Derive_False(l.atom.getIndex(), I);
                    else
                        Propagate_Derive_MustBeTrue(l.atom.getIndex(), I);
                    break;
                }
        }
    return true;
}
