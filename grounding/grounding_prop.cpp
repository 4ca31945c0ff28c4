// The propositional road: the program is ground already, so atoms only have
// to become ground atoms and the literals over facts are settled.
#include <algorithm>
#include <cstdint>
#include <iostream>

#include "core/aggregate.h"
#include "core/program.h"
#include "grounding/ground_program.h"
#include "grounding/grounding.h"

// The ground set of a ground aggregate: its one conjunction literal is an
// element unless the facts decide it. Adds what is left of the literal to
// the body; false when the facts make the literal false.
static bool addAggregate(const ATOM &a, bool negative, GCONJUNCTION &out) {
    ATOM copy(a);
    AGGREGATEATOM &agg = copy.getAggregate();
    AGGREGATEFUNCTION &f = agg.getFunction();
    f.initBounds();
    if (!f.set) f.set = new AGGREGATESET;
    f.set->clear();
    if (!f.conj.empty() && !f.conj[0].atom.isAggregate()) {
        const ATOM &inner = f.conj[0].atom;
        TERM v = f.vars.empty() ? TERM() : f.vars[0];
        if (inner.getType() == PREDICATE_NAMES::PT_EDB) {
            if (EDB.contains(inner)) {
                f.updateBounds(v, true);
                f.updateBounds(v);
            }
        } else if (inner.getType() == PREDICATE_NAMES::PT_IDB) {
            f.set->insert(v, GATOM(inner));
            f.updateBounds(v);
        }
    }
    f.finishBounds();
    if (f.isUndefinedOnEmptySet()) return false;
    if (agg.isSatisfied()) {
        if (negative) return false;
    } else if (agg.isViolated(nullptr)) {
        if (!negative) return false;
    } else {
        agg.moveToHashes();
        out.addUnique(GLITERAL(GATOM(copy), negative));
    }
    addTrueElementCondition(out, agg.getFunction());
    return true;
}

// False when a literal is false by the facts.
static bool transformConjunction(const CONJUNCTION &body, GCONJUNCTION &out) {
    for (const LITERAL &l : body) {
        const ATOM &a = l.atom;
        if (a.isAggregate()) {
            if (!addAggregate(a, l.negative, out)) return false;
            continue;
        }
        if (a.getType() == PREDICATE_NAMES::PT_EDB) {
            if (EDB.contains(a) == l.negative) return false;
            continue;
        }
        out.addUnique(GLITERAL(GATOM(a), l.negative));
    }
    return true;
}

bool GroundPropositionalInput(bool print) {
    // A head atom is a repeat when its mark holds the current rule's number:
    // one look per atom, however wide the head.
    std::vector<uint32_t> mark;
    uint32_t ruleNumber = 0;
    std::vector<GATOM> head;
    for (const RULE &r : IDB) {
        head.clear();
        ++ruleNumber;
        if (r.head)
            for (const ATOM &h : *r.head) {
                GATOM g(h);
                if (g.getIndex() >= mark.size()) mark.resize(std::max<size_t>(g.getIndex() + 1, 2 * mark.size()), 0);
                if (mark[g.getIndex()] == ruleNumber) continue;
                mark[g.getIndex()] = ruleNumber;
                head.push_back(g);
            }
        if (!r.body) {
            GroundIDB.emplace_back(head.data(), unsigned(head.size()), nullptr, 0, false);
            continue;
        }
        GCONJUNCTION body;
        if (!transformConjunction(*r.body, body)) continue;
        if (body.empty())
            GroundIDB.emplace_back(head.data(), unsigned(head.size()), nullptr, 0, false);
        else
            GroundIDB.emplace_back(head, &body);
    }
    for (const CONSTRAINT &c : Constraints) {
        GCONJUNCTION body;
        if (!transformConjunction(c, body)) continue;
        if (!body.empty()) {
            GroundConstraints.emplace_back(std::move(body));
            continue;
        }
        if (print) {
            std::cout << "% A constraint will always be violated, " << std::endl;
            std::cout << "% so this program does not have any answer set." << std::endl;
            std::cout << ":- not a_Constant_Never_Occurring_In_Regular_Programs." << std::endl;
        }
        GroundIDB.clear();
        GroundConstraints.clear();
        return false;
    }
    for (const WEAKCONSTRAINT &w : WConstraints) {
        GCONJUNCTION body;
        bool ok = transformConjunction(w, body);
        if (ok) {
            if (body.empty())
                ViolatedWConstraints.emplace_back(std::move(body), w.weight, w.level);
            else
                GroundWConstraints.emplace_back(std::move(body), w.weight, w.level);
        }
        if (unsigned(w.level.getInt()) > MaxWeakConstraintLevel) MaxWeakConstraintLevel = unsigned(w.level.getInt());
    }
    return true;
}
