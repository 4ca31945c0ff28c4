// Propagation: every new truth value updates the counters of the rules,
// constraints and weak constraints in which its atom occurs.
#include <algorithm>
#include <cassert>

#include "generate/generate.h"

// ---------------------------------------------------------------------------
// Rule bookkeeping shared by the events.

[[gnu::always_inline]] inline void MODEL_GENERATOR::countSatisfied(const RuleRecord &x) {
    ++current.satisfiedRules;
    if (x.openHead == 0 || x.mbtPosBody == x.openNegBody + x.openPosBody) ++current.criticalSatisfied;
}

// A rule that supports its single true head atom stops doing so.
[[gnu::always_inline]] inline bool MODEL_GENERATOR::dropSupport(uint32_t r, GINTERPRET &I) {
    RuleRecord &x = rule(r);
    unsigned h = flatRule(r).headAtom(x.supportedHead - 1);
    decPS(h);
    pushComponent(h);
    setRuleWord(x.supportedHead, 0);
    return potentialSupport[h] != 0 || raise(CONFLICT_NO_SUPPORT, h);
}

// Inline but for an atom that is true or must be true: a false head atom
// needs nothing, one with more than three potentially supporting rules left
// nothing but the counter, an undefined one without any is false.
[[gnu::always_inline]] inline bool MODEL_GENERATOR::Propagate_RuleSatisfaction_AdjustPotentialSupport(uint32_t r,
                                                                                                      unsigned t,
                                                                                                      GINTERPRET &I) {
    const FlatRule g = flatRule(r);
    for (const uint32_t *h = g.h; h != g.p; ++h) {
        const unsigned p = *h;
        if (p == t) {
            setRuleWord(rule(r).supportedHead, unsigned(h - g.h) + 1);
            continue;
        }
        // A false atom's count is read again only once its value is undone,
        // and every rule it would lose here comes back with it.
        const uint8_t v = I.values[p];
        if (v == FALSE) continue;
        decPS(p);
        pushComponent(p);
        const uint32_t left = potentialSupport[p];
        if (left > 3) continue;
        if (v == UNDEFINED) {
            if (left == 0) Propagate_Derive_False(p, I, Reason{0, WHY_UNSUPPORTED});
            continue;
        }
        if (!supportDropped(p, v, I)) return false;
    }
    return true;
}

// The one open head atom of a rule whose body holds is true.
[[gnu::always_inline]] inline void MODEL_GENERATOR::deriveLastHead(uint32_t r, GINTERPRET &I) {
    const FlatRule g = flatRule(r);
    for (uint32_t a : g.head())
        if (I.values[a] == UNDEFINED || I.values[a] == MUST_BE_TRUE) {
            Propagate_Derive_True(a, I, Reason{r, WHY_RULE});
            return;
        }
}

// Rule r has fewer than two open literals left. Mostly its body holds
// with one head atom open: that case inline.
[[gnu::always_inline]] inline bool MODEL_GENERATOR::deriveFromRule(uint32_t r, GINTERPRET &I) {
    const RuleRecord &x = rule(r);
    if (x.openHead == 1 && x.mbtPosBody == 0) {
        deriveLastHead(r, I);
        return true;
    }
    return Propagate_DeriveFromRule(r, I);
}

[[gnu::always_inline]] inline bool MODEL_GENERATOR::bodyBecameFalse(uint32_t r, GINTERPRET &I) {
    RuleRecord &x = rule(r);
    const uint32_t s = x.satisfied;
    if (s & SAT_BODY_FALSE) return true;
    sourceBodyFalse(r);
    if (s == SAT_HEAD_TRUE) setSat(r, SAT_BOTH);
    if (x.supportedHead && !dropSupport(r, I)) return false;
    if (s == SAT_NONE) {
        countSatisfied(x);
        setSat(r, SAT_BODY_FALSE);
        return Propagate_RuleSatisfaction_AdjustPotentialSupport(r, NO_ATOM, I);
    }
    return true;
}

// Rule r, satisfied by a's truth alone, leaves nothing to infer for a: its
// body holds (a positive body atom counts as open until its truth is taken
// in, a negative one until its falsity is) and its other head atoms are
// false.
[[gnu::always_inline]] inline bool MODEL_GENERATOR::nothingToSupport(uint32_t r, unsigned a, const GINTERPRET &I) const {
    const RuleRecord &x = rule(r);
    if (x.openPosBody != 0 || x.openNegBody != 0) return false;
    const FlatRule g = flatRule(r);
    for (const uint32_t *h = g.h; h != g.p; ++h)
        if (*h != a && I.values[*h] != FALSE) return false;
    return true;
}

[[gnu::always_inline]] inline bool MODEL_GENERATOR::headBecameTrue(uint32_t r, unsigned a, GINTERPRET &I,
                                                                   NewSupports &made) {
    RuleRecord &x = rule(r);
    const uint32_t s = x.satisfied;
    if (s == SAT_BODY_FALSE) setSat(r, SAT_BOTH);
    if ((s & SAT_HEAD_TRUE) && x.supportedHead && !dropSupport(r, I)) return false;
    if (s == SAT_NONE) {
        countSatisfied(x);
        setSat(r, SAT_HEAD_TRUE);
        if (x.openNegBody == 0 && x.openPosBody == 0 && !x.outsideNonHCF) ++current.nonHCFSupport;
        if (!Propagate_RuleSatisfaction_AdjustPotentialSupport(r, a, I)) return false;
        ++made.rules;
        made.last = r;
    }
    return true;
}

[[gnu::always_inline]] inline void MODEL_GENERATOR::constraintsSatisfied(unsigned a, unsigned negative) {
    // Settled even without constraints of this sign: the other sign's
    // constraints read it as the literal being true.
    settle(a, negative);
    const ATOM_RECORD &A = atomRecords[a];
    if (A.has(OCC_STEPS + negative)) {
        // A two-literal constraint is newly satisfied unless its other
        // literal was already false.
        const uint8_t *done = settled.data();
        const WORDS partnerCodes = list(A, OCC_PARTNERS + negative);
        const uint32_t *p = partnerCodes.b, *e = partnerCodes.e;
        const unsigned partners = unsigned(e - p);
        // Four sums at once: the loads are independent.
        unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (; e - p >= 4; p += 4) {
            s0 += done[p[0]];
            s1 += done[p[1]];
            s2 += done[p[2]];
            s3 += done[p[3]];
        }
        for (; p != e; ++p) s0 += done[*p];
        unsigned n = partners - (s0 + s1 + s2 + s3);
        // A three-literal one unless one of its other literals was.
        const WORDS triples = list(A, OCC_TRIPLES + negative);
        for (const uint32_t *t = triples.b; t != triples.e; t += 2)
            n += (done[t[0]] | done[t[1]]) == 0;
        const WORDS longs = list(A, OCC_LONG + negative);
        const uint32_t *cs = longs.b, *ce = longs.e;
        if (cs == ce) {
        } else if (level > 0) {
            n += unsigned(constraintTrail.setAll(level, cSatisfied.data(), cs, ce));
        } else {
            for (; cs != ce; ++cs)
                if (!cSatisfied[*cs]) {
                    cSatisfied[*cs] = 1;
                    ++n;
                }
        }
        current.satisfiedRules += n;
        current.criticalSatisfied += n;
    }
    for (const uint32_t w : list(A, OCC_WEAK + negative)) {
        if (wSatisfied[w]) continue;
        setFlag(wSatisfied, weakTrail, w);
        if (current.hasCosts && wLevel[w]) current.eliminatedCost.add(wLevel[w], weight[w]);
    }
}

[[gnu::always_inline]] inline bool MODEL_GENERATOR::constraintsLostLiteral(unsigned a, unsigned negative,
                                                                          GINTERPRET &I) {
    const ATOM_RECORD &A = atomRecords[a];
    for (const uint32_t s : list(A, OCC_STEPS + negative)) {
        if (s & STEP_BINARY) {
            // A two-literal constraint: its other literal decides it.
            uint32_t other = s >> 1;
            unsigned b = other >> 1;
            assert(tracked[b]);
            if (settled[other]) continue;  // satisfied
            const uint32_t own = uint32_t(a) << 1 | negative;
            if (settled[other ^ 1]) return raise(CONFLICT_BINARY, own, other);  // both literals true
            if (wellFoundedMode || I.values[b] != UNDEFINED) continue;
            if (other & 1)
                Propagate_Derive_MustBeTrue(b, I, Reason{own, WHY_PARTNER});
            else
                Propagate_Derive_False(b, I, Reason{own, WHY_PARTNER});
            continue;
        }
        if (s & STEP_TRIPLE) {
            // A three-literal constraint: satisfied when another literal is
            // false; otherwise the other literals that are not true yet are
            // its open ones.
            const uint32_t *t = tripleSteps.data() + 3 * size_t(s >> 2);
            const uint32_t x = t[0], y = t[1];
            if (settled[x] | settled[y]) continue;
            const unsigned open = unsigned(settled[x ^ 1] == 0) + unsigned(settled[y ^ 1] == 0);
            if (open == 0) return raise(CONFLICT_CONSTRAINT, t[2]);
            if (open == 2 || wellFoundedMode) continue;
            const uint32_t code = settled[x ^ 1] ? y : x;
            const unsigned b = code >> 1;
            if (I.values[b] != UNDEFINED) continue;
            if (code & 1)
                Propagate_Derive_MustBeTrue(b, I, Reason{t[2], WHY_CONSTRAINT});
            else
                Propagate_Derive_False(b, I, Reason{t[2], WHY_CONSTRAINT});
            continue;
        }
        unsigned c = s >> 2;
        if (cSatisfied[c]) continue;
        decConstraintOpen(cOpen, counterTrail, 2 * c + negative);
        if (cOpen[2 * c] + cOpen[2 * c + 1] < 2 && !Propagate_DeriveFromConstraint(c, false, I))
            return raise(CONFLICT_CONSTRAINT, c);
    }
    for (const uint32_t w : list(A, OCC_WEAK + negative)) {
        if (wSatisfied[w]) continue;
        decConstraintOpen(wOpen, weakCounterTrail, 2 * w + negative);
        const uint32_t open = wOpen[2 * w] + wOpen[2 * w + 1];
        // With two or more open literals there is nothing to infer or add;
        // with one, perhaps an inference (inline: the usual case).
        if (open == 1) {
            markWeakUnit(w);
            if (possibleInferenceFromWeakConstraint(w, I.cost)) Propagate_DeriveFromConstraint(w, true, I);
        } else if (open == 0 && !weakViolatedNow(w, I)) {
            return raise(CONFLICT_COST);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events.

[[gnu::always_inline]] inline bool MODEL_GENERATOR::PropagateNegative(unsigned a, GINTERPRET &I) {
    const ATOM_RECORD &A = atomRecords[a];
    if (A.flags & (ATOM_AGGREGATE | ATOM_ELEMENT)) {
        if (A.flags & ATOM_AGGREGATE)
            PropagateFalseAggregate(a, I);
        else if (!PropagateInAggregate(a, I, false))
            return false;
    }
    for (const uint32_t r : list(A, OCC_POS))
        if (!bodyBecameFalse(r, I)) return false;
    constraintsSatisfied(a, 0);
    for (const uint32_t r : list(A, OCC_NEG)) {
        RuleRecord &x = rule(r);
        const uint32_t s = x.satisfied;
        if (s & SAT_BODY_FALSE) continue;
        decRuleWord(x.openNegBody);
        if (s == SAT_HEAD_TRUE) {
            if (x.openNegBody == 0 && x.openPosBody == 0 && !x.outsideNonHCF) ++current.nonHCFSupport;
        } else if (s == SAT_NONE) {
            if (x.openLiterals() < 2) {
                if (!deriveFromRule(r, I)) return false;
            } else if (x.mbtHead > 0 && x.openPosBody == 0 && x.openNegBody == 0 && !wellFoundedMode) {
                if (!Propagate_DeriveMBTFromHead(r, I)) return false;
            }
            if (x.openNegBody + x.openPosBody == x.mbtPosBody) ++current.constrainedRules;
        }
    }
    // The count is never below the number of a's rules that are not
    // satisfied: none are left when it is zero, as when a was made false for
    // want of support.
    if (potentialSupport[a] != 0)
        for (const uint32_t r : list(A, OCC_HEAD)) {
            RuleRecord &x = rule(r);
            if (x.satisfied != SAT_NONE) continue;
            decRuleWord(x.openHead);
            if (x.openLiterals() < 2 && !deriveFromRule(r, I)) return false;
            if (x.openHead == 0) ++current.constrainedRules;
        }
    else
        assert(std::all_of(list(A, OCC_HEAD).b, list(A, OCC_HEAD).e,
                           [this](uint32_t r) { return rule(r).satisfied != SAT_NONE; }));
    return constraintsLostLiteral(a, 1, I);
}

bool MODEL_GENERATOR::PropagateMustBeTrue(unsigned a, GINTERPRET &I) {
    sourceHeadTaken(a);
    const ATOM_RECORD &A = atomRecords[a];
    if (A.flags & (ATOM_AGGREGATE | ATOM_ELEMENT)) {
        if (A.flags & ATOM_AGGREGATE)
            PropagateMustBeTrueAggregate(a, I);
        else if (!PropagateInAggregate(a, I, true))
            return false;
    }
    for (const uint32_t r : list(A, OCC_NEG))
        if (!bodyBecameFalse(r, I)) return false;
    constraintsSatisfied(a, 1);
    if (potentialSupport[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (const uint32_t r : list(A, OCC_HEAD)) {
        RuleRecord &x = rule(r);
        if (x.satisfied != SAT_NONE) continue;
        incRuleWord(x.mbtHead);
        if (x.openPosBody == 0 && x.openNegBody == 0 && !wellFoundedMode && !Propagate_DeriveMBTFromHead(r, I)) return false;
    }
    for (const uint32_t r : list(A, OCC_POS)) {
        RuleRecord &x = rule(r);
        if (x.satisfied != SAT_NONE) continue;
        incRuleWord(x.mbtPosBody);
        if (x.openLiterals() < 2 && !Propagate_DeriveFromRule(r, I)) return false;
        if (x.openNegBody + x.openPosBody == x.mbtPosBody) ++current.constrainedRules;
    }
    return constraintsLostLiteral(a, 0, I);
}

bool MODEL_GENERATOR::PropagatePositiveFromMustBeTrue(unsigned a, GINTERPRET &I) {
    const ATOM_RECORD &A = atomRecords[a];
    NewSupports made;
    for (const uint32_t r : list(A, OCC_HEAD))
        if (!headBecameTrue(r, a, I, made)) return false;
    if (potentialSupport[a] == 1 && !Propagate_OnePotentiallySupportingRule(a, I)) return false;
    for (const uint32_t r : list(A, OCC_POS)) {
        RuleRecord &x = rule(r);
        const uint32_t s = x.satisfied;
        if (s & SAT_BODY_FALSE) continue;
        decOpenPosBody(r);
        if (s == SAT_HEAD_TRUE) {
            if (x.openNegBody == 0 && x.openPosBody == 0 && !x.outsideNonHCF) ++current.nonHCFSupport;
        } else if (s == SAT_NONE) {
            decRuleWord(x.mbtPosBody);
            if (x.openLiterals() < 2) {
                if (!Propagate_DeriveFromRule(r, I)) return false;
            } else if (x.mbtHead > 0 && x.openPosBody == 0 && x.openNegBody == 0) {
                if (!Propagate_DeriveMBTFromHead(r, I)) return false;
            }
        }
    }
    return true;
}

[[gnu::always_inline]] inline bool MODEL_GENERATOR::PropagatePositiveFromUndefined(unsigned a, GINTERPRET &I) {
    sourceHeadTaken(a);
    const ATOM_RECORD &A = atomRecords[a];
    if ((A.flags & ATOM_ELEMENT) && !PropagateInAggregate(a, I, true)) return false;
    for (const uint32_t r : list(A, OCC_NEG))
        if (!bodyBecameFalse(r, I)) return false;
    NewSupports made;
    for (const uint32_t r : list(A, OCC_HEAD))
        if (!headBecameTrue(r, a, I, made)) return false;
    constraintsSatisfied(a, 1);
    // a was undefined: the rules it supports are those it satisfied just
    // now. With one left whose body holds and whose other head atoms are
    // false, nothing follows. (A rule with a twice in its head supports it
    // from neither place once both are seen: then none is left.)
    if (potentialSupport[a] == 1) {
        if (made.rules == 1 && nothingToSupport(made.last, a, I))
            assert(onlySupportingRule(a) == made.last || onlySupportingRule(a) == NO_RULE);
        else if (!Propagate_OnePotentiallySupportingRule(a, I))
            return false;
    }
    for (const uint32_t r : list(A, OCC_POS)) {
        RuleRecord &x = rule(r);
        const uint32_t s = x.satisfied;
        if (s & SAT_BODY_FALSE) continue;
        decOpenPosBody(r);
        if (s == SAT_HEAD_TRUE) {
            if (x.openNegBody == 0 && x.openPosBody == 0 && !x.outsideNonHCF) ++current.nonHCFSupport;
        } else if (s == SAT_NONE) {
            if (x.openLiterals() < 2) {
                if (!deriveFromRule(r, I)) return false;
            } else if (x.mbtHead > 0 && x.openPosBody == 0 && x.openNegBody == 0 && !wellFoundedMode) {
                if (!Propagate_DeriveMBTFromHead(r, I)) return false;
            }
            if (x.openNegBody + x.openPosBody == x.mbtPosBody) ++current.constrainedRules;
        }
    }
    return constraintsLostLiteral(a, 0, I);
}

// ---------------------------------------------------------------------------
// Inferences from one rule or constraint. A literal whose new value is still
// waiting in the queue is not open any more by its value but still is by the
// counters; such a literal is skipped here and its own event settles the
// rule.

bool MODEL_GENERATOR::Propagate_DeriveFromRule(uint32_t r, GINTERPRET &I) {
    const RuleRecord &x = rule(r);
    const FlatRule g = flatRule(r);
    const Reason why{r, WHY_RULE};
    if (x.mbtPosBody == 0) {
        if (x.openHead == 1) {
            deriveLastHead(r, I);
            return true;
        }
        if (x.openPosBody == 1) {
            if (wellFoundedMode) return true;
            for (uint32_t a : g.posAtoms())
                if (I.isUndefined(a)) {
                    Propagate_Derive_False(a, I, why);
                    return true;
                }
            return true;
        }
        if (x.openNegBody == 1) {
            if (wellFoundedMode) return true;
            for (uint32_t a : g.negAtoms())
                if (I.isUndefined(a)) {
                    Propagate_Derive_MustBeTrue(a, I, why);
                    return true;
                }
            return true;
        }
        return raise(CONFLICT_RULE, r);
    }
    if (x.openHead == 1) {
        for (uint32_t a : g.head()) {
            if (I.values[a] == MUST_BE_TRUE) return true;
            if (I.values[a] == UNDEFINED) {
                Propagate_Derive_MustBeTrue(a, I, why);
                return true;
            }
        }
        return true;
    }
    if (x.openPosBody - x.mbtPosBody == 1) {
        if (wellFoundedMode) return true;
        for (uint32_t a : g.posAtoms())
            if (I.isUndefined(a)) {
                Propagate_Derive_False(a, I, why);
                return true;
            }
        return true;
    }
    if (x.openNegBody == 1) {
        if (wellFoundedMode) return true;
        for (uint32_t a : g.negAtoms())
            if (I.isUndefined(a)) {
                Propagate_Derive_MustBeTrue(a, I, why);
                return true;
            }
        return true;
    }
    return raise(CONFLICT_RULE, r);
}

bool MODEL_GENERATOR::Propagate_DeriveFromConstraint(unsigned c, bool weak, GINTERPRET &I) {
    const GCONSTRAINT &k = weak ? weakConstraints[c] : constraints[c];
    // Inferences from weak constraints rest on the best cost so far.
    const Reason why{c, weak ? WHY_WEAK : WHY_CONSTRAINT};
    const std::vector<uint32_t> &open = weak ? wOpen : cOpen;
    const uint32_t op = open[2 * size_t(c)], on = open[2 * size_t(c) + 1];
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

bool MODEL_GENERATOR::Propagate_DeriveMBTFromHead(uint32_t r, GINTERPRET &I) {
    if (wellFoundedMode) return true;
    const FlatRule g = flatRule(r);
    unsigned hs = g.headSize(), i = 0;
    for (; i < hs; ++i) {
        uint8_t v = I.values[g.headAtom(i)];
        if (isTrueValue(v)) return true;
        if (v == MUST_BE_TRUE) break;
    }
    if (i == hs) return true;
    unsigned m = g.headAtom(i);
    if (potentialSupport[m] == 1 && rule(r).mbtHead > 1) return raise(CONFLICT_NO_SUPPORT, m);
    for (unsigned j = i + 1; j < hs; ++j)
        if (I.isTrue(g.headAtom(j))) return true;
    Propagate_Derive_TrueFromMustBeTrue(m, I);
    if (assumedTrue && !assumedTrue->contains(m)) {
        assumedTrue->add(m);
        choiceTrueAtoms.push_back(m);
    }
    return true;
}


bool MODEL_GENERATOR::Propagate_OnePotentiallySupportingRule(unsigned a, GINTERPRET &I) {
    const uint32_t r = onlySupportingRule(a);
    if (r == NO_RULE) return true;
    const FlatRule g = flatRule(r);
    const Reason why{a, WHY_SUPPORT};
    if (rule(r).mbtHead > 1) return raise(CONFLICT_NO_SUPPORT, a);
    for (uint32_t b : g.posAtoms())
        if (I.isFalse(b)) return raise(CONFLICT_NO_SUPPORT, a);
    for (uint32_t b : g.negAtoms())
        if (I.isTaken(b)) return raise(CONFLICT_NO_SUPPORT, a);
    for (uint32_t b : g.head()) {
        if (b == a) continue;
        uint8_t v = I.values[b];
        if (isTakenValue(v)) return raise(CONFLICT_NO_SUPPORT, a);
        if (v == UNDEFINED) Propagate_Derive_False(b, I, why);
    }
    for (uint32_t b : g.posAtoms()) {
        uint8_t v = I.values[b];
        if (v == FALSE) return raise(CONFLICT_NO_SUPPORT, a);
        if (v == UNDEFINED) Propagate_Derive_MustBeTrue(b, I, why);
    }
    for (uint32_t b : g.negAtoms()) {
        uint8_t v = I.values[b];
        if (isTakenValue(v)) return raise(CONFLICT_NO_SUPPORT, a);
        if (v == UNDEFINED) Propagate_Derive_False(b, I, why);
    }
    return true;
}

bool MODEL_GENERATOR::supportDropped(unsigned p, uint8_t v, GINTERPRET &I) {
    assert(isTakenValue(v));
    switch (potentialSupport[p]) {
    case 0: return raise(CONFLICT_NO_SUPPORT, p);  // must be true, or true, without any rule left
    case 1: return Propagate_OnePotentiallySupportingRule(p, I);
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
    return true;
}

// ---------------------------------------------------------------------------
// Weak constraints.

bool MODEL_GENERATOR::weakViolatedNow(unsigned w, GINTERPRET &I) {
    assert(wOpen[2 * size_t(w)] + wOpen[2 * size_t(w) + 1] == 0);
    if (wLevel[w]) I.addCost(wLevel[w], weight[w]);
    bool worse = optimumFound ? I.cost > bestCost : !(bestCost > I.cost);
    if (worse) return false;
    weakViolated = true;
    return true;
}

// possibleInferenceFromWeakConstraint as a weight threshold per level:
// adding a weight at one level only raises the cost, so the weights that
// make it exceed the best cost are all those from some least one up.
void MODEL_GENERATOR::computeWeakThresholds(const COST &cost) {
    constexpr WEIGHT NEVER = COST::NO_BOUND;
    // d: the highest level where the costs differ from the best (levels
    // when none does); the comparison below a level, from its highest down.
    unsigned d = levels;
    for (unsigned i = levels; i-- > 0;)
        if (cost[i] != bestCost[i]) {
            d = i;
            break;
        }
    auto comparedBelow = [&](unsigned i) {
        for (unsigned j = i; j-- > 0;)
            if (cost[j] != bestCost[j]) return cost[j] > bestCost[j];
        return !optimumFound;  // equal
    };
    const bool asTheyAre = comparedBelow(levels);
    weakThreshold[0] = asTheyAre ? 0 : NEVER;
    for (unsigned i = 0; i < levels; ++i) {
        WEIGHT &t = weakThreshold[i + 1];
        const WEIGHT c = cost[i], b = bestCost[i];
        if (i < d && d < levels) {
            t = asTheyAre ? 0 : NEVER;  // a higher level decides alone
        } else if (c > b) {
            t = 0;
        } else {
            // Where the sum at i meets the best cost exactly, the levels below
            // decide: above d they are the costs as they are.
            const bool lower = i == d ? comparedBelow(d) : asTheyAre;
            // The sum saturates at MAX_WEIGHT: a target beyond it is never met.
            const bool reachable = lower ? b <= COST::MAX_WEIGHT : b < COST::MAX_WEIGHT;
            t = reachable ? (lower ? b : b + 1) - c : NEVER;
        }
    }
}

// Only a weak constraint with one open literal can be inferred from: the
// ones that may have one are visited, in order. Nothing here changes the
// costs, and a word whose weights all lie below every threshold is passed
// over (its bits of constraints with two open literals are cleared later).
bool MODEL_GENERATOR::inferenceFromWeakConstraints(GINTERPRET &I) {
    if (wellFoundedMode) return true;
    computeWeakThresholds(I.cost);
    const WEIGHT least = *std::min_element(weakThreshold.begin(), weakThreshold.end());
    for (size_t word = 0; word < weakUnits.size(); ++word) {
        if (weakWordMax[word] < least) continue;
        for (uint64_t bits = weakUnits[word]; bits; bits &= bits - 1) {
            const unsigned w = unsigned(word * 64 + unsigned(__builtin_ctzll(bits)));
            const uint32_t open = wOpen[2 * size_t(w)] + wOpen[2 * size_t(w) + 1];
            if (open > 1) {
                weakUnits[word] &= ~(uint64_t(1) << (w & 63));
                continue;
            }
            if (wSatisfied[w]) continue;
            const bool possible = open == 1 && weight[w] >= weakThreshold[wLevel[w]];
            assert(possible == possibleInferenceFromWeakConstraint(w, I.cost));
            if (!possible) continue;
            bool positive = wOpen[2 * size_t(w)] == 1;
            for (const GLITERAL &l : weakConstraints[w])
                if (l.negative != positive && I.isUndefined(l.atom.getIndex())) {
                    if (positive)
                        Propagate_Derive_False(l.atom.getIndex(), I, Reason{w, WHY_WEAK});
                    else
                        Propagate_Derive_MustBeTrue(l.atom.getIndex(), I, Reason{w, WHY_WEAK});
                    break;
                }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The queue. The two commonest events are inline: a call each would
// save and restore their registers at every atom.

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
                if (!computeGUS(componentQueue.pop(), I)) goto inconsistent;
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
