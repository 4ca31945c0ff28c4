// The search: choice of a possibly-true literal, both of its branches,
// answer-set candidates and branch-and-bound over the weak constraints.
#include <algorithm>

#include "core/exit.h"
#include "core/options.h"
#include "generate/generate.h"

namespace {
enum Phase { ENTER = 0, CHOOSE = 1, AFTER_CHILD = 2 };
}

int MODEL_GENERATOR::run() {
    lastCheckedLevel = lastCandidateLevel = 0;
    totalTimer.start();
    // A second run that follows printed answer sets must not restart the
    // stopwatch of the first answer: nobody would stop it again.
    if (printed == 0) firstAnswerTimer.start();
    stopFlag = GO_ON;

    GINTERPRET I(GINTERPRET::SIZE, levels);
    I.cost = baseCost;
    level = 0;
    delete assumedTrue;
    assumedTrue = new GATOMSET();
    searchI = &I;
    // done() emptied the queue after an earlier run: every component gets
    // its unfounded-set computation again.
    if (gusActive)
        for (unsigned k = 0; k < cyclicHCF.size(); ++k)
            if (cyclicHCF[k]) componentQueue.push(k);

    initTimer.start();
    initialiseLinearDataStructures(I);
    initTimer.stop();
    for (unsigned k = 0; k < cyclicNonHCF.size(); ++k) {
        if (!cyclicNonHCF[k]) continue;
        for (unsigned x : graph->componentNodes(k))
            for (uint32_t r : headOccurrences.of(x)) rule(r).outsideNonHCF = 0;
    }

    wellFoundedTimer.start();
    wellFoundedFailed = !ComputeWellFounded(I);
    wellFoundedTimer.stop();
    baseCost = I.cost;

    if (!wellFoundedFailed) {
        level = 1;
        // Forward checks run at levels counted from the last candidate:
        // skipping levels would move them.
        if (SearchBackjumping && I.size() <= MAX_TRACED_ATOMS && !((flags & MODEL_CHECK) && OptionPartialChecksForwards))
            startTracing(I);
        startLearning(I);
        I.recording = true;
        search(I);
        I.recording = false;
        tracedI = nullptr;
    }
    level = 0;

    if (printed == 0 && firstAnswerTimer.running) firstAnswerTimer.stop();
    totalTimer.stop();

    // The state of the rules and constraints is built again by the next
    // run; the bounds of the aggregates are grounding's.
    readyTrail.unwind();
    aggregateTrail.unwind();
    done();
    return 0;
}

// ---------------------------------------------------------------------------
// The levels of the search, one frame each, on the heap.

void MODEL_GENERATOR::search(GINTERPRET &I) {
    size_t depth = 0;
    auto push = [&]() {
        if (frames.size() <= depth) frames.emplace_back();
        frames[depth++].phase = ENTER;
    };
    // Every level leaves its failure in `failure` for its parent: traced
    // from the conflict found, or every value up to it when it did not
    // simply fail (an answer set, a rejected candidate, a cost bound).
    auto leaveFailed = [&]() {
        if (tracedI) traceFailure(failure);
        --depth;
    };
    auto leave = [&]() {
        if (tracedI) conservativeFailure(failure);
        --depth;
    };
    push();
    while (depth > 0) {
        Frame &f = frames[depth - 1];
        if (f.phase == ENTER) {
            if (!enterLevel(f, I)) {
                --depth;
                continue;
            }
            f.phase = CHOOSE;
        }
        if (f.phase == CHOOSE) {
            if (!optimumFound) {
                f.costBefore.weights.assign(I.cost.weights.begin(), I.cost.weights.end());
                f.haveCostBefore = true;
            } else {
                f.haveCostBefore = false;
            }
            f.choiceLength = choiceTrueAtoms.size();
            openLevel(I);
            assume(f.atom, f.negative, f.value, I);
            if (Propagate(I) && nogoodsHold(I)) {
                if (!f.firstSuccess) {
                    ++internalChoicePoints;
                    f.firstSuccess = true;
                }
                f.phase = AFTER_CHILD;
                push();
                continue;
            }
            ++inconsistentChoices;
            if (tracedI) traceFailure(failure);
        } else {  // AFTER_CHILD
            if (stopFlag == STOP_SEARCH) return;  // unwound by run() without undoing each level
        }
        const int failedLevel = level;
        backtrackTo(I, level - 1, frames[depth - 1].choiceLength);
        Frame &g = frames[depth - 1];
        unsigned L = unsigned(level);

        // A rejected branch: check this level's partial interpretation.
        if (stopFlag == REJECT_BRANCH) {
            assert(!tracedI || failureReachesDecision(failure, failedLevel));
            if ((flags & MODEL_CHECK) && !choiceTrueAtoms.empty()) {
                ++backtrackChecks;
                partialCheckTimer.start();
                bool ok = checkModel(I, nullptr, nullptr);
                partialCheckTimer.stop();
                if (!ok) {
                    leave();
                    continue;
                }
                stopFlag = GO_ON;
                lastCheckedLevel = L;
            } else {
                stopFlag = GO_ON;
            }
        } else if (stopFlag == STOP_SEARCH) {
            --depth;
            continue;
        }

        // The failure below does not involve the choice that opened it:
        // it holds at this level already, whatever is chosen next.
        if (tracedI && !failureReachesDecision(failure, failedLevel)) {
            assert(failedLevel > level && failure.upTo <= level);
            ++skippedLevels;
            traceCredit = std::min(traceCredit + SKIP_REWARD, MAX_CREDIT);
            std::swap(scratchTrace, failure);
            traceFailureFrom(scratchTrace, failure);
            --depth;
            continue;
        }

        if (!optimumFound) {
            if (I.cost == bestCost) {
                // The weak constraints violated so far already make the best cost.
                if (tracedI) raiseHere(CONFLICT_COST);
                leaveFailed();
                continue;
            }
            // The best cost improved while the branch ran: weak constraints
            // one literal short of reaching it now act as constraints.
            if (g.haveCostBefore && g.costBefore > bestCost)
                for (unsigned w = 0; w < weakConstraints.size(); ++w)
                    if (!wSatisfied[w] && possibleInferenceFromWeakConstraint(w, I.cost))
                        Propagate_DeriveFromConstraint(w, true, I);
        }

        // The complement of the choice, at this level.
        {
            unsigned a = g.atom;
            uint8_t v = I.values[a];
            bool makeFalse = g.negative != g.value;
            bool clash = makeFalse ? isTakenValue(v) : v == FALSE;
            const Reason why = tracedI ? storeReason(failure, level) : Reason();
            if (clash) {
                derivations.clear();
                if (tracedI) raiseClash(a, why);
                leaveFailed();
                continue;
            }
            if (v == UNDEFINED) {
                if (makeFalse)
                    Propagate_Derive_False(a, I, why);
                else
                    Propagate_Derive_MustBeTrue(a, I, why);
            }
            if (!Propagate(I) || !pruneByAnswers(I) || !nogoodsHold(I)) {
                leaveFailed();
                continue;
            }
        }

        bool dead = false;
        ptTimer.start();
        bool more = nextPT(g, I, dead);
        ptTimer.stop();
        if (dead) {
            ++pruningLookaheads;
            leaveFailed();
            continue;
        }
        if (!more) {
            foundModelCandidate(I);
            leave();
            continue;
        }
        if (!nogoodsHold(I)) {
            leaveFailed();
            continue;
        }
        g.phase = CHOOSE;
    }
}

bool MODEL_GENERATOR::enterLevel(Frame &f, GINTERPRET &I) {
    unsigned L = unsigned(level);
    if (maxLevel < L) {
        maxLevel = L;
        if (OptionStatsLevel > 1) levelVisits.push_back(1);
    } else if (OptionStatsLevel > 1 && L - 1 < levelVisits.size()) {
        ++levelVisits[L - 1];
    }

    if ((flags & MODEL_CHECK) && OptionPartialChecksForwards && !choiceTrueAtoms.empty() && !graph->isHCF()) {
        unsigned L1 = lastCheckedLevel, L2 = lastCandidateLevel;
        if (L1 != 0) {
            unsigned T = L1 + (L2 - L1) / 3;
            if (T > L1 && T == L) {
                ++forwardChecks;
                partialCheckTimer.start();
                bool ok = checkModel(I, &unfoundedSet, &unfoundedSetFound);
                partialCheckTimer.stop();
                if (!ok) {
                    ++failedForwardChecks;
                    stopFlag = REJECT_BRANCH;
                    if (tracedI) conservativeFailure(failure);
                    return false;
                }
            }
        }
    }

    if (!pruneByAnswers(I)) {
        if (tracedI) traceFailure(failure);
        return false;
    }

    f.firstSuccess = false;
    f.haveCostBefore = false;
    bool dead = false;
    ptTimer.start();
    bool found = firstPT(f, I, dead);
    ptTimer.stop();
    if (dead) {
        ++pruningLookaheads;
        if (tracedI) traceFailure(failure);
        return false;
    }
    if (!found) {
        foundModelCandidate(I);
        if (tracedI) conservativeFailure(failure);
        return false;
    }
    if (!nogoodsHold(I)) {
        traceFailure(failure);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Possibly-true literals.

bool MODEL_GENERATOR::rulePT(unsigned r, const GINTERPRET &I, unsigned fromPos, bool negative,
                             unsigned &atom) const {
    const GRULE &g = rules[r];
    if (negative) {
        for (unsigned i = fromPos; i < g.negSize(); ++i) {
            unsigned a = g.neg_begin()[i].atom.getIndex();
            if (I.isUndefined(a)) {
                atom = i;
                return true;
            }
        }
        return false;
    }
    for (unsigned i = fromPos; i < g.headSize(); ++i)
        if (I.isUndefined(g.getHeadAtom(i).getIndex())) {
            atom = i;
            return true;
        }
    return false;
}

bool MODEL_GENERATOR::scanRules(Frame &f, const GINTERPRET &I, unsigned from, unsigned to) {
    for (unsigned r = nextReady(from); r < to; r = nextReady(r + 1)) {
        bool negative = OptionUseOldPTs && ruleAt(r).openNegBody > 0;
        unsigned pos;
        if (!rulePT(r, I, 0, negative, pos)) continue;
        f.rule = r;
        f.pos = pos;
        f.negative = negative;
        f.atom = negative ? rules[r].neg_begin()[pos].atom.getIndex() : rules[r].getHeadAtom(pos).getIndex();
        f.value = true;
        return true;
    }
    return false;
}

// The value to try first for the front entry of the cache.
static bool chooseValue(const MODEL_GENERATOR &g, const HeuristicItem &e) {
    if (!OptionHeuristicsCanChooseComplementaryPT || !e.hasComplement) return true;
    for (unsigned index : g.heuristicSequence)
        if (int c = GreaterEqualHeuristic::compareByIndex(index, e.counters, e.complement)) return c > 0;
    return true;
}

bool MODEL_GENERATOR::firstPT(Frame &f, GINTERPRET &I, bool &dead) {
    dead = false;
    if (OptionUseHeuristics) {
        f.pt.reset(this, &I);
        if (!f.pt.init()) {
            dead = true;
            return false;
        }
        if (f.pt.noPT || f.pt.empty()) return false;
        const HeuristicItem &e = f.pt.front();
        f.atom = e.atom;
        f.negative = e.negative;
        f.value = chooseValue(*this, e);
        return true;
    }
    if (!scanRules(f, I, 0, unsigned(rules.size()))) return false;
    ++choicePoints;
    return true;
}

bool MODEL_GENERATOR::nextPT(Frame &f, GINTERPRET &I, bool &dead) {
    dead = false;
    if (OptionUseHeuristics) {
        f.pt.popFront();
        f.pt.getFirstRealPT();
        if (f.pt.empty()) {
            if (!f.pt.init()) {
                dead = true;
                return false;
            }
            if (f.pt.noPT || f.pt.empty()) return false;
        }
        const HeuristicItem &e = f.pt.front();
        f.atom = e.atom;
        f.negative = e.negative;
        f.value = chooseValue(*this, e);
        return true;
    }
    const unsigned nr = unsigned(rules.size());
    unsigned r = f.rule;
    if (isReady(r) && (OptionUseOldPTs && ruleAt(r).openNegBody > 0) == f.negative) {
        unsigned pos;
        if (rulePT(r, I, f.pos + 1, f.negative, pos)) {
            f.pos = pos;
            f.atom = f.negative ? rules[r].neg_begin()[pos].atom.getIndex() : rules[r].getHeadAtom(pos).getIndex();
            f.value = true;
            return true;
        }
    }
    if (scanRules(f, I, r + 1, nr)) return true;
    return scanRules(f, I, 0, r + 1);
}

void MODEL_GENERATOR::assume(unsigned a, bool negative, bool value, GINTERPRET &I) {
    const Reason decision{0, WHY_DECISION};
    if (!negative) {
        if (value) {
            Propagate_Derive_TrueFromUndefined(a, I, decision);
            if (!assumedTrue->contains(a)) {
                assumedTrue->add(a);
                choiceTrueAtoms.push_back(a);
            }
        } else {
            Propagate_Derive_False(a, I, decision);
        }
    } else if (value) {
        Propagate_Derive_False(a, I, decision);
    } else {
        Propagate_Derive_MustBeTrue(a, I, decision);
    }
}

// ---------------------------------------------------------------------------
// Candidates and answer sets.

void MODEL_GENERATOR::foundModelCandidate(GINTERPRET &I) {
    ++candidates;
    lastCandidateLevel = unsigned(level);
    // With negative PTs a must-be-true atom left over has no support to
    // come. Without them (--pospts) the negative body literals were never
    // chosen, and making the open atoms false may still give a must-be-true
    // atom its support: test only at the end.
    const bool early = OptionUseOldPTs;
    if (early && I.mustBeTrueCount != 0) return;
    // Everything still open is false; the undefined atoms come in index order.
    for (unsigned a = firstUndefined(); a != endUndefined(); a = firstUndefined()) {
        Propagate_Derive_False(a, I);
        if (!Propagate(I) || (early && I.mustBeTrueCount != 0)) return;
    }
    if (I.mustBeTrueCount != 0) return;
    // An answer set that changes no answer is not worth its check.
    unsigned unit = 0;
    if (answers.active() && answers.verdict(I.values, unit) == ANSWER_WATCH::DEAD) {
        ++deadByAnswers;
        return;
    }
    modelCheckTimer.start();
    if ((flags & MODEL_CHECK) && !choiceTrueAtoms.empty() && !((flags & GUS) && (flags & HCF))) {
        ++checks;
        if (!checkModel(I, &unfoundedSet, &unfoundedSetFound)) stopFlag = REJECT_BRANCH;
    }
    modelCheckTimer.stop();
    if (checkCallback && stopFlag != REJECT_BRANCH) {
        callbackTimer.start();
        bool ok = checkCallback(this, certain, &I);
        callbackTimer.stop();
        if (!ok) {
            stopFlag = REJECT_BRANCH;
            unfoundedSetFound = false;
        }
    }
    if (stopFlag == REJECT_BRANCH) return;
    foundStableModel(I);
    unfoundedSetFound = false;
}

void MODEL_GENERATOR::foundStableModel(const GINTERPRET &I) {
    if (!optimumFound) bestCost = I.cost;
    // The stored copy keeps what the answer callbacks read: values, the
    // must-be-true count and the cost (the trails are of no use to them).
    if (!bestModel) bestModel = new GINTERPRET(0u, 0u);
    bestModel->values.assign(I.values.begin(), I.values.end());
    bestModel->mustBeTrueCount = I.mustBeTrueCount;
    bestModel->recording = I.recording;
    bestModel->cost = I.cost;
    if (!optimumFound && (levels == 0 || I.cost == baseCost)) {
        optimumFound = true;
        invalidateCostReasons();
    }
    if (optimumFound) ++computed;
    if (!modelCallback) return;
    const GINTERPRET *model = nullptr;
    if (!hasGroundWeakConstraints)
        model = &I;
    else if (optimumFound || traceWeakConstraints || costBoundGiven)
        model = bestModel;
    if (!model) return;
    callbackTimer.start();
    bool go = modelCallback(this, certain, model);
    callbackTimer.stop();
    // Answers that cannot be written are not worth searching for.
    if (!go || StandardOutputFailed()) stopFlag = STOP_SEARCH;
}
