// The matching steps of the subsumption test, exposed for the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rules.h"

// Bindings of the variables of the subsuming rule to terms of the other
// rule (whose variables count as constants). Each variable is bound at most
// once. Fixed capacity: a rule with higher variable numbers never subsumes.
class SUBSTITUTION {
public:
    static constexpr unsigned CAPACITY = 64;

    bool isBound(unsigned v) const { return (mask >> v) & 1u; }
    const TERM &get(unsigned v) const { return terms[v]; }
    void bind(unsigned v, const TERM &t) {
        terms[v] = t;
        mask |= uint64_t(1) << v;
    }
    uint64_t boundMask() const { return mask; }

private:
    uint64_t mask = 0;
    TERM terms[CAPACITY];
};

// Whether l1 maps onto l2 under an extension of s; s is not changed.
bool existsMatching(const LITERAL &l1, const LITERAL &l2, const SUBSTITUTION &s);
// Binds the variables of l1 to the arguments of l2 at the same positions.
void updateSubstitution(SUBSTITUTION &s, const LITERAL &l1, const LITERAL &l2);
// The number of ways (0 to 2: symmetric built-ins may swap their first two
// arguments) in which l1 maps onto l2; s is extended by the first one.
unsigned Match(const LITERAL &l1, const LITERAL &l2, SUBSTITUTION &s);
// The sum of Match of l with every literal of the body, each on a copy of s;
// `last` is the position of the last literal that matched (body size if none).
unsigned countCandidates(const LITERAL &l, const CONJUNCTION &body, const SUBSTITUTION &s, size_t &last);
// The least candidate count of an atom of head1 among the atoms of head2
// (0 as soon as one atom has none); `atom` is that atom, `candidate` its
// last matching atom of head2.
unsigned calculateMinCandidates(const DISJUNCTION &head1, const DISJUNCTION &head2, const SUBSTITUTION &s,
                                size_t &atom, size_t &candidate);
// Whether l1 has more distinct variables unbound in s than l2.
bool moreNotYetInstantiatedVars(const LITERAL &l1, const LITERAL &l2, const SUBSTITUTION &s);
