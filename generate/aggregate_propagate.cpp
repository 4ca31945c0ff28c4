// Aggregate propagation: the bounds of the interned aggregate functions follow
// the truth of their elements, an aggregate atom follows its bounds, and a
// must-be-true or false aggregate atom constrains its undefined elements.
// Bounds are shared by all atoms over one function and trailed on every
// change; all arithmetic on them is 64-bit and saturating.
#include <algorithm>
#include <climits>

#include "core/aggregate.h"
#include "generate/generate.h"

namespace {

const AGGREGATEATOM &aggregateOf(unsigned g) { return GATOM(g).getAtom().getAggregate(); }

// The table entry is shared by the atoms over the function, so a bound changed through this
// reference is changed for them all.
AGGREGATEFUNCTION &functionAt(unsigned f) { return *AGGREGATEATOM::i2hAggregateFunctionTable[f]; }

const AGGREGATESET &setOf(unsigned g) { return aggregateOf(g).getFunction().getSet(); }

// A weight that is not an integer counts as 0, so it moves no sum and the arithmetic needs no case
// of its own.
int64_t weightOf(const AGGREGATESET::ELEMENT &e) { return e.first.type == TERM_INTEGER ? e.first.getInt() : 0; }

using Guards = MODEL_GENERATOR::AggregateGuards;

// Turns the written guards into a closed range lo..hi: an exclusive lower guard 2 gives lo = 3,
// and an exclusive limit U = 5 gives hi = 4. A guard that is no integer reads as 0 below and
// INT_MAX above. The fields are 64-bit, so the step of one cannot overflow.
Guards guardsOf(const AGGREGATEATOM &a) {
    Guards g;
    g.L = a.lowerGuard.type == TERM_INTEGER ? a.lowerGuard.getInt() : 0;
    g.U = upperGuardLimit(a.upperGuard.type == TERM_INTEGER ? a.upperGuard.getInt() : INT_MAX);
    g.lowerIncl = a.lowerInclusive;
    g.upperIncl = a.upperInclusive;
    g.lo = g.L + (g.lowerIncl ? 0 : 1);
    g.hi = g.U - (g.upperIncl ? 0 : 1);
    return g;
}

// The atom can still become true when the interval of reachable values overlaps lo..hi. Guards
// such as 3 < x < 4 give lo = 4 and hi = 3, an empty range that no bounds satisfy.
bool satisfiable(const Guards &g, const AGGREGATEFUNCTION &f) {
    return g.hi >= g.lo && f.upperBound >= g.lo && f.lowerBound <= g.hi;
}

// Stronger than satisfiable: the whole interval has to lie within the guards, whatever the
// undefined elements become. With lo = 3 and hi = 5, bounds 4..5 hold, while 4..9 are satisfiable
// only.
bool holds(const Guards &g, const AGGREGATEFUNCTION &f) {
    int64_t L = f.lowerBound, U = f.upperBound;
    return (g.L < L || (g.lowerIncl && g.L == L)) && (U < g.U || (g.upperIncl && U == g.U));
}

// Of a sum's elements; what it is read as for other kinds or no element
// does not matter.
int64_t largestWeight(const AGGREGATEFUNCTION &F) {
    if (F.kind != AGGR_SUM || F.getSet().empty()) return 0;
    int64_t largest = INT64_MIN;
    for (const AGGREGATESET::ELEMENT &e : F.getSet()) largest = std::max(largest, weightOf(e));
    return largest;
}

int64_t saturatingProduct(int64_t a, int64_t b) { return TIMESFUNCTION::multiply(a, b); }

// Which elements' values leave the guards out of reach: for a sum or a count,
// the false ones when the upper bound is below the range, the true ones when
// the lower bound is above it; none when the range itself is empty.
uint32_t unsatisfiableBy(const Guards &g, const AGGREGATEFUNCTION &f) {
    // With an empty range no element is to blame, so the reason names none.
    if (g.hi < g.lo) return 0;
    if (f.kind != AGGR_SUM && f.kind != AGGR_COUNT) return AGGREGATE_BOTH;
    return f.upperBound < g.lo ? AGGREGATE_FALSE : AGGREGATE_TAKEN;
}

}  // namespace

// ---------------------------------------------------------------------------
// Structures.

void MODEL_GENERATOR::resetAggregateStructures() {
    // Without aggregates the tables are empty, and the size test in
    // updateAggregatesLinearStructures then turns every atom away.
    aggregateSlot.assign(aggregatesPresent ? GINTERPRET::SIZE : 0, 0);
    aggregateWatches.clear();
    aggregateFalseSeen.assign(aggregatesPresent ? GINTERPRET::SIZE : 0, 0);
    aggregatePending.clear();
    functionAggregates.assign(aggregatesPresent ? AGGREGATEATOM::i2hAggregateFunctionTable.size() : 0, {});
    aggregateOccurrenceOffsets.clear();
    aggregateOccurrenceItems.clear();
}

// Registers atom g once: its watch is stored both by function and in the flat list, and its
// elements go to the pending list. Element lookups work only after finishAggregateStructures has
// turned that list into the offset table.
void MODEL_GENERATOR::updateAggregatesLinearStructures(unsigned g) {
    if (g >= aggregateSlot.size() || aggregateSlot[g]) return;
    const AGGREGATEATOM &a = aggregateOf(g);
    unsigned f = a.functionIndex;
    if (f >= functionAggregates.size()) functionAggregates.resize(f + 1);
    std::vector<AggregateWatch> &same = functionAggregates[f];
    // The atoms of one function share its largest weight.
    const AggregateWatch w = watchOf(g, same.empty() ? largestWeight(a.getFunction()) : same.front().largestWeight);
    same.push_back(w);
    aggregateWatches.push_back(w);
    // The slot is the watch's position plus one, as 0 stands for an atom not registered yet. The
    // first atom gets 1.
    aggregateSlot[g] = uint32_t(aggregateWatches.size());
    for (const AGGREGATESET::ELEMENT &e : a.getFunction().getSet()) {
        unsigned atom = e.second.getIndex();
        if (atom < aggregateElement.size()) aggregateElement[atom] = 1;
        // A second atom over the same function pushes the same entries again. Left in, they would
        // make one change of an element move the shared bounds twice.
        aggregatePending.push_back({atom, {uint32_t(f), e.first}});
    }
}

// Packs the pending entries into one array ordered by atom, with offsets to find each atom's part.
// Has to run after the last atom is registered, since it empties the pending list and sizes
// functionTrailed by the functions known then.
void MODEL_GENERATOR::finishAggregateStructures() {
    unsigned n = GINTERPRET::SIZE;
    aggregateOccurrenceOffsets.assign(size_t(n) + 1, 0);
    auto less = [](const std::pair<uint32_t, AggregateOccurrence> &x, const std::pair<uint32_t, AggregateOccurrence> &y) {
        if (x.first != y.first) return x.first < y.first;
        if (x.second.function != y.second.function) return x.second.function < y.second.function;
        return (x.second.weight != y.second.weight) < 0;
    };
    std::sort(aggregatePending.begin(), aggregatePending.end(), less);
    aggregateOccurrenceItems.clear();
    aggregateOccurrenceItems.reserve(aggregatePending.size());
    for (size_t i = 0; i < aggregatePending.size(); ++i) {
        const auto &p = aggregatePending[i];
        if (i && !less(aggregatePending[i - 1], p)) continue;  // present already
        if (p.first >= n) continue;
        // Counts go one place further than the atom, so that the running sum below turns them into
        // start positions.
        ++aggregateOccurrenceOffsets[p.first + 1];
        aggregateOccurrenceItems.push_back(p.second);
    }
    // The entries of atom a end up between offsets a and a + 1. Two entries for atom 0, none for
    // atom 1 and one for atom 2 give the counts 0, 2, 0, 1 and the offsets 0, 2, 2, 3.
    for (unsigned a = 0; a < n; ++a) aggregateOccurrenceOffsets[a + 1] += aggregateOccurrenceOffsets[a];
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<std::pair<uint32_t, AggregateOccurrence>>().swap(aggregatePending);
    functionTrailed.assign(functionAggregates.size(), 0);
}

// The guards are worked out here once, so propagation need not read them from the atom again. The
// watch holds the function's address, so the function must stay where it is for as long as the
// watch is used.
MODEL_GENERATOR::AggregateWatch MODEL_GENERATOR::watchOf(unsigned g, int64_t largest) const {
    const AGGREGATEATOM &a = aggregateOf(g);
    return {g, &a.getFunction(), guardsOf(a), largest};
}

// Puts the function's state on the trail under the current level, and so has to come before the
// first change to it there. A field that propagation changes but that is not pushed here would
// keep its value after backtracking.
void MODEL_GENERATOR::saveFunction(unsigned f) {
    AGGREGATEFUNCTION &F = functionAt(f);
    aggregateTrail.push(level, &F.lowerBound);
    aggregateTrail.push(level, &F.upperBound);
    switch (F.kind) {
    case AGGR_MAX: {
        auto &m = static_cast<MAXFUNCTION &>(F);
        aggregateTrail.push(level, &m.maxUndef);
        aggregateTrail.push(level, &m.maxTrue);
        break;
    }
    case AGGR_MIN: {
        auto &m = static_cast<MINFUNCTION &>(F);
        aggregateTrail.push(level, &m.minUndef);
        aggregateTrail.push(level, &m.minTrue);
        break;
    }
    case AGGR_TIMES: {
        auto &t = static_cast<TIMESFUNCTION &>(F);
        aggregateTrail.push(level, &t.product);
        aggregateTrail.push(level, &t.undefinedZeros);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Maximum and minimum bookkeeping.

void MODEL_GENERATOR::findMaxUndefTrueInAggregateSet(unsigned f, GINTERPRET &I) {
    AGGREGATEFUNCTION &F = functionAt(f);
    const AGGREGATESET &s = F.getSet();
    // INT_MIN remains when no element is undefined.
    F.setMaxUndef(INT_MIN);
    bool undef = false, taken = false;
    for (size_t i = s.size(); i-- > 0 && !(undef && taken);) {
        uint8_t v = I.values[s[i].second.getIndex()];
        int64_t w = weightOf(s[i]);
        if (v == UNDEFINED && !undef) {
            F.setMaxUndef(w);
            undef = true;
        } else if (v > 1 && !taken) {
            // The true maximum is only ever raised here; lowering it is left to the trail.
            if (w > F.getMaxTrue()) F.setMaxTrue(w);
            taken = true;
        }
    }
}

// The mirror image of the maximum: the scan runs from the lightest element up, INT_MAX stands for
// no undefined element, and the true minimum is only ever lowered.
void MODEL_GENERATOR::findMinUndefTrueInAggregateSet(unsigned f, GINTERPRET &I) {
    AGGREGATEFUNCTION &F = functionAt(f);
    const AGGREGATESET &s = F.getSet();
    F.setMinUndef(INT_MAX);
    bool undef = false, taken = false;
    for (size_t i = 0; i < s.size() && !(undef && taken); ++i) {
        uint8_t v = I.values[s[i].second.getIndex()];
        int64_t w = weightOf(s[i]);
        if (v == UNDEFINED && !undef) {
            F.setMinUndef(w);
            undef = true;
        } else if (v > 1 && !taken) {
            if (w < F.getMinTrue()) F.setMinTrue(w);
            taken = true;
        }
    }
}

// Rescans the set only when the changed element has the extreme undefined weight, as another
// weight leaves that extreme where it is. The scan reads the interpretation, so the element's new
// value must be stored there already.
void MODEL_GENERATOR::updateAggregate(const AggregateOccurrence &o, GINTERPRET &I) {
    AGGREGATEFUNCTION &F = functionAt(o.function);
    int64_t w = o.weight.type == TERM_INTEGER ? o.weight.getInt() : 0;
    if (F.kind == AGGR_MAX && w == F.getMaxUndef())
        findMaxUndefTrueInAggregateSet(o.function, I);
    else if (F.kind == AGGR_MIN && w == F.getMinUndef())
        findMinUndefTrueInAggregateSet(o.function, I);
}

// ---------------------------------------------------------------------------
// An element changed.

bool MODEL_GENERATOR::PropagateInAggregate(unsigned e, GINTERPRET &I, bool becameTrue) {
    // Both the offset of e and the one after it are read, hence the + 1. An atom outside the table
    // is no element of an aggregate.
    if (wellFoundedMode || size_t(e) + 1 >= aggregateOccurrenceOffsets.size()) return true;
    const AggregateOccurrence *const begin = aggregateOccurrencesBegin(e), *const end = aggregateOccurrencesEnd(e);
    // Marked before the loop, so that the recomputation of a saturated product below already
    // leaves e out.
    if (!becameTrue && begin != end) setFlag(aggregateFalseSeen, falseSeenTrail, e);
    for (const AggregateOccurrence *o = begin; o != end; ++o) {
        unsigned f = o->function;
        AGGREGATEFUNCTION &F = functionAt(f);
        // Has to precede the updates below, which overwrite the values to be restored.
        trailFunction(f);
        // Only the extremes keep more than their bounds.
        if (F.kind == AGGR_MAX || F.kind == AGGR_MIN) updateAggregate(*o, I);
        // Counts and sums, the kinds that matter here, without the virtual call.
        if (F.kind == AGGR_COUNT)
            static_cast<COUNTFUNCTION &>(F).COUNTFUNCTION::updateBounds(o->weight, becameTrue);
        else if (F.kind == AGGR_SUM)
            static_cast<SUMFUNCTION &>(F).SUMFUNCTION::updateBounds(o->weight, becameTrue);
        else
            F.updateBounds(o->weight, becameTrue);
        if (F.kind == AGGR_TIMES && !becameTrue && F.upperBound >= TIMESFUNCTION::SATURATED) {
            // A saturated product cannot be divided: recompute it from the
            // elements whose falsity the bounds have taken in so far.
            auto &T = static_cast<TIMESFUNCTION &>(F);
            int64_t u = T.certainProduct;
            for (const AGGREGATESET::ELEMENT &x : F.getSet()) {
                int64_t w = weightOf(x);
                if (w > 0 && !aggregateFalseSeen[x.second.getIndex()]) u = saturatingProduct(u, w);
            }
            // The loop passes over weights of 0, so a product that is already 0 has to be carried
            // over by itself.
            if (T.product == 0) u = 0;
            T.upperBound = u;
        }
        if (f >= functionAggregates.size()) continue;
        for (const AggregateWatch &w : functionAggregates[f]) {
            const unsigned g = w.atom;
            const Guards &gd = w.guards;
            assert(w.function == &F);
            uint8_t v = I.values[g];
            if (satisfiable(gd, F)) {
                if (holds(gd, F)) {
                    // The guards hold whatever the undefined elements become, which contradicts a
                    // false atom. The conflict packs the atom and the kind of elements to blame
                    // into one number.
                    if (v == FALSE) return raise(CONFLICT_AGGREGATE, g | AGGREGATE_BOTH);
                    if (v == MUST_BE_TRUE)
                        Propagate_Derive_TrueFromMustBeTrue(g, I);
                    else if (v == UNDEFINED)
                        Propagate_Derive_TrueFromUndefined(g, I, aggregateReason(g, AGGREGATE_BOTH));
                } else if (v == MUST_BE_TRUE) {
                    propagateMustBeTrueAggregate(w, I);
                } else if (v == FALSE) {
                    propagateFalseAggregate(w, I);
                }
            } else {
                const uint32_t why = unsatisfiableBy(gd, F);
                // A value above 1 covers must-be-true as well as true; neither can stand once the
                // range is out of reach.
                if (v > 1) return raise(CONFLICT_AGGREGATE, g | why);
                if (v == UNDEFINED) Propagate_Derive_False(g, I, aggregateReason(g, why));
                propagateFalseAggregate(w, I);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// An aggregate atom became must-be-true or false.

void MODEL_GENERATOR::Propagate_DeriveFalseFromAggregate(unsigned g, GINTERPRET &I, uint32_t elements) {
    // One reason serves all the derived elements: they follow from the same atom and the same
    // bounds.
    const Reason why = aggregateReason(g, elements);
    for (const AGGREGATESET::ELEMENT &e : setOf(g))
        if (I.isUndefined(e.second.getIndex())) Propagate_Derive_False(e.second.getIndex(), I, why);
}

void MODEL_GENERATOR::Propagate_DeriveMustBeTrueFromAggregate(unsigned g, GINTERPRET &I, uint32_t elements) {
    const Reason why = aggregateReason(g, elements);
    for (const AGGREGATESET::ELEMENT &e : setOf(g))
        if (I.isUndefined(e.second.getIndex())) Propagate_Derive_MustBeTrue(e.second.getIndex(), I, why);
}

// Tells whether a single element is left that can bring the minimum below the lower guard. With lo
// = 5 and the weights 2 undefined, 3 false and 7 undefined the answer is yes: the scan ends at 7.
// A true element below lo makes it no, as the minimum is there already.
bool MODEL_GENERATOR::onlyOneUndefAndNoTrueAtomsLessThanLowerGuard(const AggregateWatch &w,
                                                                    const GINTERPRET &I) const {
    const Guards &gd = w.guards;
    unsigned undefined = 0;
    for (const AGGREGATESET::ELEMENT &e : w.function->getSet()) {
        if (weightOf(e) >= gd.lo) break;
        uint8_t v = I.values[e.second.getIndex()];
        if (v > 1) return false;
        if (v == UNDEFINED) ++undefined;
    }
    return undefined == 1;
}

bool MODEL_GENERATOR::PropagateMustBeTrueAggregate(unsigned g, GINTERPRET &I) {
    if (const AggregateWatch *w = registeredWatch(g)) return propagateMustBeTrueAggregate(*w, I);
    // An atom without a registered watch gets a temporary one, whose largest weight costs a pass
    // over the set.
    return propagateMustBeTrueAggregate(watchOf(g, largestWeight(aggregateOf(g).getFunction())), I);
}

bool MODEL_GENERATOR::propagateMustBeTrueAggregate(const AggregateWatch &w, GINTERPRET &I) {
    const unsigned g = w.atom;
    if (wellFoundedMode || I.isTrue(g)) return true;
    const AGGREGATEFUNCTION &F = *w.function;
    const Guards &gd = w.guards;
    if (!satisfiable(gd, F)) return true;  // the inconsistency is found elsewhere
    const AGGREGATESET &s = F.getSet();
    // Copies, so that the whole scan judges the elements by the same bounds.
    const int64_t lb = F.lowerBound, ub = F.upperBound;
    switch (F.kind) {
    case AGGR_COUNT:
        // With lo = 1 and hi = 3, three true elements use up the count and the rest become false.
        // If only one element can still be true, the upper bound is 1 and that element is needed.
        if (lb == gd.hi)
            Propagate_DeriveFalseFromAggregate(g, I, AGGREGATE_TAKEN);
        else if (ub == gd.lo)
            Propagate_DeriveMustBeTrueFromAggregate(g, I, AGGREGATE_FALSE);
        break;
    case AGGR_SUM:
        // Heaviest first. With lo = 10, hi = 12 and 2, 4, 6 undefined, the bounds are 0..12:
        // without 6 only 6 is left, without 4 only 8, so both must be true. Without 2 the sum
        // still reaches 10, and the scan ends, since a lighter element could be spared as well.
        for (size_t i = s.size(); i-- > 0;) {
            unsigned e = s[i].second.getIndex();
            if (!I.isUndefined(e)) continue;
            int64_t w = weightOf(s[i]);
            if (lb + w > gd.hi)
                Propagate_Derive_False(e, I, aggregateReason(g, AGGREGATE_TAKEN));
            else if (ub - w >= gd.lo)
                break;
            else
                Propagate_Derive_MustBeTrue(e, I, aggregateReason(g, AGGREGATE_FALSE));
        }
        break;
    case AGGR_TIMES:
        for (size_t i = s.size(); i-- > 0;) {
            unsigned e = s[i].second.getIndex();
            if (!I.isUndefined(e)) continue;
            int64_t w = weightOf(s[i]);
            if (saturatingProduct(lb, w) > gd.hi)
                Propagate_Derive_False(e, I, aggregateReason(g, AGGREGATE_BOTH));
            else if (w <= 0 || ub / w >= gd.lo)
                break;
            else
                Propagate_Derive_MustBeTrue(e, I, aggregateReason(g, AGGREGATE_BOTH));
        }
        break;
    case AGGR_MAX: {
        // Elements above the upper guard cannot be true.
        for (size_t i = s.size(); i-- > 0 && weightOf(s[i]) > gd.hi;) {
            unsigned e = s[i].second.getIndex();
            // The weight alone rules the element out, so the reason refers to no other element.
            if (I.isUndefined(e)) Propagate_Derive_False(e, I, aggregateReason(g, 0));
        }
        // When no true element reaches the lower guard yet, the only element
        // left in the range must be true.
        if (lb >= gd.lo) break;
        int candidate = -1;
        unsigned inRange = 0;
        for (size_t i = s.size(); i-- > 0;) {
            int64_t w = weightOf(s[i]);
            if (w > gd.hi) continue;
            if (w < gd.lo) break;
            uint8_t v = I.values[s[i].second.getIndex()];
            if (v == FALSE) continue;
            ++inRange;
            if (v == UNDEFINED) candidate = int(i);
        }
        // With lo = 3, hi = 7 and the weights 4 undefined and 6 false, 4 is the only way into the
        // range and must be true. Were 6 undefined too, either could serve and nothing would
        // follow.
        if (inRange == 1 && candidate >= 0)
            Propagate_Derive_MustBeTrue(s[size_t(candidate)].second.getIndex(), I, aggregateReason(g, AGGREGATE_FALSE));
        break;
    }
    default: break;  // #min: nothing
    }
    return true;
}

// The atom is false, so the maximum has to end outside lo..hi. Either it is already at lo or more
// and needs an element above hi, or it is below lo and must be kept there.
bool MODEL_GENERATOR::PropagateFalseMax(const AggregateWatch &w, GINTERPRET &I) {
    const unsigned g = w.atom;
    const AGGREGATEFUNCTION &F = *w.function;
    const Guards &gd = w.guards;
    if (!satisfiable(gd, F) || holds(gd, F)) return true;
    if (F.getMaxTrue() == INT_MIN) return true;  // no element is true
    const AGGREGATESET &s = F.getSet();
    if (F.lowerBound >= gd.lo) {
        // The maximum reaches the lower guard: it has to exceed the upper one.
        int single = -1;
        bool stop = false;
        size_t i = s.size();
        for (; i-- > 0 && weightOf(s[i]) > gd.hi;) {
            uint8_t v = I.values[s[i].second.getIndex()];
            // A true element above hi does the job already, and a second undefined one leaves a
            // choice; in both cases no element is forced.
            if (v > 1) {
                stop = true;
                break;
            }
            if (v != UNDEFINED) continue;
            if (single >= 0) {
                stop = true;
                break;
            }
            single = int(i);
        }
        if (!stop && single >= 0) {
            Propagate_Derive_MustBeTrue(s[size_t(single)].second.getIndex(), I, aggregateReason(g, AGGREGATE_BOTH));
            return true;
        }
    }
    // Here the maximum is still below lo, as otherwise the guards would hold. With lo = 3, hi = 7
    // and bounds 2..6, an undefined element of weight 6 would bring it into the range and becomes
    // false.
    if (F.upperBound <= gd.hi)
        for (size_t i = s.size(); i-- > 0;) {
            int64_t w = weightOf(s[i]);
            if (w < gd.lo) break;
            unsigned e = s[i].second.getIndex();
            if (w <= gd.hi && I.isUndefined(e)) Propagate_Derive_False(e, I, aggregateReason(g, AGGREGATE_BOTH));
        }
    return true;
}

bool MODEL_GENERATOR::PropagateFalseAggregate(unsigned g, GINTERPRET &I) {
    if (const AggregateWatch *w = registeredWatch(g)) return propagateFalseAggregate(*w, I);
    return propagateFalseAggregate(watchOf(g, largestWeight(aggregateOf(g).getFunction())), I);
}

// Draws consequences only while the atom is undecided by its bounds: out of reach it is rightly
// false, and guards that hold are a conflict for PropagateInAggregate to raise. The result is true
// on every path.
bool MODEL_GENERATOR::propagateFalseAggregate(const AggregateWatch &w, GINTERPRET &I) {
    if (wellFoundedMode) return true;
    const unsigned g = w.atom;
    const AGGREGATEFUNCTION &F = *w.function;
    if (F.kind == AGGR_MAX) return PropagateFalseMax(w, I);
    const Guards &gd = w.guards;
    if (!satisfiable(gd, F) || holds(gd, F)) return true;
    const int64_t lb = F.lowerBound, ub = F.upperBound;
    if (F.kind == AGGR_COUNT) {
        // A count's bounds tell it all: its elements are not looked at.
        if (lb >= gd.lo && ub == gd.hi + 1)
            Propagate_DeriveMustBeTrueFromAggregate(g, I, AGGREGATE_BOTH);
        else if (ub <= gd.hi && lb == gd.lo - 1)
            Propagate_DeriveFalseFromAggregate(g, I, AGGREGATE_BOTH);
        return true;
    }
    const AGGREGATESET &s = F.getSet();
    switch (F.kind) {
    case AGGR_SUM:
        // Below the lower guard with no element that could lift the sum
        // past it, the first undefined element ends the scan: nothing to do.
        if (lb < gd.lo && (ub > gd.hi || lb + w.largestWeight < gd.lo)) break;
        // With lo = 5 and hi = 8, bounds 3..8 and 1, 4 undefined, 4 would give 7 and becomes
        // false, while 1 gives 4 and ends the scan. With bounds 6..12 and 1, 5 undefined, the sum
        // has to pass 8: without 5 it stops at 7, so 5 must be true.
        for (size_t i = s.size(); i-- > 0;) {
            unsigned e = s[i].second.getIndex();
            if (!I.isUndefined(e)) continue;
            int64_t w = weightOf(s[i]);
            if (ub <= gd.hi && lb + w >= gd.lo) {
                Propagate_Derive_False(e, I, aggregateReason(g, AGGREGATE_BOTH));
                continue;
            }
            if (lb < gd.lo || ub - w > gd.hi) break;
            Propagate_Derive_MustBeTrue(e, I, aggregateReason(g, AGGREGATE_BOTH));
        }
        break;
    case AGGR_TIMES:
        // As for the sum, with product and quotient. With lo = 4, hi = 10, bounds 5..30 and 2, 3
        // undefined, leaving out 3 gives at most 10, so 3 must be true; leaving out 2 still allows
        // 15, which ends the scan.
        for (size_t i = s.size(); i-- > 0;) {
            unsigned e = s[i].second.getIndex();
            if (!I.isUndefined(e)) continue;
            int64_t w = weightOf(s[i]);
            if (ub <= gd.hi && saturatingProduct(lb, w) >= gd.lo) {
                Propagate_Derive_False(e, I, aggregateReason(g, AGGREGATE_BOTH));
                continue;
            }
            // Weights below 1 stop here, before the division.
            if (w < 1 || lb < gd.lo || ub / w > gd.hi) break;
            Propagate_Derive_MustBeTrue(e, I, aggregateReason(g, AGGREGATE_BOTH));
        }
        break;
    case AGGR_MIN: {
        if (F.getMinTrue() == INT_MAX) break;  // no element is true
        if (lb < gd.lo) {
            // The minimum stays within the upper guard: it has to fall below the lower one.
            if (ub <= gd.hi && onlyOneUndefAndNoTrueAtomsLessThanLowerGuard(w, I))
                for (const AGGREGATESET::ELEMENT &x : s) {
                    // Ascending order: from here on no element can take the minimum below lo.
                    if (weightOf(x) >= gd.lo) break;
                    if (I.isUndefined(x.second.getIndex())) {
                        Propagate_Derive_MustBeTrue(x.second.getIndex(), I, aggregateReason(g, AGGREGATE_BOTH));
                        break;
                    }
                }
        } else {
            // The minimum cannot fall below lo any more, so it has to end above hi. With lo = 3,
            // hi = 6, an undefined 4 and a true 8, the bounds are 4..8 and 4 becomes false.
            for (const AGGREGATESET::ELEMENT &x : s) {
                int64_t w = weightOf(x);
                if (w > gd.hi) break;
                if (w >= gd.lo && I.isUndefined(x.second.getIndex()))
                    Propagate_Derive_False(x.second.getIndex(), I, aggregateReason(g, AGGREGATE_BOTH));
            }
        }
        break;
    }
    default: break;
    }
    return true;
}
