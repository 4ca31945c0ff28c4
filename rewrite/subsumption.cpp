// Subsumption between rules: r1 subsumes r2 when one substitution of r1's
// variables maps every head atom of r1 onto a head atom of r2 and every body
// literal onto a body literal of r2. The test is greedy: the most constrained
// element is matched first, onto its last candidate, and never undone; so it
// may miss a subsumption but never claims a false one.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/aggregate.h"
#include "core/hash.h"
#include "grounding/builtin.h"
#include "rewrite/rewrite.h"
#include "rewrite/subsumption.h"

namespace {

typedef PREDICATE_NAMES PN;

// A head atom (as a positive literal) or a body literal, without a copy.
struct ELEM {
    const ATOM *atom;
    bool negative;
};

ELEM elem(const LITERAL &l) { return ELEM{&l.atom, l.negative}; }

bool symmetricBuiltin(const ATOM &a) {
    if (a.getType() != PN::PT_BUILTIN) return false;
    const unsigned id = a.getBuiltinID();
    return id == BUILTIN_TYPE::EQUALITY || id == BUILTIN_TYPE::INEQUALITY || id == BUILTIN_TYPE::ADD ||
           id == BUILTIN_TYPE::MULT;
}

// The argument of l2 that faces position i of l1; `swap` exchanges the first two.
inline const TERM &facing(const ATOM &a, unsigned i, bool swap) {
    if (swap && i < 2) i = 1 - i;
    return a.args()[i];
}

bool matches(const ELEM &l1, const ELEM &l2, const SUBSTITUTION &s, bool swap) {
    const ATOM &a = *l1.atom, &b = *l2.atom;
    if (a.isAggregate() || b.isAggregate()) return false;
    if (a.getIndex() != b.getIndex() || l1.negative != l2.negative) return false;
    const unsigned n = a.getArity();
    if (n == 0) return true;
    if (swap && n < 2) return false;
    // Bindings made by this literal alone, on top of s.
    uint64_t local = 0;
    TERM localTerms[SUBSTITUTION::CAPACITY];
    const TERM *x = a.args();
    for (unsigned i = 0; i < n; ++i) {
        const TERM &t1 = x[i], &t2 = facing(b, i, swap);
        if (!t1.isVar()) {
            if (t2.isVar() || !(t1 == t2)) return false;
            continue;
        }
        const unsigned v = t1.getVar();
        if (v >= SUBSTITUTION::CAPACITY) return false;
        if (s.isBound(v)) {
            if (!(s.get(v) == t2)) return false;
        } else if ((local >> v) & 1u) {
            if (!(localTerms[v] == t2)) return false;
        } else {
            localTerms[v] = t2;
            local |= uint64_t(1) << v;
        }
    }
    return true;
}

void update(SUBSTITUTION &s, const ELEM &l1, const ELEM &l2, bool swap) {
    const ATOM &a = *l1.atom, &b = *l2.atom;
    const unsigned n = std::min(a.getArity(), b.getArity());
    for (unsigned i = 0; i < n; ++i) {
        const TERM &t = a.args()[i];
        if (t.isVar() && t.getVar() < SUBSTITUTION::CAPACITY && !s.isBound(t.getVar()))
            s.bind(t.getVar(), facing(b, i, swap));
    }
}

bool canSwap(const ELEM &l1, const ELEM &l2) {
    return l1.atom->getType() == PN::PT_BUILTIN && l2.atom->getType() == PN::PT_BUILTIN &&
           l1.atom->getIndex() == l2.atom->getIndex() && symmetricBuiltin(*l1.atom);
}

// Both ways are tried against the same bindings: the count is the number of
// ways, and s takes the first.
unsigned matchElem(const ELEM &l1, const ELEM &l2, SUBSTITUTION *s, const SUBSTITUTION &base) {
    const bool straight = matches(l1, l2, base, false);
    const bool swapped = canSwap(l1, l2) && matches(l1, l2, base, true);
    if (s) {
        if (straight)
            update(*s, l1, l2, false);
        else if (swapped)
            update(*s, l1, l2, true);
    }
    return unsigned(straight) + unsigned(swapped);
}

unsigned countElem(const ELEM &l, const ELEM *others, size_t n, const SUBSTITUTION &s, size_t &last) {
    unsigned sum = 0;
    last = n;
    for (size_t i = 0; i < n; ++i) {
        const unsigned c = matchElem(l, others[i], nullptr, s);
        if (c) {
            sum += c;
            last = i;
        }
    }
    return sum;
}

unsigned unboundVariables(const ATOM &a, const SUBSTITUTION &s) {
    uint64_t seen = 0;
    unsigned count = 0;
    for (const TERM &t : a) {
        if (!t.isVar()) continue;
        const unsigned v = t.getVar();
        if (v >= SUBSTITUTION::CAPACITY) {
            ++count;
            continue;
        }
        if (s.isBound(v) || ((seen >> v) & 1u)) continue;
        seen |= uint64_t(1) << v;
        ++count;
    }
    return count;
}

bool moreUnbound(const ELEM &l1, const ELEM &l2, const SUBSTITUTION &s) {
    if (l1.atom->getArity() == 0) return false;
    if (l2.atom->getArity() == 0) return true;
    return unboundVariables(*l1.atom, s) > unboundVariables(*l2.atom, s);
}

// Least candidate count over the live elements of `mine` among `theirs`;
// 0 as soon as one element has none. Ties go to a later element only when
// it has more unbound variables.
unsigned minCandidates(const std::vector<ELEM> &mine, const std::vector<uint8_t> &gone,
                       const std::vector<ELEM> &theirs, const SUBSTITUTION &s, size_t &best, size_t &candidate) {
    unsigned bestCount = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (gone[i]) continue;
        size_t last;
        const unsigned c = countElem(mine[i], theirs.data(), theirs.size(), s, last);
        if (c == 0) return 0;
        if (bestCount == 0 || c < bestCount || (c == bestCount && moreUnbound(mine[i], mine[best], s))) {
            bestCount = c;
            best = i;
            candidate = last;
        }
    }
    return bestCount;
}

void collect(const RULE &r, std::vector<ELEM> &head, std::vector<ELEM> &body) {
    head.clear();
    body.clear();
    if (r.head)
        for (const ATOM &a : *r.head) head.push_back(ELEM{&a, false});
    if (r.body)
        for (const LITERAL &l : *r.body) body.push_back(elem(l));
}

bool variablesFit(const RULE &r) {
    auto fits = [](const ATOM &a) {
        for (const TERM &t : a)
            if (t.isVar() && t.getVar() >= SUBSTITUTION::CAPACITY) return false;
        return true;
    };
    if (r.head)
        for (const ATOM &a : *r.head)
            if (!fits(a)) return false;
    if (r.body)
        for (const LITERAL &l : *r.body)
            if (!fits(l.atom)) return false;
    return true;
}

struct Scratch {
    std::vector<ELEM> head1, body1, head2, body2;
    std::vector<uint8_t> headGone, bodyGone;
};

Scratch &scratch() {
    static Scratch &s = *new Scratch;
    return s;
}

}  // namespace

bool existsMatching(const LITERAL &l1, const LITERAL &l2, const SUBSTITUTION &s) {
    return matches(elem(l1), elem(l2), s, false);
}

void updateSubstitution(SUBSTITUTION &s, const LITERAL &l1, const LITERAL &l2) { update(s, elem(l1), elem(l2), false); }

unsigned Match(const LITERAL &l1, const LITERAL &l2, SUBSTITUTION &s) {
    const SUBSTITUTION base = s;
    return matchElem(elem(l1), elem(l2), &s, base);
}

unsigned countCandidates(const LITERAL &l, const CONJUNCTION &body, const SUBSTITUTION &s, size_t &last) {
    std::vector<ELEM> others;
    for (const LITERAL &m : body) others.push_back(elem(m));
    return countElem(elem(l), others.data(), others.size(), s, last);
}

unsigned calculateMinCandidates(const DISJUNCTION &head1, const DISJUNCTION &head2, const SUBSTITUTION &s,
                                size_t &atom, size_t &candidate) {
    std::vector<ELEM> mine, theirs;
    for (const ATOM &a : head1) mine.push_back(ELEM{&a, false});
    for (const ATOM &a : head2) theirs.push_back(ELEM{&a, false});
    std::vector<uint8_t> gone(mine.size(), 0);
    return minCandidates(mine, gone, theirs, s, atom, candidate);
}

bool moreNotYetInstantiatedVars(const LITERAL &l1, const LITERAL &l2, const SUBSTITUTION &s) {
    return moreUnbound(elem(l1), elem(l2), s);
}

bool subsumes(const RULE &r1, const RULE &r2) {
    if (!variablesFit(r1)) return false;
    Scratch &w = scratch();
    collect(r1, w.head1, w.body1);
    collect(r2, w.head2, w.body2);
    w.headGone.assign(w.head1.size(), 0);
    w.bodyGone.assign(w.body1.size(), 0);
    size_t headLeft = w.head1.size(), bodyLeft = w.body1.size();
    const bool r2Head = r2.head && !r2.head->empty();
    const bool r2Body = r2.body != nullptr;
    SUBSTITUTION s;
    for (;;) {
        unsigned headCount = 0;
        size_t headBest = 0, headCandidate = 0;
        if (headLeft == 0) {
            if (bodyLeft == 0) return true;
        } else {
            if (!r2Head) return false;
            headCount = minCandidates(w.head1, w.headGone, w.head2, s, headBest, headCandidate);
            if (headCount == 0) return false;
        }
        unsigned bodyCount = 0;
        size_t bodyBest = 0, bodyCandidate = 0;
        if (bodyLeft) {
            if (!r2Body) return false;
            bodyCount = minCandidates(w.body1, w.bodyGone, w.body2, s, bodyBest, bodyCandidate);
            if (bodyCount == 0) return false;
        }
        const bool takeHead =
            headCount != 0 && (bodyCount == 0 || headCount < bodyCount ||
                               (headCount == bodyCount && moreUnbound(w.head1[headBest], w.body1[bodyBest], s)));
        const SUBSTITUTION base = s;
        if (takeHead) {
            matchElem(w.head1[headBest], w.head2[headCandidate], &s, base);
            w.headGone[headBest] = 1;
            --headLeft;
        } else {
            matchElem(w.body1[bodyBest], w.body2[bodyCandidate], &s, base);
            w.bodyGone[bodyBest] = 1;
            --bodyLeft;
        }
    }
}

// ---------------------------------------------------------------- signatures

namespace {

// What a rule needs in a rule it subsumes: the (place, predicate) of every
// head atom and body literal, and each constant at its position. A rule can
// only subsume a rule whose signature contains its own; distinct features
// may share a hash, which only lets more candidates through.
enum PLACE : uint64_t { HEAD = 1, POSITIVE = 2, NEGATIVE = 3 };

void atomFeatures(const ATOM &a, uint64_t place, std::vector<uint64_t> &out) {
    out.push_back((place << 32) | a.getIndex());
    // The arguments of a symmetric built-in may swap: no positions for built-ins.
    if (a.getType() == PN::PT_BUILTIN) return;
    const TERM *t = a.args();
    for (unsigned i = 0; i < a.getArity(); ++i) {
        if (t[i].isVar()) continue;
        uint64_t h = mix64((place << 32) ^ a.getIndex());
        h = mix64(h ^ (uint64_t(i) << 40) ^ (uint64_t(uint32_t(t[i].type)) << 32) ^ t[i].value);
        out.push_back(h | (uint64_t(1) << 63));
    }
}

// Sorted, without repeats; `subsumer` tells whether the rule can subsume at
// all (an aggregate in its body never matches).
void features(const RULE &r, std::vector<uint64_t> &out, bool &subsumer) {
    out.clear();
    subsumer = variablesFit(r);
    if (r.head)
        for (const ATOM &a : *r.head) atomFeatures(a, HEAD, out);
    if (r.body)
        for (const LITERAL &l : *r.body) {
            if (l.atom.isAggregate()) {
                subsumer = false;
                continue;
            }
            atomFeatures(l.atom, l.negative ? NEGATIVE : POSITIVE, out);
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

template <class T>
bool includes(const T *a, size_t na, const T *b, size_t nb) {
    return std::includes(b, b + nb, a, a + na);
}

// The signatures of a rule vector with an index to enumerate candidates.
struct SIGNATURES {
    std::vector<uint32_t> offset;    // rule i: feats[offset[i] .. offset[i+1])
    std::vector<uint32_t> feats;     // dense feature ids, sorted per rule
    std::vector<uint8_t> subsumer;
    std::vector<uint64_t> bloom;     // one bit per feature: a quick test before the exact one
    std::vector<uint32_t> postStart, posting;  // rules holding a feature
    std::vector<uint32_t> anchorStart, anchored;  // rules anchored at a feature (their rarest)
    std::vector<uint32_t> featureless;

    const uint32_t *begin(size_t i) const { return feats.data() + offset[i]; }
    size_t size(size_t i) const { return offset[i + 1] - offset[i]; }

    void build(const std::vector<RULE> &rules) {
        const size_t n = rules.size();
        std::vector<uint64_t> raw, one;
        offset.assign(1, 0);
        subsumer.resize(n);
        for (size_t i = 0; i < n; ++i) {
            bool can;
            features(rules[i], one, can);
            subsumer[i] = can;
            raw.insert(raw.end(), one.begin(), one.end());
            offset.push_back(uint32_t(raw.size()));
        }
        std::vector<uint64_t> ids(raw);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        feats.resize(raw.size());
        for (size_t k = 0; k < raw.size(); ++k)
            feats[k] = uint32_t(std::lower_bound(ids.begin(), ids.end(), raw[k]) - ids.begin());
        const size_t m = ids.size();
        std::vector<uint32_t> freq(m, 0);
        bloom.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            std::sort(feats.begin() + offset[i], feats.begin() + offset[i + 1]);
            for (size_t k = offset[i]; k < offset[i + 1]; ++k) {
                ++freq[feats[k]];
                bloom[i] |= uint64_t(1) << (feats[k] & 63);
            }
        }
        postStart.assign(m + 1, 0);
        for (size_t f = 0; f < m; ++f) postStart[f + 1] = postStart[f] + freq[f];
        posting.resize(postStart[m]);
        std::vector<uint32_t> fill(postStart.begin(), postStart.end() - 1);
        for (size_t i = 0; i < n; ++i)
            for (size_t k = offset[i]; k < offset[i + 1]; ++k) posting[fill[feats[k]]++] = uint32_t(i);
        std::vector<uint32_t> anchor(n, UINT32_MAX), anchorCount(m, 0);
        for (size_t i = 0; i < n; ++i) {
            if (!subsumer[i]) continue;
            if (offset[i] == offset[i + 1]) {
                featureless.push_back(uint32_t(i));
                continue;
            }
            uint32_t best = feats[offset[i]];
            for (size_t k = offset[i]; k < offset[i + 1]; ++k)
                if (freq[feats[k]] < freq[best]) best = feats[k];
            anchor[i] = best;
            ++anchorCount[best];
        }
        anchorStart.assign(m + 1, 0);
        for (size_t f = 0; f < m; ++f) anchorStart[f + 1] = anchorStart[f] + anchorCount[f];
        anchored.resize(anchorStart[m]);
        fill.assign(anchorStart.begin(), anchorStart.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (anchor[i] != UINT32_MAX) anchored[fill[anchor[i]]++] = uint32_t(i);
    }
    // Whether the signature of rule a lies within that of rule b.
    bool within(size_t a, size_t b) const {
        return (bloom[a] & ~bloom[b]) == 0 && includes(begin(a), size(a), begin(b), size(b));
    }
    uint32_t rarest(size_t i) const {
        uint32_t best = feats[offset[i]];
        for (size_t k = offset[i]; k < offset[i + 1]; ++k)
            if (postStart[feats[k] + 1] - postStart[feats[k]] < postStart[best + 1] - postStart[best])
                best = feats[k];
        return best;
    }
};

// A later rule to test against rule i, and in which directions.
struct CANDIDATE {
    uint32_t rule;
    uint8_t subsumesI;  // may subsume rule i
    uint8_t subsumedByI;
};

}  // namespace

bool SubsumptionCheckingRewriting(std::vector<RULE> &rules) {
    const size_t n = rules.size();
    if (n < 2) return true;
    SIGNATURES sig;
    sig.build(rules);
    std::vector<uint8_t> alive(n, 1);
    std::vector<CANDIDATE> cands;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (!alive[i]) continue;
        cands.clear();
        const uint32_t *fi = sig.begin(i);
        const size_t ni = sig.size(i);
        auto later = [&](const uint32_t *b, const uint32_t *e) { return std::upper_bound(b, e, uint32_t(i)); };
        // Rules whose signature lies within rule i's.
        auto mayContain = [&](uint32_t j) {
            if (alive[j] && sig.within(j, i)) cands.push_back({j, 1, 0});
        };
        for (size_t k = 0; k < ni; ++k) {
            const uint32_t *b = sig.anchored.data() + sig.anchorStart[fi[k]];
            const uint32_t *e = sig.anchored.data() + sig.anchorStart[fi[k] + 1];
            for (const uint32_t *p = later(b, e); p != e; ++p) mayContain(*p);
        }
        for (const uint32_t *p = later(sig.featureless.data(), sig.featureless.data() + sig.featureless.size());
             p != sig.featureless.data() + sig.featureless.size(); ++p)
            mayContain(*p);
        // Rules whose signature holds rule i's.
        if (sig.subsumer[i]) {
            if (ni == 0) {
                for (size_t j = i + 1; j < n; ++j)
                    if (alive[j]) cands.push_back({uint32_t(j), 0, 1});
            } else {
                const uint32_t f = sig.rarest(i);
                const uint32_t *b = sig.posting.data() + sig.postStart[f];
                const uint32_t *e = sig.posting.data() + sig.postStart[f + 1];
                for (const uint32_t *p = later(b, e); p != e; ++p)
                    if (alive[*p] && sig.within(i, *p)) cands.push_back({*p, 0, 1});
            }
        }
        if (cands.empty()) continue;
        std::sort(cands.begin(), cands.end(), [](const CANDIDATE &a, const CANDIDATE &b) { return a.rule < b.rule; });
        size_t m = 0;
        for (size_t k = 0; k < cands.size(); ++k) {
            if (m && cands[m - 1].rule == cands[k].rule) {
                cands[m - 1].subsumesI |= cands[k].subsumesI;
                cands[m - 1].subsumedByI |= cands[k].subsumedByI;
            } else {
                cands[m++] = cands[k];
            }
        }
        cands.resize(m);
        // The same order and verdicts as testing every later rule in turn:
        // the skipped ones fail both tests.
        for (const CANDIDATE &c : cands) {
            if (!alive[c.rule]) continue;
            if (c.subsumesI && subsumes(rules[c.rule], rules[i])) {
                alive[i] = 0;
                break;
            }
            if (c.subsumedByI && subsumes(rules[i], rules[c.rule])) alive[c.rule] = 0;
        }
    }
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!alive[i]) continue;
        if (out != i) rules[out] = std::move(rules[i]);
        ++out;
    }
    rules.erase(rules.begin() + long(out), rules.end());
    return true;
}

bool subsumption(const RULE &rule, std::vector<RULE> &rules, size_t first, size_t last) {
    last = std::min(last, rules.size());
    if (first >= last) return false;
    std::vector<uint64_t> mine, theirs;
    bool ruleSubsumes, otherSubsumes;
    features(rule, mine, ruleSubsumes);
    std::vector<uint8_t> gone(last - first, 0);
    bool answer = false;
    for (size_t k = first; k < last; ++k) {
        features(rules[k], theirs, otherSubsumes);
        if (otherSubsumes && includes(theirs.data(), theirs.size(), mine.data(), mine.size()) &&
            subsumes(rules[k], rule)) {
            answer = true;
            break;
        }
        if (ruleSubsumes && includes(mine.data(), mine.size(), theirs.data(), theirs.size()) &&
            subsumes(rule, rules[k]))
            gone[k - first] = 1;
    }
    size_t out = first;
    for (size_t k = first; k < rules.size(); ++k) {
        if (k < last && gone[k - first]) continue;
        if (out != k) rules[out] = std::move(rules[k]);
        ++out;
    }
    rules.erase(rules.begin() + long(out), rules.end());
    return answer;
}
