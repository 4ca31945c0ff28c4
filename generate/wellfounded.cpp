// Consequences without choice: the deterministic start of every search,
// and -det / -wf.
#include <iostream>

#include "core/options.h"
#include "core/printed_forms.h"
#include "core/program.h"
#include "generate/generate.h"

// Returns false as soon as a stage reports an inconsistency. The stages seed what follows without
// a guess: first unsupported atoms, then nearly decided rules, then short constraints. The closing
// Propagate call carries the consequences further.
bool MODEL_GENERATOR::ComputeWellFounded(GINTERPRET &I) {
    // Until an optimum is recorded, bestCost starts from costBound. A given bound then counts as
    // an optimum, so a later call leaves bestCost alone.
    if (!optimumFound) {
        bestCost = costBound;
        if (costBoundGiven) optimumFound = true;
    }
    const unsigned n = I.size();
    for (unsigned a = 0; a < n; ++a) {
        // Aggregate atoms are left out even with zero support, and an atom that already has a
        // value keeps it.
        if (potentialSupport[a] != 0 || isAggregateAtom(a) || I.values[a] != UNDEFINED) continue;
        const ATOM_RECORD &A = atomRecords[a];
        // Every list but the head's: the rules, the constraints' steps and
        // the weak constraints.
        bool occurs = A.start[OCC_POS] != A.start[OCC_LISTS] || aggregateElement[a];
        // An atom outside every body and aggregate influences nothing else, so its value can be
        // written directly without propagation.
        if (occurs)
            Propagate_Derive_False(a, I);
        else
            setValue(I, a, FALSE, Reason());
    }
    for (unsigned r = 0; r < rules.size(); ++r) {
        const uint32_t h = ruleHandles[r];
        // A rule with two or more open literals cannot derive anything yet and is left to
        // propagation.
        if (rule(h).satisfied == SAT_NONE && rule(h).openLiterals() <= 1 && !Propagate_DeriveFromRule(h, I)) return false;
    }
    // Under -wf neither kind of constraint contributes; under -det both do.
    if (!wellFoundedMode) {
        for (unsigned c = 0; c < constraints.size(); ++c)
            if (!constraintSatisfied(c) && constraintOpen(c) < 2 && !settleShortConstraint(constraints[c], true, I))
                return false;
        // The result is dropped because settleShortConstraint cannot return false when `hard` is
        // false.
        for (unsigned w = 0; w < weakConstraints.size(); ++w)
            if (!wSatisfied[w] && possibleInferenceFromWeakConstraint(w, I.cost))
                settleShortConstraint(weakConstraints[w], false, I);
    }
    return Propagate(I);
}

// Steps 2 and 3 may already have decided the literal the counters still
// show as open: only an undefined atom is derived, and a constraint whose
// literals are all true by now is an inconsistency (a weak one is left to
// its cost when the queue reaches it).
bool MODEL_GENERATOR::settleShortConstraint(const GCONSTRAINT &c, bool hard, GINTERPRET &I) {
    // Remembers the last undefined literal; it is used only when exactly one was found, so it is
    // not null below.
    const GLITERAL *open = nullptr;
    unsigned undefined = 0;
    for (const GLITERAL &l : c) {
        uint8_t v = I.values[l.atom.getIndex()];
        if (v == UNDEFINED) {
            ++undefined;
            open = &l;
        } else if (l.negative ? isTakenValue(v) : v == FALSE) {
            return true;  // a false literal: satisfied
        }
    }
    if (undefined == 0) return !hard;
    if (undefined > 1) return true;
    // The remaining literal must become false to break the body. With `a` true and `b` undefined,
    // the body `a, b` makes `b` false, while `a, not b` makes `b` must-be-true.
    if (open->negative)
        Propagate_Derive_MustBeTrue(open->atom.getIndex(), I);
    else
        Propagate_Derive_False(open->atom.getIndex(), I);
    return true;
}

// ---------------------------------------------------------------------------
// -det and -wf.

namespace {

bool passesFilters(unsigned pred) {
    if (PredFilter.empty() && PredPFilter.empty()) return true;
    const char *name = ATOM::Predicates.getName(pred);
    // A name with a leading '-' is looked up without it, and in PredFilter alone: "-p" passes if
    // PredFilter holds "p", but an entry "p" in PredPFilter admits only "p" itself.
    if (name[0] == '-') return PredFilter.count(name + 1) != 0;
    return PredFilter.count(name) != 0 || PredPFilter.count(name) != 0;
}

void printArgument(std::ostream &out, const TERM &t) {
    if (t.isString())
        out << t;
    else if (t.isInt())
        out << t.getInt();
    else if (t.isNull())
        out << "NullConst";
    else
        out << '_' << t.value;
}

void printObjectAtom(std::ostream &out, const ATOM &a) {
    out << a.getName();
    if (a.getArity() == 0 && !a.isAggregate()) return;
    if (a.isAggregate()) {
        out << '(' << a << ')';
        return;
    }
    // A complementary atom loses its first argument: p(o,1) prints as p(1), and p(o) as plain p
    // without brackets.
    unsigned first = a.occursComplementary() ? 1 : 0;
    if (first && a.getArity() < 2) return;
    out << '(';
    for (unsigned i = first; i < a.getArity(); ++i) {
        if (i > first) out << ',';
        printArgument(out, a.getParam(i));
    }
    out << ')';
}

}  // namespace

// The caller owns both `printedSomething` and `forms`, so separators and the suppression of
// repeats continue across several sets.
void MODEL_GENERATOR::printFilteredAtoms(const ATOMSET &atoms, bool &printedSomething, PRINTED_FORMS &forms) const {
    for (const ATOM &a : atoms) {
        if (a.isHidden() || !passesFilters(a.getIndex()) || !forms.firstTime(a)) continue;
        if (printedSomething) std::cout << ", ";
        if (ObjectsExist)
            printObjectAtom(std::cout, a);
        else
            std::cout << a;
        printedSomething = true;
    }
}

void MODEL_GENERATOR::detcons(bool wellFounded) {
    totalTimer.start();
    firstAnswerTimer.start();
    // Must be set before ComputeWellFounded, which reads it to decide about constraints; it is
    // reset at the end.
    wellFoundedMode = wellFounded;
    GINTERPRET I(GINTERPRET::SIZE, levels);
    I.cost = baseCost;
    level = 0;
    delete assumedTrue;
    assumedTrue = new GATOMSET();
    searchI = &I;
    initialiseLinearDataStructures(I);
    // On failure nothing is printed here, but the cleanup below still runs.
    wellFoundedFailed = !ComputeWellFounded(I);
    if (!wellFoundedFailed) {
        PRINTED_FORMS forms;
        auto printGround = [&](unsigned a, bool &printedSomething) {
            const ATOM &atom = GATOM(a).getAtom();
            if (atom.isHidden() || !passesFilters(atom.getIndex())) return;
            // Indices are distinct; only printed forms without the object can repeat.
            const bool index = OptionPrintSATlike && !atom.isAggregate();
            if (!index && !forms.firstTime(atom)) return;
            if (printedSomething) std::cout << ", ";
            if (index)
                std::cout << a;
            else if (ObjectsExist)
                printObjectAtom(std::cout, atom);
            else
                std::cout << atom;
            printedSomething = true;
        };
        bool printedSomething = false;
        std::cout << (wellFounded ? "True: {" : "{");
        // Facts, certain atoms and ground atoms share one `forms`, so a form printed from an
        // earlier source is not repeated by a later one.
        if (OptionPrintFacts && edb)
            for (size_t p = 0; p < edb->size(); ++p) printFilteredAtoms(edb->getSet(unsigned(p)), printedSomething, forms);
        if (certain)
            for (size_t p = 0; p < certain->positive.size(); ++p)
                printFilteredAtoms(certain->positive.getSet(unsigned(p)), printedSomething, forms);
        for (unsigned a = 0; a < I.size(); ++a)
            if (I.isTrue(a)) printGround(a, printedSomething);
        std::cout << "}\n";
        if (wellFounded) {
            printedSomething = false;
            // The second list starts afresh: a form already printed as true may also belong to an
            // undefined atom.
            forms.clear();
            std::cout << "Undefined: {";
            for (unsigned a = 0; a < I.size(); ++a)
                if (I.isUndefined(a) && !headOccurrences.empty(a)) printGround(a, printedSomething);
            std::cout << "}\n";
        }
    }
    aggregateTrail.unwind();
    done();
    wellFoundedMode = false;
    firstAnswerTimer.stop();
    totalTimer.stop();
}
