// Tracing a failed level back to the values it depends on. A level whose
// failure does not involve its own decision fails again in every remaining
// branch of the levels above the deepest one the failure depends on: the
// search leaves them at once.
#include <algorithm>
#include <cassert>

#include "core/aggregate.h"
#include "generate/generate.h"

bool SearchBackjumping = true;
bool SearchLearning = true;

// Leaves the conflict's level and trail length as they are, so on its own it does not mark the
// conflict as one of the present state; raiseHere adds both. The constant false lets a caller
// record and fail in one return.
bool MODEL_GENERATOR::raise(ConflictKind kind, uint32_t a, uint32_t b) {
    conflict.kind = kind;
    conflict.a = a;
    conflict.b = b;
    return false;
}

void MODEL_GENERATOR::raiseHere(ConflictKind kind, uint32_t a, uint32_t b) {
    raise(kind, a, b);
    conflict.level = level;
    conflict.trailSize = tracedI->trail.size();
}

void MODEL_GENERATOR::raiseClash(unsigned a, Reason why) {
    raiseHere(CONFLICT_CLASH, a, why.kind == WHY_LIST ? why.data : NO_POSITION);
}

// Finds the first level that starts past the position and steps back one: with levelStart {0, 0,
// 4, 9}, positions 4 and 5 stop at index 3 and give level 2, while 9 runs to the end and gives 3.
int MODEL_GENERATOR::levelOf(uint32_t position) const {
    assert(levelStart.size() >= 2);
    // levelStart[0] is level 0's, which has no trail entries.
    auto it = std::upper_bound(levelStart.begin() + 1, levelStart.end(), position);
    return int(it - levelStart.begin()) - 1;
}

void MODEL_GENERATOR::conservativeFailure(FailureTrace &out) const {
    out.below.clear();
    out.upTo = level;
    out.decision = true;
    out.cost = false;
}

void MODEL_GENERATOR::beginTrace(FailureTrace &out) {
    out.below.clear();
    out.upTo = 0;
    out.decision = false;
    out.cost = false;
    // Raising the stamp makes the marks of earlier traces stale without touching them. When it
    // wraps to 0, old marks could match again, so they are cleared once and counting restarts at
    // 1, as 0 means unmarked.
    if (++traceStamp == 0) {
        std::fill(traceMark.begin(), traceMark.end(), 0);
        traceStamp = 1;
    }
    tracing.level = level;
    tracing.start = levelStart[size_t(level)];
    tracing.pending = 0;
    tracing.out = &out;
    tracing.learn = false;
    tracing.uip = NO_POSITION;
}

// Takes a value into the trace, once per atom. A value of the failed level is just counted in
// `pending`, for expandTrace to replace by its reasons; one from below goes straight into the
// result. Collect mode appends the bare position without marks, so repeats are possible.
[[gnu::always_inline]] inline void MODEL_GENERATOR::tracePosition(uint32_t position) {
    assert(position < tracedI->trail.size());
    if (tracing.collect) {
        tracing.collect->push_back(position);
        return;
    }
    const int a = tracedI->trail[position].first;
    assert(a >= 0 && this->position(unsigned(a)) == position);
    if (traceMark[unsigned(a)] == traceStamp) return;
    traceMark[unsigned(a)] = traceStamp;
    if (position >= tracing.start)
        ++tracing.pending;
    else
        tracing.out->below.push_back(position);
}

[[gnu::always_inline]] inline void MODEL_GENERATOR::traceAtom(unsigned a) {
    assert(tracedI->values[a] != UNDEFINED);
    const uint32_t p = position(a);
    if (p != NO_POSITION) tracePosition(p);
}

void MODEL_GENERATOR::traceList(uint32_t offset) {
    if (offset == NO_POSITION) {
        traceEverything();
        return;
    }
    // A list is its length, a word with the level up to which everything counts plus the COST_LIST
    // flag, and then the positions.
    const uint32_t n = reasonPool[offset];
    const uint32_t word = reasonPool[offset + 1];
    if ((word & ~COST_LIST) == INVALID_LIST) {
        traceEverything();
        return;
    }
    const int upTo = int(word & ~COST_LIST);
    // Collecting can express positions alone. A list that also rests on whole levels or on the
    // best cost marks the collection as failed instead of losing that part.
    if (tracing.collect) {
        if (upTo > 0 || (word & COST_LIST))
            tracing.collectFailed = true;
        else
            for (uint32_t i = 0; i < n; ++i) tracing.collect->push_back(reasonPool[offset + 2 + i]);
        return;
    }
    tracing.out->cost = tracing.out->cost || (word & COST_LIST) != 0;
    assert(upTo <= tracing.level);
    tracing.out->upTo = std::max(tracing.out->upTo, upTo);
    for (uint32_t i = 0; i < n; ++i) tracePosition(reasonPool[offset + 2 + i]);
}

// Packs a finished trace so that traceList can read it back: below = {3, 7} with upTo = 1 and no
// cost is stored as 2, 1, 3, 7, and the returned offset points at the 2. The decision flag is not
// kept.
Reason MODEL_GENERATOR::storeReason(const FailureTrace &f, int ownLevel) {
    // A failure that involves the level's values all through, or a pool
    // past its budget, leaves the value depending on everything below.
    if (f.upTo >= ownLevel + 1 || reasonPool.size() + f.below.size() + 2 > poolBudget) return Reason();
    const uint32_t offset = uint32_t(reasonPool.size());
    reasonPool.push_back(uint32_t(f.below.size()));
    reasonPool.push_back(uint32_t(f.upTo) | (f.cost ? COST_LIST : 0));
    for (uint32_t p : f.below) {
        assert(levelOf(p) <= ownLevel);
        reasonPool.push_back(p);
    }
    return Reason{offset, WHY_LIST};
}

// ---------------------------------------------------------------------------
// The values behind one inference.

bool MODEL_GENERATOR::traceRule(unsigned r, unsigned x, uint32_t p) {
    const FlatRule g = flatRule(r);
    unsigned own = 0;
    for (const uint32_t *q = g.h; q != g.e; ++q) own += *q == x;
    if (own > 1) return false;  // x on both sides: not a plain inference
    for (uint32_t b : g.head()) {
        if (b == x) continue;
        if (!falseBefore(b, p)) return false;
        traceAtom(b);
    }
    for (uint32_t b : g.posAtoms()) {
        if (b == x) continue;
        if (!takenBefore(b, p)) return false;
        traceAtom(b);
    }
    for (uint32_t b : g.negAtoms()) {
        if (b == x) continue;
        if (!falseBefore(b, p)) return false;
        traceAtom(b);
    }
    return true;
}

// Like traceRule for one constraint: x had to make its own literal false because the others held
// before p, a negative one by its atom being false.
bool MODEL_GENERATOR::traceConstraint(unsigned c, unsigned x, uint32_t p) {
    unsigned own = 0;
    for (const GLITERAL &l : constraints[c]) own += l.atom.getIndex() == x;
    if (own > 1) return false;
    for (const GLITERAL &l : constraints[c]) {
        unsigned b = l.atom.getIndex();
        if (b == x) continue;
        if (!(l.negative ? falseBefore(b, p) : takenBefore(b, p))) return false;
        traceAtom(b);
    }
    return true;
}

// Picks one atom that kept the rule from giving support before p: a false positive body atom, a
// taken negative one or a taken head atom that is not skipped. Of blockers at positions 12 and 4
// it returns the one at 4. A blocker without a position beats both, because it need not be traced.
template <class SkipHead>
uint32_t MODEL_GENERATOR::earliestBlocker(const FlatRule &g, uint32_t p, SkipHead skipHead) const {
    uint32_t best = NO_BLOCKER, bestAt = 0;
    auto consider = [&](unsigned b) {
        const uint32_t q = position(b);
        if (q == NO_POSITION) {
            best = FIXED_BLOCKER;
        } else if (best != FIXED_BLOCKER && (best == NO_BLOCKER || q < bestAt)) {
            best = b;
            bestAt = q;
        }
    };
    for (uint32_t b : g.posAtoms())
        if (falseBefore(b, p)) consider(b);
    for (uint32_t b : g.negAtoms())
        if (takenBefore(b, p)) consider(b);
    for (uint32_t b : g.head())
        if (!skipHead(b) && takenBefore(b, p)) consider(b);
    return best;
}

uint32_t MODEL_GENERATOR::blocker(unsigned r, unsigned a, uint32_t p) const {
    return earliestBlocker(flatRule(r), p, [a](uint32_t b) { return b == a; });
}

// Holds if each rule with a in its head had a blocker before p, and traces one blocker per rule.
// An atom in no head passes with nothing traced, since no values could support it.
bool MODEL_GENERATOR::traceUnsupported(unsigned a, uint32_t p) {
    for (uint32_t r : headOccurrences.of(a)) {
        uint32_t b = blocker(r, a, p);
        if (b == NO_BLOCKER) return false;
        if (b != FIXED_BLOCKER) traceAtom(b);
    }
    return true;
}

// x was forced because a is taken and a single rule is left to support it. The trace needs a
// itself and a blocker of each other rule; the remaining rule must contain x, otherwise the
// inference was a different one.
bool MODEL_GENERATOR::traceSupport(unsigned a, unsigned x, uint32_t p) {
    if (!takenBefore(a, p)) return false;
    traceAtom(a);
    uint32_t open = NO_RULE;
    for (uint32_t r : headOccurrences.of(a)) {
        uint32_t b = blocker(r, a, p);
        if (b == NO_BLOCKER) {
            if (open != NO_RULE) return false;  // two rules left: not what forced x
            open = r;
        } else if (b != FIXED_BLOCKER) {
            traceAtom(b);
        }
    }
    if (open == NO_RULE) return false;
    const FlatRule g = flatRule(open);
    for (const uint32_t *q = g.h; q != g.e; ++q)
        if (*q == x) return true;
    return false;
}

// What an aggregate atom and the values of its elements before p say about
// x: the atom's own value (unless x is the atom) and the elements of the
// kinds the reason names.
bool MODEL_GENERATOR::traceAggregate(uint32_t data, unsigned x, uint32_t p) {
    const unsigned g = data & ~AGGREGATE_BOTH;
    const bool taken = (data & AGGREGATE_TAKEN) != 0, falsity = (data & AGGREGATE_FALSE) != 0;
    const GINTERPRET &I = *tracedI;
    if (g != x) {
        if (I.values[g] == UNDEFINED || !assignedBefore(g, p)) return false;
        traceAtom(g);
    }
    // The trace walks back: an aggregate traced before at a later position
    // has named every element that counts here already.
    if (!tracing.collect) {
        // The memory of traced aggregates belongs to one trace and is emptied when the stamp has
        // changed. After an entry at position 20, a request for the same data at 15 returns at
        // once, as elements set before 15 were also set before 20.
        if (aggregateTracedStamp != traceStamp) {
            aggregateTraced.clear();
            aggregateTracedStamp = traceStamp;
        }
        for (const std::pair<uint32_t, uint32_t> &t : aggregateTraced)
            if (t.first == data && t.second >= p) return true;
        aggregateTraced.push_back({data, p});
    }
    for (const AGGREGATESET::ELEMENT &e : GATOM(g).getAtom().getAggregate().getFunction().getSet()) {
        const unsigned b = e.second.getIndex();
        // Elements outside the ground program are false throughout.
        if (b == x || b >= I.size() || I.values[b] == UNDEFINED || !assignedBefore(b, p)) continue;
        if (I.values[b] == FALSE ? falsity : taken) traceAtom(b);
    }
    return true;
}

// The atoms of u cannot become true if each rule for them either needs an atom of u in its
// positive body or was blocked before p. The first sort needs no reason; each of the others has a
// blocker traced.
bool MODEL_GENERATOR::traceUnfounded(const std::vector<unsigned> &u, uint32_t p) {
    if (++unfoundedStamp == 0) {
        std::fill(unfoundedMark.begin(), unfoundedMark.end(), 0);
        unfoundedStamp = 1;
    }
    for (unsigned x : u) unfoundedMark[x] = unfoundedStamp;
    for (unsigned x : u)
        for (uint32_t r : headOccurrences.of(x)) {
            const FlatRule g = flatRule(r);
            bool inside = false;
            for (uint32_t b : g.posAtoms())
                if (unfoundedMark[b] == unfoundedStamp) {
                    inside = true;
                    break;
                }
            if (inside) continue;
            // The earliest value before p that blocks the rule; the set's own
            // atoms block nothing.
            const uint32_t b = earliestBlocker(
                g, p, [&](uint32_t h) { return h == x || unfoundedMark[h] == unfoundedStamp; });
            if (b == NO_BLOCKER) return false;
            if (b != FIXED_BLOCKER) traceAtom(b);
        }
    return true;
}

bool MODEL_GENERATOR::traceUnfoundedReason(uint32_t first) {
    // Each unfounded set once a trace: its other atoms need no more.
    if (unfoundedTracedStamp != traceStamp) {
        unfoundedTraced.clear();
        unfoundedTracedStamp = traceStamp;
    }
    for (uint32_t f : unfoundedTraced)
        if (f == first) return true;
    unfoundedTraced.push_back(first);
    const GINTERPRET &I = *tracedI;
    std::vector<unsigned> &u = unfoundedScratch;
    u.clear();
    // The set is read back from the trail, where its atoms stand side by side, each tagged with
    // the position of the first. With first = 30, entries 30 to 32 carrying 30 give three atoms,
    // explained together by values before 30.
    for (uint32_t q = first; q < I.trail.size(); ++q) {
        const GINTERPRET::TRAIL_ENTRY &e = I.trail[q];
        if (e.first < 0 || e.tag != WHY_UNFOUNDED || e.word != first) break;
        u.push_back(unsigned(e.first));
    }
    return !u.empty() && traceUnfounded(u, first);
}

// Reasons that rest on the best cost.

bool MODEL_GENERATOR::traceCostBound(uint32_t p, uint32_t extra) {
    // Rebuilds the cost reached before p and names enough violations to meet the bound. `extra` is
    // the weak constraint that x was kept from violating: its weight counts, but traceWeak has
    // traced its other literals, so it is not named here.
    if (levels == 0) return false;
    typedef ViolatedWeak Item;
    std::vector<std::vector<Item>> &byLevel = violatedByLevel;
    byLevel.resize(levels);
    for (std::vector<Item> &v : byLevel) v.clear();
    COST &sum = costScratch, &base = baseScratch;
    // `sum` gathers all violations, while `base` holds just what needs no naming: the fixed cost
    // and `extra`.
    sum.weights.assign(fixedCost.weights.begin(), fixedCost.weights.end());
    base.weights.assign(fixedCost.weights.begin(), fixedCost.weights.end());
    auto visit = [&](uint32_t w) {
        // Violated before p means violated now: its counters say so.
        if (w == extra || !wLevel[w] || wSatisfied[w] || wOpen[2 * size_t(w)] + wOpen[2 * size_t(w) + 1] != 0) return;
        bool violated = true, set = false;
        uint32_t latest = 0;
        for (const GLITERAL &l : weakConstraints[w]) {
            const unsigned b = l.atom.getIndex();
            if (!(l.negative ? falseBefore(b, p) : takenBefore(b, p))) {
                violated = false;
                break;
            }
            const uint32_t q = position(b);
            if (q != NO_POSITION) {
                set = true;
                latest = std::max(latest, q);
            }
        }
        // Weak constraints violated before the search are in fixedCost.
        if (!violated || !set) return;
        byLevel[wLevel[w] - 1].push_back({w, latest});
        sum.add(wLevel[w], weight[w]);
    };
    // A violated weak constraint has no open literal, so it is among the
    // ones that may have one left (weakUnits): visited in the same order.
    for (size_t word = 0; word < weakUnits.size(); ++word)
        for (uint64_t bits = weakUnits[word]; bits; bits &= bits - 1)
            visit(uint32_t(word * 64 + unsigned(__builtin_ctzll(bits))));
    if (CHECKED_BUILD)
        for (uint32_t w = 0; w < weakConstraints.size(); ++w)
            assert(wSatisfied[w] || wOpen[2 * size_t(w)] + wOpen[2 * size_t(w) + 1] != 0 ||
                   ((weakUnits[w >> 6] >> (w & 63)) & 1));
    if (extra != NO_POSITION && wLevel[extra]) {
        sum.add(wLevel[extra], weight[extra]);
        base.add(wLevel[extra], weight[extra]);
    }
    // Once the optimum is known, an equal cost is still accepted and a worse one is needed to
    // fail; before that, a cost equal to the best fails too.
    const bool reached = optimumFound ? sum > bestCost : !(bestCost > sum);
    if (!reached) return false;
    // From the highest level down: a level above the best decides with the
    // earliest violations that pass it; a level equal to it needs them all.
    for (unsigned j = levels; j-- > 0;) {
        std::vector<Item> &v = byLevel[j];
        if (sum[j] == bestCost[j]) {
            for (const Item &it : v)
                if (weight[it.w]) traceViolated(it.w);
            continue;
        }
        if (sum[j] < bestCost[j]) return false;
        std::sort(v.begin(), v.end(), [](const Item &x, const Item &y) { return x.latest < y.latest; });
        // With a best cost of 5 on this level, a base of 1 and weights 3, 2, 4 in order of
        // `latest`, the partial sum goes 1, 4, 6 and stops: the third violation is not needed.
        // Preferring early ones keeps the reason low on the trail.
        WEIGHT partial = base[j];
        for (const Item &it : v) {
            if (partial > bestCost[j]) break;
            partial = COST::saturatedSum(partial, weight[it.w]);
            traceViolated(it.w);
        }
        return true;
    }
    // No level differed, so the cost equals the best one and the violations with a nonzero weight
    // have all been named.
    return true;
}

void MODEL_GENERATOR::traceViolated(uint32_t w) {
    for (const GLITERAL &l : weakConstraints[w]) traceAtom(l.atom.getIndex());
}

// x was set so as not to violate w: the other literals of w held before p, and w's weight on top
// of the cost at that time would have met the bound.
bool MODEL_GENERATOR::traceWeak(unsigned w, unsigned x, uint32_t p) {
    unsigned own = 0;
    for (const GLITERAL &l : weakConstraints[w]) own += l.atom.getIndex() == x;
    if (own > 1) return false;
    for (const GLITERAL &l : weakConstraints[w]) {
        const unsigned b = l.atom.getIndex();
        if (b == x) continue;
        if (!(l.negative ? falseBefore(b, p) : takenBefore(b, p))) return false;
        traceAtom(b);
    }
    return traceCostBound(p, w);
}

// Replaces a value by what its recorded reason rests on. When a trace function cannot confirm the
// reason from values before p, the value goes to traceEverything rather than being left with a
// partial reason.
void MODEL_GENERATOR::expandReason(unsigned a, uint32_t p, Reason why) {
    bool named = true;
    switch (why.kind) {
    case WHY_DECISION: tracing.out->decision = true; return;
    case WHY_LEVEL: named = false; break;
    case WHY_SAME: assert(false); named = false; break;
    case WHY_RULE: named = traceRule(why.data, a, p); break;
    case WHY_CONSTRAINT: named = traceConstraint(why.data, a, p); break;
    case WHY_PARTNER: {
        // The partner is packed as twice the atom plus a sign bit: 13 is atom 6, which must have
        // been false before p, and 12 is the same atom taken.
        unsigned b = why.data >> 1;
        named = (why.data & 1) ? falseBefore(b, p) : takenBefore(b, p);
        if (named) traceAtom(b);
        break;
    }
    case WHY_UNSUPPORTED: named = traceUnsupported(a, p); break;
    case WHY_SUPPORT: named = traceSupport(why.data, a, p); break;
    case WHY_LIST: traceList(why.data); break;
    case WHY_WEAK:
        named = traceWeak(why.data, a, p);
        tracing.out->cost = true;
        break;
    case WHY_AGGREGATE: named = traceAggregate(why.data, a, p); break;
    case WHY_UNFOUNDED: named = !tracing.collect && traceUnfoundedReason(why.data); break;
    }
    if (!named) traceEverything();
}

void MODEL_GENERATOR::seedConflict() {
    // The trail's length serves as p, so the values on the trail all count as earlier, and
    // NO_POSITION as x leaves no atom out.
    const uint32_t now = uint32_t(tracedI->trail.size());
    bool named = true;
    switch (conflict.kind) {
    case CONFLICT_LEVEL: named = false; break;
    case CONFLICT_RULE: named = traceRule(conflict.a, NO_POSITION, now); break;
    case CONFLICT_CONSTRAINT: named = traceConstraint(conflict.a, NO_POSITION, now); break;
    case CONFLICT_BINARY:
        for (uint32_t code : {conflict.a, conflict.b}) {
            unsigned b = code >> 1;
            if (!((code & 1) ? falseBefore(b, now) : takenBefore(b, now))) {
                named = false;
                break;
            }
            traceAtom(b);
        }
        break;
    case CONFLICT_NO_SUPPORT:
        named = takenBefore(conflict.a, now) && traceUnsupported(conflict.a, now);
        if (named) traceAtom(conflict.a);
        break;
    case CONFLICT_CLASH:
        traceAtom(conflict.a);
        traceList(conflict.b);
        break;
    case CONFLICT_AGGREGATE: named = traceAggregate(conflict.a, NO_POSITION, now); break;
    case CONFLICT_UNFOUNDED:
        named = traceUnfounded(unfoundedConflict, now);
        if (named) traceAtom(conflict.a);
        break;
    case CONFLICT_COST:
        named = traceCostBound(now, NO_POSITION);
        tracing.out->cost = true;
        break;
    case CONFLICT_NOGOOD: {
        std::vector<uint32_t> &atoms = nogoodAtoms;
        atoms.clear();
        int scope = 0;
        bool cost = false;
        nogoods.explain(conflict.a, *tracedI, atoms, scope, cost);
        for (uint32_t b : atoms) traceAtom(b);
        tracing.out->upTo = std::max(tracing.out->upTo, scope);
        tracing.out->cost = tracing.out->cost || cost;
        break;
    }
    }
    assert(named || conflict.kind == CONFLICT_LEVEL);
    if (!named) traceEverything();
}

// Walks the level's values back from the newest, replacing each marked one
// by the values behind it, until only the decision (or nothing) of the level
// is left.
void MODEL_GENERATOR::expandTrace() {
    const GINTERPRET &I = *tracedI;
    FailureTrace &out = *tracing.out;
    for (uint32_t p = uint32_t(I.trail.size()); p-- > tracing.start;) {
        // A reason lies before the value it explains, so walking backwards meets a value after all
        // that could have marked it. The walk ends early when nothing of the level is pending or
        // the whole level is blamed anyway.
        if (tracing.pending == 0 || out.upTo >= tracing.level) break;
        const int a = I.trail[p].first;
        if (a < 0 || position(unsigned(a)) != p || traceMark[unsigned(a)] != traceStamp) continue;
        // When this is the one value of the level left, it explains the failure together with the
        // trace so far. That trace is copied here, before expandReason adds to it.
        if (--tracing.pending == 0 && tracing.learn) {
            // Every value of the level in the trace follows from this one.
            tracing.uip = p;
            learntPositions.assign(out.below.begin(), out.below.end());
            tracing.uipUpTo = out.upTo;
            tracing.uipCost = out.cost;
        }
        expandReason(unsigned(a), p, Reason{I.trail[p].word, ReasonKind(I.trail[p].tag)});
    }
    assert(tracing.pending == 0 || out.upTo >= tracing.level);
    if (out.upTo >= tracing.level) {
        // Everything up to here: the decision too, and nothing below needs naming.
        out.below.clear();
        out.upTo = tracing.level;
        out.decision = true;
    }
#ifndef NDEBUG
    for (uint32_t q : out.below) assert(q < tracing.start && levelOf(q) < tracing.level);
#endif
    tracing.out = nullptr;
}

// The conflict recorded is the one of the current state, and tracing is on.
bool MODEL_GENERATOR::conflictTraceable() {
    // A conflict recorded at another level or trail length belongs to a state that is gone, and
    // its atoms may have other values by now.
    return conflict.level == level && conflict.trailSize == tracedI->trail.size() && traceAllowed();
}

void MODEL_GENERATOR::traceConflict(FailureTrace &out, bool learn) {
    beginTrace(out);
    tracing.learn = learn && learning;
    seedConflict();
    const int tracedLevel = tracing.level;
    const bool learnt = tracing.learn;
    expandTrace();
    if (learnt) learnFromTrace(tracedLevel);
}

void MODEL_GENERATOR::traceFailure(FailureTrace &out) {
    if (tracedI && conflictTraceable())
        traceConflict(out, true);
    else
        conservativeFailure(out);
}

// levelStart has no entry for the current level here, so one is pushed while the trace runs, just
// behind the marker at trailStart: with trailStart = 12 the tried values begin at 13. It is popped
// again to restore the length the assertion expects.
void MODEL_GENERATOR::traceLookaheadFailure(size_t trailStart) {
    assert(levelStart.size() == size_t(level) && tracedI->trail[trailStart].first < 0);
    if (!conflictTraceable()) {
        conservativeFailure(lookaheadFailure);
        return;
    }
    levelStart.push_back(uint32_t(trailStart + 1));
    traceConflict(lookaheadFailure, learnFromLookaheads);
    levelStart.pop_back();
}

// Restates a traced failure for the current level: its values from this level are expanded, the
// older ones kept. The decision flag is not taken over but found anew. `from` must not be `out`,
// which beginTrace empties.
void MODEL_GENERATOR::traceFailureFrom(const FailureTrace &from, FailureTrace &out) {
    assert(&from != &out);
    assert(from.upTo <= level);
    beginTrace(out);
    out.upTo = from.upTo;
    out.cost = from.cost;
    for (uint32_t p : from.below) {
        assert(levelOf(p) <= level);
        tracePosition(p);
    }
    expandTrace();
}

void MODEL_GENERATOR::startTracing(GINTERPRET &I) {
    assert(I.trail.empty() && level == 1);
    const size_t n = I.size();
    tracedI = &I;
    traceCredit = TRACE_CREDIT;
    untracedFailures = 0;
    assignedAt.assign(n, NO_POSITION);
    traceMark.assign(n, 0);
    traceStamp = 0;
    unfoundedMark.assign(n, 0);
    unfoundedStamp = 0;
    unfoundedTracedStamp = aggregateTracedStamp = 0;
    // Levels 0 and 1 both start at position 0, as tracing begins at level 1 with an empty trail;
    // openLevel adds an entry for each further level.
    levelStart.assign(2, 0);
    poolMark.assign(2, 0);
    reasonPool.clear();
    clearLookaheadQueue();
    // The reasons of failed branches and look-aheads are lists: past this
    // many positions in all, they depend on everything below instead.
    poolBudget = std::max<size_t>(size_t(1) << 20, 4 * n);
    conflict = Conflict();
}
