#include "rewrite/rewrite.h"

#include <cstdio>
#include <utility>

#include "core/exit.h"
#include "core/options.h"

namespace {

typedef PREDICATE_NAMES PN;

bool isAggregateLiteral(const LITERAL &l) {
    return l.atom.isAggregate() || l.atom.getType() == PN::PT_AGGREGATE;
}

struct Flags {
    bool &builtins;
    bool &aggregates;
    void note(const LITERAL &l) {
        if (isAggregateLiteral(l))
            aggregates = true;
        else if (l.atom.getType() == PN::PT_BUILTIN)
            builtins = true;
    }
};

// Removes the negative literals of undefined predicates and raises the flags
// of the negative part. Negated built-ins count as built-ins too: the
// propositional grounder cannot evaluate them, so it must not be chosen.
void negativePart(CONJUNCTION &body, bool basic, Flags &flags) {
    for (size_t i = body.firstNegative(); i < body.size();) {
        const LITERAL &l = body[i];
        if (basic && !isAggregateLiteral(l) && l.atom.getType() == PN::PT_UNDEF) {
            body.remove(i);
            continue;
        }
        flags.note(l);
        ++i;
    }
}

// False when a positive literal of an undefined predicate condemns the body.
bool positivePart(const CONJUNCTION &body, bool deleteRules, Flags &flags) {
    for (size_t i = 0; i < body.firstNegative(); ++i) {
        const LITERAL &l = body[i];
        if (deleteRules && !isAggregateLiteral(l) && l.atom.getType() == PN::PT_UNDEF) return false;
        flags.note(l);
    }
    return true;
}

// False when the rule leaves the rule vector (deleted, or become a constraint).
bool rewriteRule(RULE &r, std::vector<CONSTRAINT> &constraints, bool basic, bool deleteRules, bool keepHeads,
                 Flags &flags) {
    if (!r.body) return true;
    CONJUNCTION &body = *r.body;
    if (!positivePart(body, deleteRules, flags)) return false;
    negativePart(body, basic, flags);
    if (!basic) return true;
    if (body.empty()) {
        r.setBody(nullptr);
        return true;
    }
    if (keepHeads || !r.head || !body.hasNegative()) return true;
    DISJUNCTION &head = *r.head;
    size_t kept = 0;
    for (size_t h = 0; h < head.size(); ++h) {
        bool refuted = false;
        for (size_t i = body.firstNegative(); i < body.size() && !refuted; ++i)
            refuted = !body[i].atom.isAggregate() && sameAtom(body[i].atom, head[h]);
        if (refuted) continue;
        if (kept != h) head[kept] = std::move(head[h]);
        ++kept;
    }
    if (kept == head.size()) return true;
    head.atoms.resize(kept);
    if (kept) return true;
    constraints.emplace_back(std::move(body));
    return false;
}

}  // namespace

void BasicRewriting(std::vector<RULE> &rules, std::vector<CONSTRAINT> &constraints,
                    std::vector<WEAKCONSTRAINT> &weakConstraints, bool &builtinsUsed, bool &aggregatesUsed,
                    bool keepHeads) {
    builtinsUsed = aggregatesUsed = false;
    Flags flags{builtinsUsed, aggregatesUsed};
    const bool basic = OptionBasicRewrite;
    const bool deleteRules = basic && OptionRewriteDeleteRules;

    // Stable compaction: kept rules move forward, nothing is erased singly.
    size_t out = 0;
    for (size_t in = 0; in < rules.size(); ++in) {
        if (!rewriteRule(rules[in], constraints, basic, deleteRules, keepHeads, flags)) continue;
        if (out != in) rules[out] = std::move(rules[in]);
        ++out;
    }
    rules.erase(rules.begin() + long(out), rules.end());

    out = 0;
    for (size_t in = 0; in < constraints.size(); ++in) {
        CONSTRAINT &c = constraints[in];
        if (!positivePart(c, deleteRules, flags)) continue;
        negativePart(c, basic, flags);
        // Nothing can falsify an empty body: there is no answer set.
        if (basic && c.empty()) SafeExit(0);
        if (out != in) constraints[out] = std::move(c);
        ++out;
    }
    constraints.erase(constraints.begin() + long(out), constraints.end());

    for (const WEAKCONSTRAINT &w : weakConstraints)
        for (const LITERAL &l : w) flags.note(l);
}

void RenameHiddenPredicates() {
    PREDICATE_NAMES &P = ATOM::Predicates;
    const unsigned n = P.size();
    unsigned k = 0;
    char name[32];
    for (unsigned i = 0; i < n; ++i) {
        if (!P.isHidden(i) || P.getType(i) == PN::PT_AGGREGATE) continue;
        if (std::string_view(P.getName(i)) == "#query") continue;
        do std::snprintf(name, sizeof name, "pred%u", k++);
        while (P.find(name).second);
        P.alias(i, name);
    }
}
