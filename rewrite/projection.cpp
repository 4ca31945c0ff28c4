// Projection: a positive literal with variables that occur nowhere else in
// its rule is replaced by an atom of an auxiliary predicate over the other
// variables. Built-ins that only test one literal's arguments move into its
// auxiliary rule. The auxiliary predicate is named by a key that encodes the
// literal's shape, so equal shapes share one predicate and one rule.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/aggregate.h"
#include "rewrite/rewrite.h"

namespace {

typedef PREDICATE_NAMES PN;

// Variables are numbered per rule below this bound.
constexpr unsigned MAX_VARS = 60;

bool isAggregateLiteral(const LITERAL &l) {
    return l.atom.isAggregate() || l.atom.getType() == PN::PT_AGGREGATE;
}

bool isBuiltinLiteral(const LITERAL &l) { return !isAggregateLiteral(l) && l.atom.getType() == PN::PT_BUILTIN; }

class PROJECTOR {
public:
    void project(unsigned index, bool isRule, std::vector<RULE> &rules, std::vector<CONSTRAINT> *constraints);

private:
    // A positive literal that is not a built-in (aggregates included).
    struct Positive {
        unsigned bodyIndex;
        bool replaced;
        uint8_t lastPos[MAX_VARS];  // 1-based position of a variable's last occurrence, 0 if absent
    };

    bool scan(const CONJUNCTION &body, const DISJUNCTION *head);
    bool needAll(const ATOM &a);
    bool builtinQualifies(const ATOM &builtin, const Positive &p) const;
    void appendConstant(const TERM &t);
    void appendNumber(unsigned n) { key += std::to_string(n); }
    // ",[position=constant]" and ",[position=earlier position]".
    void appendFixed(unsigned pos, const TERM &t) {
        key += ",[";
        appendNumber(pos);
        key += '=';
        appendConstant(t);
        key += ']';
    }
    void appendSame(unsigned pos, unsigned earlier) {
        key += ",[";
        appendNumber(pos);
        key += '=';
        appendNumber(earlier);
        key += ']';
    }
    void appendBuiltin(const LITERAL &b, const Positive &p);
    void replaceLocal(const CONJUNCTION &body, Positive &p);
    void replaceTested(const CONJUNCTION &body, Positive &p);
    void finish(const CONJUNCTION &body, const Positive &p);

    std::vector<Positive> positives;
    std::vector<uint8_t> moved;       // per body literal
    std::vector<LITERAL> newAtoms;    // replacing atoms, in the order made
    CONJUNCTION fresh;                // the new body being built
    std::vector<TERM> args;           // arguments of the atom being made
    std::vector<unsigned> auxBuiltins;  // body indexes of the built-ins of the auxiliary rule
    uint32_t need[MAX_VARS];
    uint32_t lastLiteral[MAX_VARS];   // 1-based number of the last positive literal counting the variable
    uint8_t previous[MAX_VARS];
    std::string key;
    std::vector<RULE> *rules = nullptr;
};

// Every variable of the atom is needed; false for a variable out of range
// or an unresolved function term, which leave the rule as it is.
bool PROJECTOR::needAll(const ATOM &a) {
    for (const TERM &t : a) {
        if (t.isFunction()) return false;
        if (!t.isVar()) continue;
        if (t.getVar() >= MAX_VARS) return false;
        need[t.getVar()] = 2;
    }
    return true;
}

bool PROJECTOR::scan(const CONJUNCTION &body, const DISJUNCTION *head) {
    for (unsigned v = 0; v < MAX_VARS; ++v) need[v] = lastLiteral[v] = 0;
    positives.clear();
    moved.assign(body.size(), 0);
    if (head)
        for (const ATOM &a : *head)
            if (!needAll(a)) return false;
    for (unsigned i = 0; i < body.size(); ++i) {
        const LITERAL &l = body[i];
        if (isAggregateLiteral(l)) {
            if (!l.negative) positives.push_back(Positive{i, false, {}});
            if (!l.atom.isAggregate()) continue;
            const AGGREGATEATOM &g = l.atom.getAggregate();
            for (const TERM *t : {&g.lowerGuard, &g.upperGuard}) {
                if (t->isFunction()) return false;
                if (!t->isVar()) continue;
                if (t->getVar() >= MAX_VARS) return false;
                need[t->getVar()] = 2;
            }
            if (!g.function) return false;
            for (const TERM &t : g.function->vars)
                if (t.isVar()) {
                    if (t.getVar() >= MAX_VARS) return false;
                    need[t.getVar()] = 2;
                }
            if (!g.function->conj.empty() && !needAll(g.function->conj[0].atom)) return false;
            continue;
        }
        if (l.negative || isBuiltinLiteral(l)) {
            if (!needAll(l.atom)) return false;
            continue;
        }
        positives.push_back(Positive{i, false, {}});
        Positive &p = positives.back();
        const uint32_t k = uint32_t(positives.size());
        for (uint8_t &c : p.lastPos) c = 0;
        const TERM *a = l.atom.args();
        for (unsigned pos = 0; pos < l.atom.getArity(); ++pos) {
            const TERM &t = a[pos];
            if (t.isFunction()) return false;
            if (!t.isVar()) continue;
            const unsigned v = t.getVar();
            if (v >= MAX_VARS || pos + 1 > 255) return false;
            p.lastPos[v] = uint8_t(pos + 1);
            if (lastLiteral[v] != k) {
                ++need[v];
                lastLiteral[v] = k;
            }
        }
    }
    return true;
}

void PROJECTOR::appendConstant(const TERM &t) {
    if (t.isInt()) {
        key += "int[";
        key += std::to_string(t.getInt());
        key += ']';
    } else if (t.isString()) {
        key += t.getName();
    } else {
        key += "NullConst";
    }
}

// Every argument is a constant or a variable of the literal.
bool PROJECTOR::builtinQualifies(const ATOM &b, const Positive &p) const {
    for (const TERM &t : b) {
        if (!t.isVar()) continue;
        if (t.getVar() >= MAX_VARS || !p.lastPos[t.getVar()]) return false;
    }
    return true;
}

void PROJECTOR::appendBuiltin(const LITERAL &b, const Positive &p) {
    if (b.negative) key += '_';
    key += b.atom.getName();
    const TERM *a = b.atom.args();
    for (unsigned pos = 0; pos < b.atom.getArity(); ++pos) {
        if (a[pos].isVar()) {
            key += ',';
            appendNumber(p.lastPos[a[pos].getVar()]);
        } else {
            appendFixed(pos + 1, a[pos]);
        }
    }
}

// The literal loses its local variables.
void PROJECTOR::replaceLocal(const CONJUNCTION &body, Positive &p) {
    p.replaced = true;
    const LITERAL &l = body[p.bodyIndex];
    key = "\"_";
    key += l.atom.getName();
    args.clear();
    const TERM *a = l.atom.args();
    const unsigned n = l.atom.getArity();
    for (unsigned pos = 0; pos < n; ++pos)
        if (a[pos].isVar()) previous[a[pos].getVar()] = 0;
    for (unsigned pos = 0; pos < n; ++pos) {
        const TERM &t = a[pos];
        if (!t.isVar()) {
            appendFixed(pos + 1, t);
            continue;
        }
        const unsigned v = t.getVar();
        if (need[v] == 1) {
            key += ',';
            appendNumber(pos + 1);
            if (previous[v]) {
                key += '=';
                appendNumber(previous[v]);
            }
        } else {
            if (previous[v]) {
                appendSame(pos + 1, previous[v]);
            }
            args.push_back(t);
        }
        previous[v] = uint8_t(pos + 1);
    }
    auxBuiltins.clear();
    for (unsigned i = 0; i < body.size(); ++i) {
        const LITERAL &b = body[i];
        if (!isBuiltinLiteral(b) || !builtinQualifies(b.atom, p)) continue;
        appendBuiltin(b, p);
        auxBuiltins.push_back(i);
        moved[i] = 1;
    }
    finish(body, p);
}

// The literal keeps its arguments; the built-ins that test only them move.
void PROJECTOR::replaceTested(const CONJUNCTION &body, Positive &p) {
    const LITERAL &l = body[p.bodyIndex];
    auxBuiltins.clear();
    for (unsigned i = 0; i < body.size(); ++i) {
        const LITERAL &b = body[i];
        if (!isBuiltinLiteral(b) || !builtinQualifies(b.atom, p)) continue;
        if (auxBuiltins.empty()) {
            key = "\"_";
            key += l.atom.getName();
        }
        const TERM *a = l.atom.args();
        const unsigned n = l.atom.getArity();
        for (unsigned pos = 0; pos < n; ++pos)
            if (a[pos].isVar()) previous[a[pos].getVar()] = 0;
        for (unsigned pos = 0; pos < n; ++pos) {
            const TERM &t = a[pos];
            if (!t.isVar()) {
                appendFixed(pos + 1, t);
                continue;
            }
            const unsigned v = t.getVar();
            if (previous[v]) {
                appendSame(pos + 1, previous[v]);
            }
            previous[v] = uint8_t(pos + 1);
        }
        appendBuiltin(b, p);
        auxBuiltins.push_back(i);
        moved[i] = 1;
    }
    if (auxBuiltins.empty()) return;
    p.replaced = true;
    args.assign(l.atom.args(), l.atom.args() + l.atom.getArity());
    finish(body, p);
}

// Closes the key; the first literal of a key defines its auxiliary rule.
void PROJECTOR::finish(const CONJUNCTION &body, const Positive &p) {
    key += '"';
    const unsigned predicates = ATOM::Predicates.size();
    ATOM made(std::string_view(key), args.data(), unsigned(args.size()), PN::PT_IDB);
    if (ATOM::Predicates.size() != predicates) {
        DISJUNCTION head;
        head.add(made);
        CONJUNCTION auxBody;
        auxBody.reserve(auxBuiltins.size() + 1);
        for (unsigned i : auxBuiltins) auxBody.add(body[i]);
        auxBody.add(body[p.bodyIndex]);
        RULE aux;
        aux.head = new DISJUNCTION(std::move(head));
        aux.body = new CONJUNCTION(std::move(auxBody));
        rules->push_back(std::move(aux));
    }
    newAtoms.emplace_back(std::move(made), false);
}

void PROJECTOR::project(unsigned index, bool isRule, std::vector<RULE> &ruleVector,
                        std::vector<CONSTRAINT> *constraints) {
    rules = &ruleVector;
    // The body lives on its own: appending rules never moves it.
    CONJUNCTION *body;
    const DISJUNCTION *head = nullptr;
    if (isRule) {
        body = ruleVector[index].body;
        head = ruleVector[index].head;
    } else {
        body = &(*constraints)[index];
    }
    if (!body) return;
    unsigned count = 0;
    for (const LITERAL &l : *body)
        if (!l.negative && !isBuiltinLiteral(l)) ++count;
    if (count < 2) return;
    if (!scan(*body, head)) return;

    newAtoms.clear();
    for (unsigned v = 0; v < MAX_VARS; ++v) {
        if (need[v] != 1) continue;
        Positive &p = positives[lastLiteral[v] - 1];
        if (!p.replaced) replaceLocal(*body, p);
    }
    for (Positive &p : positives) {
        const LITERAL &l = (*body)[p.bodyIndex];
        if (p.replaced || isAggregateLiteral(l) || l.atom.getArity() == 0) continue;
        replaceTested(*body, p);
    }
    if (newAtoms.empty()) return;

    fresh.clear();
    fresh.reserve(newAtoms.size() + body->size());
    for (LITERAL &l : newAtoms) fresh.add(std::move(l));
    newAtoms.clear();
    size_t next = 0;  // the next positive literal of the old body
    for (unsigned i = 0; i < body->size(); ++i) {
        if (moved[i]) continue;
        if (next < positives.size() && positives[next].bodyIndex == i) {
            if (!positives[next++].replaced) fresh.add(std::move((*body)[i]));
            continue;
        }
        fresh.add(std::move((*body)[i]));
    }
    // The old body's storage is kept for the next rule.
    std::swap(*body, fresh);
    fresh.clear();
    if (!isRule) (*constraints)[index].setSystemAdded(false);
}

PROJECTOR &projector() {
    static PROJECTOR &p = *new PROJECTOR;
    return p;
}

}  // namespace

void Project(unsigned index, bool isRule, std::vector<RULE> &rules, std::vector<CONSTRAINT> *constraints) {
    projector().project(index, isRule, rules, constraints);
}

void ProjectionRewriting(std::vector<RULE> &rules) {
    const size_t n = rules.size();
    for (size_t i = 0; i < n; ++i) Project(unsigned(i), true, rules, nullptr);
}

void ProjectionRewriting(std::vector<CONSTRAINT> &constraints, std::vector<RULE> &rules) {
    const size_t n = constraints.size();
    for (size_t i = 0; i < n; ++i) Project(unsigned(i), false, rules, &constraints);
}
