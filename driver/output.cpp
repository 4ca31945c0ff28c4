#include "driver/output.h"

#include <iostream>
#include <streambuf>
#include <string>

#include "core/ginterpret.h"
#include "core/options.h"
#include "core/printed_forms.h"
#include "core/program.h"
#include "driver/odbc.h"
#include "grounding/ground_program.h"

static bool doExport = true;

namespace {
// Text put together in memory and written to the standard stream at once:
// the stream costs a call into the C library for every piece written.
class TextBuffer : public std::streambuf {
public:
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override {
        text.append(s, size_t(n));
        return n;
    }
};
}  // namespace

// Whether an atom of this predicate belongs in a printed answer set.
static bool selected(unsigned pred) {
    if (ATOM::Predicates.isHidden(pred)) return false;
    if (PredFilter.empty() && PredPFilter.empty()) return true;
    const char *name = ATOM::Predicates.getName(pred);
    if (!PredFilter.empty() && PredFilter.count(name[0] == '-' ? name + 1 : name)) return true;
    if (name[0] == '-') return false;
    return PredPFilter.count(name) != 0;
}

static void printModelAtom(std::ostream &out, const ATOM &a) {
    if (!ObjectsExist || a.getArity() == 0) {
        out << a;
        return;
    }
    out << a.getName();
    unsigned first = a.occursComplementary() ? 1 : 0;
    if (a.getArity() > first) {
        out << '(';
        for (unsigned i = first; i < a.getArity(); ++i) {
            if (i > first) out << ',';
            out << a.getParam(i);
        }
        out << ')';
    }
}

static bool printAtomSet(std::ostream &out, const VATOMSET &atoms, bool printedBefore, PRINTED_FORMS &forms) {
    for (unsigned p = 0; p < atoms.size(); ++p) {
        const ATOMSET &s = atoms.getSet(p);
        if (s.empty() || !selected(p)) continue;
        for (const ATOM &a : s) {
            if (!forms.firstTime(a)) continue;
            if (printedBefore) out << ", ";
            printModelAtom(out, a);
            printedBefore = true;
        }
    }
    return printedBefore;
}

void printModel(const INTERPRET *interpretation, const GINTERPRET *model) {
    static TextBuffer buffer;
    static std::ostream out(&buffer);
    static PRINTED_FORMS forms;
    buffer.text.clear();
    forms.clear();
    out << '{';
    bool printed = false;
    if (OptionPrintFacts) printed = printAtomSet(out, EDB, false, forms);
    if (interpretation) printed = printAtomSet(out, interpretation->positive, printed, forms);
    if (model) {
        for (unsigned i = 0; i < model->size(); ++i) {
            if (!model->isTrue(i)) continue;
            const ATOM &a = GATOM(i).getAtom();
            if (!selected(a.getIndex()) || !forms.firstTime(a)) continue;
            if (printed) out << ", ";
            printModelAtom(out, a);
            printed = true;
        }
    }
    out << '}';
    std::cout.write(buffer.text.data(), std::streamsize(buffer.text.size()));
    if (doExport) {
        odbcExport(interpretation, model);
        doExport = false;
    }
}

void printConjunction(std::ostream &out, const CONJUNCTION &c) { out << c; }

void printEDB(std::ostream &out) {
    out << '{';
    EDB.foreach(AtomPrinter{out});
    out << "}\n";
}

void printIDB(std::ostream &out) {
    for (const RULE &r : IDB) out << r << '\n';
    if (IDB.empty()) out << '\n';
}

void printConstraints(std::ostream &out) {
    for (const CONSTRAINT &c : Constraints) out << c << '\n';
    if (Constraints.empty()) out << '\n';
}

void printWConstraints(std::ostream &out) {
    for (const WEAKCONSTRAINT &c : WConstraints) out << c << '\n';
    if (WConstraints.empty()) out << '\n';
}

// Ground atoms print as their index under -satlike, aggregates always in full.
static void printGroundAtom(std::ostream &out, const GATOM &a) {
    if (OptionPrintSATlike && !a.isAggregate())
        out << a.getIndex();
    else
        out << a;
}

static void printGroundBody(std::ostream &out, const GLITERAL *b, const GLITERAL *e) {
    for (const GLITERAL *l = b; l != e; ++l) {
        if (l != b) out << ", ";
        if (l->negative) out << "not ";
        printGroundAtom(out, l->atom);
    }
}

void printGroundRules(std::ostream &out) {
    for (size_t i = 0; i < GroundIDB.size(); ++i) {
        if (i) out << '\n';
        const GRULE &r = GroundIDB[i];
        for (unsigned k = 0; k < r.headSize(); ++k) {
            if (k) out << " v ";
            printGroundAtom(out, r.getHeadAtom(k));
        }
        if (r.hasBody()) {
            out << " :- ";
            printGroundBody(out, r.body_begin(), r.body_end());
        }
        out << '.';
    }
}

void printGroundConstraints(std::ostream &out) {
    for (size_t i = 0; i < GroundConstraints.size(); ++i) {
        if (i) out << '\n';
        const GCONSTRAINT &c = GroundConstraints[i];
        out << ":- ";
        printGroundBody(out, c.begin(), c.end());
        out << '.';
    }
}

void printGroundWeakConstraints(std::ostream &out) {
    for (size_t i = 0; i < GroundWConstraints.size(); ++i) {
        if (i) out << '\n';
        const GWEAKCONSTRAINT &c = GroundWConstraints[i];
        out << ":~ ";
        printGroundBody(out, c.begin(), c.end());
        out << ". ";
        printWeightLevel(out, c.weight, c.level);
    }
}

void printInterpretation(std::ostream &out) {
    out << "< {";
    I.positive.foreach(AtomPrinter{out});
    out << "} , {";
    I.undefined.foreach(AtomPrinter{out});
    out << "} >\n";
}

void printInstantiation(std::ostream &out) {
    if (OptionPrintFacts) {
        out << "% EDB facts:\n";
        EDB.foreach(InterpretAtomAsRulePrinter{out});
    }
    if (!I.positive.empty()) {
        out << "% Facts derived to be true in every answer set:\n";
        I.positive.foreach(InterpretAtomAsRulePrinter{out});
    }
    if (!GroundIDB.empty() || !GroundConstraints.empty() || !GroundWConstraints.empty())
        out << "% Residual ground instantiation of the program:\n";
    printGroundRules(out);
    out << '\n';
    printGroundConstraints(out);
    out << '\n';
    printGroundWeakConstraints(out);
    out << '\n';
    if (OptionPrintSATlike)
        for (unsigned i = 0; i < GATOM::size(); ++i) out << i << '\t' << GATOM(i) << '\n';
}
