#include "check/check.h"

#include <algorithm>
#include <cassert>
#include <iostream>

#include "check/satz.h"
#include "core/arena.h"
#include "core/exit.h"
#include "core/options.h"
#include "core/timer.h"

namespace {

GATOMSET *global_ufset = nullptr;
bool *global_ufsetInitialized = nullptr;
double global_worst_time = 0;
double global_worst_inner_time = 0;
unsigned global_max_rwiplus = 0;

double now() {
    int64_t s = 0;
    int32_t us = 0;
    if (!TIMER::clock(s, us)) {
        std::cerr << "Warning: gettimeofday failed, timing results will be wrong\n";
        return 0;
    }
    return double(s) + us / 1e6;
}

// The working set X of one check: a flag per ground atom, its members in
// increasing order, and per rule the state of the support fixpoint. The
// rules are copied once into one flat array that every pass of a check
// reads; the arrays persist between checks, and only what a check touched is
// reset.
struct WORKSET {
    GATOMSET *X = nullptr;
    std::vector<unsigned> members;  // candidates for membership, increasing
    unsigned n = 0;

    const std::vector<GRULE> *rules = nullptr;
    // Per rule its head atoms, positive body atoms and negative body atoms,
    // back to back in `atoms`.
    struct FLATRULE {
        uint32_t begin, nHead, nPos, nNeg;
    };
    std::vector<FLATRULE> flat;
    std::vector<uint32_t> atoms;
    // Per rule: whether a positive body atom is also a head atom (such a
    // rule never gives a transformed rule).
    std::vector<uint8_t> headMeetsBody;
    // Positive body occurrences: rules by atom.
    std::vector<uint32_t> occOffsets, occRules;
    std::vector<uint32_t> count;
    std::vector<uint32_t> stamp;
    uint32_t currentStamp = 0;
    std::vector<unsigned> queue;
    std::vector<uint32_t> ready;
    std::vector<uint32_t> live;  // the rules of the last fixpoint whose body can hold, in order

    void prepare(const std::vector<GRULE> &r) {
        if (!X || X->size() != GATOMSET::SIZE) {
            delete X;
            X = new GATOMSET();
        }
        if (rules == &r && count.size() == r.size()) return;
        rules = &r;
        unsigned na = GATOMSET::SIZE;
        flat.clear();
        atoms.clear();
        headMeetsBody.assign(r.size(), 0);
        occOffsets.assign(na + 1, 0);
        for (uint32_t i = 0; i < r.size(); ++i) {
            const GRULE &g = r[i];
            flat.push_back({uint32_t(atoms.size()), g.headSize(), g.posSize(), g.negSize()});
            for (const GATOM &h : g.head()) atoms.push_back(h.getIndex());
            for (const GLITERAL &l : g.posBody()) {
                atoms.push_back(l.atom.getIndex());
                ++occOffsets[l.atom.getIndex() + 1];
                for (const GATOM &h : g.head())
                    if (h == l.atom) headMeetsBody[i] = 1;
            }
            for (const GLITERAL &l : g.negBody()) atoms.push_back(l.atom.getIndex());
        }
        for (unsigned a = 0; a < na; ++a) occOffsets[a + 1] += occOffsets[a];
        occRules.assign(occOffsets[na], 0);
        std::vector<uint32_t> fill(occOffsets.begin(), occOffsets.end() - 1);
        for (uint32_t i = 0; i < r.size(); ++i)
            for (const uint32_t *b = pos(i); b != neg(i); ++b) occRules[fill[*b]++] = i;
        count.assign(r.size(), 0);
        stamp.assign(r.size(), 0);
        currentStamp = 0;
    }
    const uint32_t *head(uint32_t i) const {
        assert(i < flat.size());
        return atoms.data() + flat[i].begin;
    }
    const uint32_t *pos(uint32_t i) const { return head(i) + flat[i].nHead; }
    const uint32_t *neg(uint32_t i) const { return pos(i) + flat[i].nPos; }
    const uint32_t *end(uint32_t i) const { return neg(i) + flat[i].nNeg; }

    static bool isAggregateAtom(unsigned a) { return GATOM(a).isAggregate(); }
    void clear() {
        for (unsigned a : members) X->remove(a);
        members.clear();
        n = 0;
    }
    void add(unsigned a) {
        X->add(a);
        members.push_back(a);
        ++n;
    }
    bool in(unsigned a) const { return X->contains(a); }
};

WORKSET ws;
SCRATCH_ARENA scratch;

bool taken(const GINTERPRET &I, unsigned a) { return I.values[a] > 1; }
bool isFalse(const GINTERPRET &I, unsigned a) { return I.values[a] == FALSE; }

void initialSet(const GINTERPRET &I) {
    ws.clear();
    for (unsigned a = 0; a < I.size(); ++a)
        if (taken(I, a) && !ws.isAggregateAtom(a)) ws.add(a);
}

// Rule i's body can hold: no negative atom taken, no positive atom false.
bool bodyCanHold(const GINTERPRET &I, uint32_t i) {
    for (const uint32_t *b = ws.neg(i), *e = ws.end(i); b != e; ++b)
        if (taken(I, *b)) return false;
    for (const uint32_t *b = ws.pos(i), *e = ws.neg(i); b != e; ++b)
        if (isFalse(I, *b)) return false;
    return true;
}

// A rule whose body holds outside X supports its single taken head atom.
void trySupport(const GINTERPRET &I, uint32_t i) {
    int single = -1;
    for (const uint32_t *h = ws.head(i), *e = ws.pos(i); h != e; ++h)
        if (taken(I, *h)) {
            if (single >= 0 && unsigned(single) != *h) return;
            single = int(*h);
        }
    if (single < 0 || !ws.in(unsigned(single))) return;
    ws.X->remove(unsigned(single));
    --ws.n;
    ws.queue.push_back(unsigned(single));
}

// Removes from X every atom a rule of the list can support; the result is
// the same as repeated passes over the rules.
template <class RULEIDS>
void supportFixpoint(const GINTERPRET &I, const RULEIDS &ids) {
    uint32_t st = ++ws.currentStamp;
    ws.queue.clear();
    // Counts first: an atom removed now must not be discounted twice later.
    ws.ready.clear();
    ws.live.clear();
    for (uint32_t r : ids) {
        if (!bodyCanHold(I, r)) continue;
        ws.live.push_back(r);
        uint32_t c = 0;
        for (const uint32_t *b = ws.pos(r), *e = ws.neg(r); b != e; ++b) c += ws.in(*b);
        ws.stamp[r] = st;
        ws.count[r] = c;
        if (c == 0) ws.ready.push_back(r);
    }
    for (uint32_t r : ws.ready) trySupport(I, r);
    while (!ws.queue.empty() && ws.n) {
        unsigned a = ws.queue.back();
        ws.queue.pop_back();
        for (uint32_t i = ws.occOffsets[a]; i < ws.occOffsets[a + 1]; ++i) {
            uint32_t r = ws.occRules[i];
            if (ws.stamp[r] != st || ws.count[r] == 0) continue;
            assert(ws.count[r] <= ws.flat[r].nPos);
            if (--ws.count[r] == 0) trySupport(I, r);
        }
    }
}

// The rules 0 .. n-1.
struct ALLRULES {
    uint32_t n;
    struct It {
        uint32_t i;
        uint32_t operator*() const { return i; }
        It &operator++() {
            ++i;
            return *this;
        }
        bool operator!=(const It &o) const { return i != o.i; }
    };
    It begin() const { return {0}; }
    It end() const { return {n}; }
};

// The rules of the last support fixpoint whose body can hold: the rules a
// test right after it needs to look at, with their bodies already tested.
struct LIVERULES {
    const std::vector<uint32_t> &ids;
    std::vector<uint32_t>::const_iterator begin() const { return ids.begin(); }
    std::vector<uint32_t>::const_iterator end() const { return ids.end(); }
};

template <class RULEIDS>
bool bodyTested(const RULEIDS &) {
    return false;
}
bool bodyTested(const LIVERULES &) { return true; }

// Collects one transformed rule and emits it as a rule or a constraint.
struct RULE_FACTORY {
    std::vector<GATOM> head;
    GCONJUNCTION body;
    std::vector<GRULE> *rulesOut;
    std::vector<GCONSTRAINT> *constraintsOut;
    void emit() {
        if (!head.empty())
            rulesOut->emplace_back(head, body.empty() ? nullptr : &body);
        else if (!body.empty())
            constraintsOut->emplace_back(body);
    }
};

// Whether rule i gives a transformed rule: its body can hold, no positive
// body atom is also a head atom, and it has taken head atoms, all in X.
// `bodyHolds`: the body is known to hold.
bool transformable(const GINTERPRET &I, uint32_t i, bool bodyHolds) {
    assert(!bodyHolds || bodyCanHold(I, i));
    if (ws.flat[i].nHead == 0 || ws.headMeetsBody[i] || (!bodyHolds && !bodyCanHold(I, i))) return false;
    bool anyTaken = false;
    for (const uint32_t *h = ws.head(i), *e = ws.pos(i); h != e; ++h) {
        if (!taken(I, *h)) continue;
        anyTaken = true;
        if (!ws.in(*h)) return false;
    }
    return anyTaken;
}

bool addTransformedRule(uint32_t i, const GINTERPRET &I, RULE_FACTORY &factory, bool asClauses,
                        bool bodyHolds = false) {
    if (!transformable(I, i, bodyHolds)) return false;
    factory.head.clear();
    factory.body.clear();
    for (const uint32_t *b = ws.pos(i), *e = ws.neg(i); b != e; ++b)
        if (ws.in(*b)) {
            if (asClauses)
                factory.head.push_back(GATOM(*b));
            else
                factory.body.add(GLITERAL(GATOM(*b), false));
        }
    for (const uint32_t *h = ws.head(i), *e = ws.pos(i); h != e; ++h)
        if (taken(I, *h)) {
            if (asClauses)
                factory.body.add(GLITERAL(GATOM(*h), false));
            else
                factory.head.push_back(GATOM(*h));
        }
    factory.emit();
    return true;
}

bool isCandidate(const GINTERPRET &I, const GATOMSET &assumedTrue, unsigned a) {
    return ws.in(a) && (assumedTrue.contains(a) || I.values[a] == MUST_BE_TRUE);
}

// Unfounded sets that earlier satisfiability tests found. Neighbouring
// checks differ in few atoms, so a recent set is often still a model of the
// clauses and settles the test without building them or searching. Up to 64
// sets are kept, one bit each in a mask per atom, so that one pass over the
// rules tries them all.
class FOUND_SETS {
public:
    static constexpr unsigned KEEP = 64;

    // Keeps the solution of the last satisfiable run_satz in place of the
    // set unused for longest.
    void takeSolverSet() {
        fitTable();
        unsigned k = 0;
        for (unsigned i = 1; i < KEEP; ++i)
            if (lastUse[i] < lastUse[k]) k = i;
        for (unsigned a : sets[k]) member[a] &= ~bit(k);
        satz_true_atoms(sets[k]);
        for (unsigned a : sets[k]) {
            assert(a < member.size());
            member[a] |= bit(k);
        }
        kept |= bit(k);
        lastUse[k] = ++clock;
    }

    void forget() {
        for (unsigned k = 0; k < KEEP; ++k) {
            for (unsigned a : sets[k])
                if (a < member.size()) member[a] = 0;
            sets[k].clear();
            lastUse[k] = 0;
        }
        kept = 0;
        tries = hits = skipped = 0;
    }

    // Whether a kept set, within X, satisfies every clause TransformAllRules
    // would build: it holds a candidate, and for every transformed rule it
    // misses a taken head atom or holds a positive body atom in X. The set
    // found becomes the one `report` writes.
    template <class RULEIDS>
    bool findFitting(const RULEIDS &program, const GINTERPRET &I, const GATOMSET &assumedTrue) {
        fitTable();
        if (!worthTrying()) return false;
        bool hit = fittingSet(program, I, assumedTrue);
        recordTry(hit);
        return hit;
    }

    // Writes the set `findFitting` found, within X, as the unfounded set.
    void report(GATOMSET &out) const {
        out.reset();
        for (unsigned a : sets[found])
            if (ws.in(a)) out.add(a);
    }

private:
    static uint64_t bit(unsigned k) { return uint64_t(1) << k; }

    // A try costs a pass over the rules. Where the kept sets rarely fit (the
    // checks in a row share little), tries are made only now and then, to
    // notice when they fit again.
    bool worthTrying() {
        if (kept == 0) return false;
        if (8 * hits + 8 >= tries) return true;
        return ++skipped % 32 == 0;
    }
    // The counts decay, so that they follow the recent tries.
    void recordTry(bool hit) {
        ++tries;
        hits += hit;
        if (tries == 256) {
            tries /= 2;
            hits /= 2;
        }
    }

    template <class RULEIDS>
    bool fittingSet(const RULEIDS &program, const GINTERPRET &I, const GATOMSET &assumedTrue) {
        uint64_t alive = 0;
        for (unsigned a : ws.members)
            if (isCandidate(I, assumedTrue, a)) alive |= member[a];
        alive &= kept;
        for (uint32_t r : program) {
            if (!alive) return false;
            if (!transformable(I, r, bodyTested(program))) continue;
            uint64_t holds = 0;
            for (const uint32_t *b = ws.pos(r), *e = ws.neg(r); b != e; ++b)
                if (ws.in(*b)) holds |= member[*b];
            for (const uint32_t *h = ws.head(r), *e = ws.pos(r); h != e; ++h)
                if (taken(I, *h)) holds |= ~member[*h];
            alive &= holds;
        }
        if (!alive) return false;
        found = unsigned(__builtin_ctzll(alive));
        lastUse[found] = ++clock;
        return true;
    }

    // The masks follow the atom table; sets of an older table are dropped.
    void fitTable() {
        if (member.size() == GATOMSET::SIZE) return;
        forget();
        member.assign(GATOMSET::SIZE, 0);
    }

    std::vector<uint64_t> member;  // per atom: the kept sets holding it
    std::vector<unsigned> sets[KEEP];
    uint64_t lastUse[KEEP] = {};
    uint64_t kept = 0;  // the slots in use
    uint64_t clock = 0;
    unsigned found = 0;
    unsigned tries = 0, hits = 0, skipped = 0;
};

FOUND_SETS foundSets;

template <class RULEIDS>
unsigned TransformAllRules(const RULEIDS &program, const GINTERPRET &I, const GATOMSET &assumedTrue,
                           std::vector<GRULE> &R, std::vector<GCONSTRAINT> &C) {
    // Kept from check to check, so that their buffers are reused.
    static std::vector<GATOM> &candidates = *new std::vector<GATOM>;
    static RULE_FACTORY &factory = *new RULE_FACTORY{{}, {}, nullptr, nullptr};
    candidates.clear();
    for (unsigned a : ws.members)
        if (isCandidate(I, assumedTrue, a)) candidates.push_back(GATOM(a));
    R.emplace_back(candidates.data(), unsigned(candidates.size()), nullptr, 0, false);
    factory.rulesOut = &R;
    factory.constraintsOut = &C;
    unsigned count = 0;
    for (uint32_t r : program)
        if (addTransformedRule(r, I, factory, true, bodyTested(program))) ++count;
    return count;
}

// Reports an unfounded set when the check was asked to.
void reportFirstMember() {
    if (global_ufset) {
        global_ufset->reset();
        for (unsigned a : ws.members)
            if (ws.in(a)) {
                global_ufset->add(a);
                break;
            }
    }
    if (global_ufsetInitialized) *global_ufsetInitialized = true;
}

// The satisfiability test over X: true when X has no unfounded subset.
template <class RULEIDS>
bool satisfiabilityTest(const RULEIDS &program, const GINTERPRET &I, const GATOMSET &assumedTrue) {
    // Emptied after every test; their capacity serves the next one.
    static std::vector<GRULE> &R = *new std::vector<GRULE>;
    static std::vector<GCONSTRAINT> &C = *new std::vector<GCONSTRAINT>;
    if (foundSets.findFitting(program, I, assumedTrue)) {
        if (global_ufset) foundSets.report(*global_ufset);
        if (global_ufsetInitialized) *global_ufsetInitialized = true;
        return false;
    }
    bool result;
    {
        RuleScratchScope scope(scratch);
        unsigned count = TransformAllRules(program, I, assumedTrue, R, C);
        if (count > 0) {
            bool s = run_satz(R, C, *ws.X, global_ufset);
            if (s) foundSets.takeSolverSet();
            if (s && global_ufsetInitialized) *global_ufsetInitialized = true;
            result = !s;
        } else {
            // No rule can support an atom of X: X itself is unfounded.
            reportFirstMember();
            result = false;
        }
    }
    R.clear();
    C.clear();
    scratch.reset();
    return result;
}

template <class RULEIDS>
bool ExecuteInnerMCAlgorithm(const RULEIDS &program, const GINTERPRET &I, const GATOMSET &assumedTrue,
                             unsigned inner) {
    global_max_rwiplus = std::max(global_max_rwiplus, ws.n);
    double start = now();
    bool result;
    if (ws.n == 0)
        result = true;
    else if (inner == 2)
        result = satisfiabilityTest(program, I, assumedTrue);
    else
        InternalError("model check");
    global_worst_inner_time = std::max(global_worst_inner_time, now() - start);
    return result;
}

bool IsUnfoundedFree_Monolithic(GROUND_DEPGRAPH *graph, const std::vector<GRULE> &rules, const GINTERPRET &I,
                                const GATOMSET &assumedTrue, bool shrink, unsigned inner) {
    initialSet(I);
    if (shrink) {
        supportFixpoint(I, ALLRULES{uint32_t(rules.size())});
        if (ws.n == 0) return true;
        if (graph->isHCF()) return false;
    }
    global_max_rwiplus = std::max(global_max_rwiplus, ws.n);
    double start = now();
    bool result = true;
    if (ws.n != 0) {
        if (inner != 2) InternalError("model check");
        if (shrink)
            result = satisfiabilityTest(LIVERULES{ws.live}, I, assumedTrue);
        else
            result = satisfiabilityTest(ALLRULES{uint32_t(rules.size())}, I, assumedTrue);
    }
    global_worst_inner_time = std::max(global_worst_inner_time, now() - start);
    return result;
}

std::vector<uint32_t> ruleIds(const std::vector<GRULE> &rules, const GPROGRAM &program) {
    std::vector<uint32_t> ids;
    ids.reserve(program.size());
    for (const GRULE *r : program) ids.push_back(uint32_t(r - rules.data()));
    return ids;
}

bool componentByComponent(GROUND_DEPGRAPH *graph, const std::vector<GRULE> &rules, const GINTERPRET &I,
                          const GATOMSET &assumedTrue) {
    for (unsigned k = 0; k < graph->numberOfComponents(); ++k) {
        ws.clear();
        for (unsigned a : graph->componentNodes(k))
            if (a < I.size() && taken(I, a) && !ws.isAggregateAtom(a)) ws.add(a);
        if (ws.n == 0) continue;
        std::vector<uint32_t> ids = ruleIds(rules, graph->subprogram(k));
        supportFixpoint(I, ids);
        if (ws.n == 0) continue;
        if (graph->isHCF(k)) return false;
        if (!ExecuteInnerMCAlgorithm(LIVERULES{ws.live}, I, assumedTrue, 2)) return false;
    }
    return true;
}

bool IsUnfoundedFree_Componentwise(const std::vector<GRULE> &rules, const GINTERPRET &I,
                                   const GATOMSET &assumedTrue) {
    initialSet(I);
    if (rules.empty()) return ws.n == 0;
    supportFixpoint(I, ALLRULES{uint32_t(rules.size())});
    unsigned n = ws.n;
    std::vector<GRULE> P;
    std::vector<GCONSTRAINT> none;
    bool result = true;
    {
        RuleScratchScope scope(scratch);
        RULE_FACTORY factory{{}, {}, &P, &none};
        for (uint32_t r = 0; r < rules.size(); ++r) addTransformedRule(r, I, factory, false);
        if (P.empty()) {
            result = n == 0;
        } else {
            std::vector<GCONSTRAINT> noConstraints;
            GROUND_DEPGRAPH g(P, noConstraints, 0);
            if (g.isHCF()) {
                result = false;
            } else {
                // The component tests run over the transformed rules.
                ws.clear();
                ws.prepare(P);
                unsigned covered = 0;
                for (unsigned k = 0; k < g.numberOfComponents() && result; ++k) {
                    ws.clear();
                    for (unsigned a : g.componentNodes(k)) ws.add(a);
                    covered += ws.n;
                    std::vector<uint32_t> ids = ruleIds(P, g.subprogram(k));
                    if (g.isHCF(k)) {
                        supportFixpoint(I, ids);
                        if (ws.n != 0) result = false;
                    } else if (!ExecuteInnerMCAlgorithm(ids, I, assumedTrue, 2)) {
                        result = false;
                    }
                }
                ws.clear();
                if (result) result = covered >= n;
            }
        }
    }
    P.clear();
    ws.rules = nullptr;  // the occurrence lists belonged to P
    scratch.reset();
    return result;
}

}  // namespace

bool IsStable(const GINTERPRET &I, const std::vector<GRULE> &rules, bool HCF, GROUND_DEPGRAPH *graph,
              const GATOMSET &assumedTrue, GATOMSET *ufset, bool *found) {
    global_ufset = ufset;
    global_ufsetInitialized = found;
    if (found) *found = false;
    double start = now();
    ws.prepare(rules);
    bool result = false;
    switch (OptionModelCheckMode) {
    case 0: {
        unsigned inner = (HCF || graph->isHCF()) ? 0 : 2;
        result = IsUnfoundedFree_Monolithic(graph, rules, I, assumedTrue, true, inner);
        break;
    }
    case 1: result = componentByComponent(graph, rules, I, assumedTrue); break;
    case 5:
        result = IsUnfoundedFree_Componentwise(rules, I, assumedTrue);
        ws.prepare(rules);
        break;
    case 9: result = IsUnfoundedFree_Monolithic(graph, rules, I, assumedTrue, false, 2); break;
    default: InternalError("model check");
    }
    ws.clear();
    global_worst_time = std::max(global_worst_time, now() - start);
    return result;
}

void ModelCheckerForget() {
    ws.rules = nullptr;
    foundSets.forget();
}

void ModelCheckerStats() {
    std::cerr << "Worst single MC time      : " << global_worst_time << "s" << std::endl;
    std::cerr << "Worst single inner MC time: " << global_worst_inner_time << "s" << std::endl;
    std::cerr << "Max. atoms for inner MC   : " << global_max_rwiplus << std::endl;
}
