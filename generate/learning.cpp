// Learning from failures: each traced failure leaves a nogood, cut at the
// first value of the failing level that the whole of the level's part of
// the failure follows from. The search checks the nogoods after each step
// and leaves a level at once when one of them holds; what they force waits
// on their own side trail and never reaches the values propagation, the
// look-ahead and the heuristic read.
#include <algorithm>
#include <cassert>

#include "generate/generate.h"

namespace {
// Longer nogoods rarely hold again; they are not kept.
constexpr size_t MAX_NOGOOD = 512;
// Nor are they worth minimising.
constexpr size_t MAX_MINIMISED = 64;
}  // namespace

void MODEL_GENERATOR::startLearning(GINTERPRET &I) {
    learning = SearchLearning && tracedI != nullptr;
    levelStamps.assign(2, 0);
    nextLevelStamp = 1;
    levelStamps[1] = nextLevelStamp++;
    fixedCost = I.cost;
    learnPause = 0;
    learnBackoff = LEARN_PAUSE / 2;
    learnWindowLearnt = learnWindowHits = 0;
    if (!learning) {
        nogoods.release();
        return;
    }
    // Several times the program's size in literals.
    size_t size = I.size();
    for (unsigned r = 0; r < rules.size(); ++r) size += openLiterals(r) + 1;
    for (const GCONSTRAINT &c : constraints) size += c.size();
    for (const GWEAKCONSTRAINT &w : weakConstraints) size += w.size();
    const size_t budget = std::max<size_t>(size_t(1) << 18, 16 * size);
    nogoods.reset(I.size(), budget, [this](unsigned a) { return levelOfValue(a); }, &levelStamps);
    learnMark.assign(I.size(), 0);
    learnStamp = 0;
}

int MODEL_GENERATOR::levelOfValue(unsigned a) const {
    const uint32_t q = position(a);
    return q == NO_POSITION ? 0 : levelOf(q);
}

bool MODEL_GENERATOR::nogoodsHoldSlow(GINTERPRET &I) {
    assert(&I == tracedI);
    if (nogoods.sync(I, level)) return true;
    ++nogoodFailures;
    raiseHere(CONFLICT_NOGOOD, nogoods.conflict());
    // A nogood that holds saves the search under it: worth tracing on.
    traceCredit = std::min(traceCredit + SKIP_REWARD, MAX_CREDIT);
    return false;
}

bool MODEL_GENERATOR::learningPays() {
    if (learnPause > 0) {
        if (--learnPause > 0) return false;
        learnWindowLearnt = nogoods.learnt;
        learnWindowHits = nogoodFailures;
    }
    if (nogoods.learnt - learnWindowLearnt < LEARN_WINDOW) return true;
    // A window of nogoods that left too few levels: what was learnt goes,
    // and learning waits, longer each time in a row.
    if ((nogoodFailures - learnWindowHits) * LEARN_HIT_SHARE < LEARN_WINDOW) {
        nogoods.forgetAll();
        learnBackoff = std::min<uint32_t>(learnBackoff * 2, MAX_LEARN_PAUSE);
        learnPause = learnBackoff;
        return false;
    }
    learnBackoff = LEARN_PAUSE;
    learnWindowLearnt = nogoods.learnt;
    learnWindowHits = nogoodFailures;
    return true;
}

void MODEL_GENERATOR::learnFromTrace(int tracedLevel) {
    if (tracing.uip == NO_POSITION || !learningPays()) return;
    const int scope = tracing.uipUpTo;
    if (scope >= tracedLevel) return;
    const GINTERPRET &I = *tracedI;
    std::vector<uint32_t> &below = learntPositions;
    // Values up to the scope are in the nogood as a whole.
    if (scope > 0) {
        size_t k = 0;
        for (uint32_t q : below)
            if (levelOf(q) > scope) below[k++] = q;
        below.resize(k);
    }
    if (below.size() + 1 > MAX_NOGOOD) return;
    // A value whose reason lies wholly inside the nogood adds nothing to it.
    // Stamps go up by two: learnStamp marks a value in the nogood (or
    // shown redundant), learnStamp + 1 one shown not to be.
    learnStamp += 2;
    if (learnStamp < 2) {
        std::fill(learnMark.begin(), learnMark.end(), 0);
        learnStamp = 2;
    }
    auto atomAt = [&](uint32_t q) { return unsigned(I.trail[q].first); };
    learnMark[atomAt(tracing.uip)] = learnStamp;
    for (uint32_t q : below) learnMark[atomAt(q)] = learnStamp;
    std::vector<uint32_t> &lits = learntLiterals;
    lits.clear();
    const unsigned u = atomAt(tracing.uip);
    lits.push_back(NOGOOD_STORE::literal(u, I.values[u] == FALSE));
    const bool minimise = below.size() < MAX_MINIMISED;
    for (uint32_t q : below) {
        const unsigned a = atomAt(q);
        if (!minimise || !redundantInNogood(q)) lits.push_back(NOGOOD_STORE::literal(a, I.values[a] == FALSE));
    }
    nogoods.add(lits.data(), lits.size(), scope, tracing.uipCost);
    if (onLearnt) {
        std::vector<uint32_t> all(lits);
        if (scope > 0)
            for (uint32_t q = 0; q < levelStart[size_t(scope) + 1]; ++q)
                if (I.trail[q].first >= 0 && I.trail[q].second == UNDEFINED) {
                    const unsigned a = atomAt(q);
                    all.push_back(NOGOOD_STORE::literal(a, I.values[a] == FALSE));
                }
        onLearnt(all, tracing.uipCost, bestCost, optimumFound);
    }
}

bool MODEL_GENERATOR::reasonCollectable(ReasonKind kind) {
    switch (kind) {
    case WHY_RULE:
    case WHY_CONSTRAINT:
    case WHY_PARTNER:
    case WHY_UNSUPPORTED:
    case WHY_SUPPORT:
    case WHY_AGGREGATE:
    case WHY_LIST: return true;
    default: return false;
    }
}

// Whether the value at q follows, through reasons that can be named, from
// values all in the nogood being learnt (or fixed before the search). The
// values found so on the way count as in the nogood from then on; a search
// that fails takes back what it marked.
bool MODEL_GENERATOR::redundantInNogood(uint32_t q) {
    const GINTERPRET &I = *tracedI;
    if (!reasonCollectable(ReasonKind(I.trail[q].tag))) return false;
    const uint32_t poison = learnStamp + 1;
    std::vector<uint32_t> &work = minimiseWork, &marked = minimiseMarked;
    work.assign(1, q);
    marked.clear();
    unsigned budget = MINIMISE_BUDGET;
    bool ok = true;
    while (ok && !work.empty()) {
        const uint32_t p = work.back();
        work.pop_back();
        const unsigned x = unsigned(I.trail[p].first);
        const Reason why{I.trail[p].word, ReasonKind(I.trail[p].tag)};
        std::vector<uint32_t> &found = collected;
        found.clear();
        tracing.collect = &found;
        tracing.collectFailed = false;
        // Only `collect` is written: the trace of the failure stays as it is.
        expandReason(x, p, why);
        tracing.collect = nullptr;
        if (tracing.collectFailed) {
            ok = false;
            break;
        }
        for (uint32_t r : found) {
            const unsigned b = unsigned(I.trail[r].first);
            if (learnMark[b] == learnStamp) continue;
            if (learnMark[b] == poison || !reasonCollectable(ReasonKind(I.trail[r].tag))) {
                learnMark[b] = poison;
                ok = false;
                break;
            }
            if (budget-- == 0) {
                ok = false;
                break;
            }
            learnMark[b] = learnStamp;
            marked.push_back(b);
            work.push_back(r);
        }
    }
    if (!ok)
        for (unsigned b : marked)
            if (learnMark[b] == learnStamp) learnMark[b] = 0;
    return ok;
}

void MODEL_GENERATOR::invalidateCostReasons() {
    if (!tracedI) return;
    nogoods.dropCostNogoods();
    for (GINTERPRET::TRAIL_ENTRY &e : tracedI->trail)
        if (e.first >= 0 && e.tag == WHY_WEAK) {
            e.tag = WHY_LEVEL;
            e.word = 0;
        }
    for (size_t at = 0; at < reasonPool.size(); at += 2 + reasonPool[at])
        if (reasonPool[at + 1] & COST_LIST) reasonPool[at + 1] = INVALID_LIST;
}
