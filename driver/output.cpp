/*
 * Turns answer sets, the program and the ground program into text. printModel gathers a whole
 * answer set in one string and hands it to std::cout in a single write. The ground program goes
 * through GroundText, which collects up to 64 KiB and passes it on when room runs out, between
 * rules and when it is destroyed. The other printers write straight to the caller's stream. The
 * answer-set buffer, its record of printed forms and the one-time export flag are kept between
 * calls.
 */
#include "driver/output.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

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
    // No put area is ever set, so single characters arrive here one by one. An end-of-file
    // argument appends nothing, and not_eof turns it into a value the stream does not take for
    // failure.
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
    // PredFilter is asked without the leading minus, so an entry p admits both p and -p.
    // PredPFilter admits only the plain name: with p in it alone, -p is refused at the next test.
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
    // For an atom that occurs complementary the first parameter is left out: with arity 3,
    // parameters 1 and 2 are printed, and with arity 1 the name stands without parentheses.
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

// The comma goes before an atom, so the result tells the next source within the same braces
// whether one is needed. An empty source passes printedBefore through unchanged.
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

// Either pointer may be null; its part is then left out, and with nothing to show the result is
// {}. No newline is written after the brace.
void printModel(const INTERPRET *interpretation, const GINTERPRET *model) {
    static TextBuffer buffer;
    static std::ostream out(&buffer);
    static PRINTED_FORMS forms;
    // Both outlive the call: without clearing, the next answer set would start with the text of
    // the last one and skip the atoms that one had shown.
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

namespace {
// The ground program's text, put together in a buffer and written in large
// pieces: a stream call for every name and comma would cost more than
// grounding the rules did. Constants, numbers and plain atoms are spelled
// here; anything else goes through its stream operator.
class GroundText {
public:
    explicit GroundText(std::ostream &out) : out(out), buffer(new char[CHUNK]), end(buffer.get() + CHUNK) {
        at = buffer.get();
    }
    GroundText(const GroundText &) = delete;
    GroundText &operator=(const GroundText &) = delete;
    // The functions below leave their last line unended, and this gets it to the stream, which
    // must therefore outlive the object.
    ~GroundText() { flush(); }

    void put(char c) {
        room(1);
        *at++ = c;
    }
    void put(const char *s, size_t n) {
        // A piece above 32768 bytes skips the buffer; what is already waiting goes out first to
        // keep the order. Anything smaller fits once room() has made space.
        if (n > CHUNK / 2) {
            flush();
            out.write(s, std::streamsize(n));
            return;
        }
        room(n);
        std::memcpy(at, s, n);
        at += n;
    }
    void put(const char *s) { put(s, std::strlen(s)); }
    void put(const std::string &s) { put(s.data(), s.size()); }
    // A complete line goes on to standard output's buffer at once, so that
    // an interrupted run keeps it.
    void endLine() {
        put('\n');
        flush();
    }
    void number(int32_t v) {
        // Twelve bytes hold any 32-bit value, the longest being -2147483648 with 11 characters, so
        // the error result of to_chars is not looked at.
        room(12);
        at = std::to_chars(at, end, v).ptr;
    }
    void number(unsigned v) {
        room(12);
        at = std::to_chars(at, end, v).ptr;
    }
    void term(const TERM &t) {
        switch (t.type) {
        case TERM_STRING: put(TERM::Strings.getItem(t.value).str()); break;
        case TERM_INTEGER: number(static_cast<int32_t>(t.value)); break;
        default: viaStream(t); break;
        }
    }
    void atom(const ATOM &a) {
        if (a.isAggregate()) {
            viaStream(a);
            return;
        }
        predicateName(a.getIndex());
        unsigned n = a.getArity();
        if (!n) return;
        put('(');
        const TERM *t = a.args();
        for (unsigned i = 0; i < n; ++i) {
            if (i) put(',');
            term(t[i]);
        }
        put(')');
    }
    // Ground atoms print as their index under -satlike, aggregates always in full.
    void groundAtom(const GATOM &a) {
        if (OptionPrintSATlike && !a.isAggregate())
            number(a.getIndex());
        else
            atom(a.getAtom());
    }
    void body(const GLITERAL *b, const GLITERAL *e) {
        for (const GLITERAL *l = b; l != e; ++l) {
            if (l != b) put(", ", 2);
            if (l->negative) put("not ", 4);
            groundAtom(l->atom);
        }
    }
    template <class T>
    void viaStream(const T &x) {
        // Empties the stream for reuse. The view taken below lasts only until slow changes again,
        // and put has copied or written it by then.
        slow.str(std::string());
        slow << x;
        const std::string_view text = slow.view();  // no copy of the text
        put(text.data(), text.size());
    }
    void flush() {
        if (at != buffer.get()) out.write(buffer.get(), std::streamsize(at - buffer.get()));
        at = buffer.get();
    }

private:
    static constexpr size_t CHUNK = size_t(1) << 16;
    // Makes space only by writing everything out, so n must not exceed CHUNK. Callers ask for 1,
    // 12 or at most half of it.
    void room(size_t n) {
        if (size_t(end - at) < n) flush();
    }
    // Names are measured once per predicate.
    void predicateName(unsigned p) {
        // The cache grows to cover all predicates at once. A view with a null pointer marks a name
        // not yet measured; the stored pointers must stay valid as long as this object lives.
        if (p >= names.size()) names.resize(ATOM::Predicates.size(), std::string_view());
        if (names[p].data() == nullptr) names[p] = ATOM::Predicates.getName(p);
        put(names[p].data(), names[p].size());
    }
    std::ostream &out;
    std::unique_ptr<char[]> buffer;
    char *const end;
    char *at;
    std::vector<std::string_view> names;
    std::ostringstream slow;
};

struct FactText {
    GroundText &text;
    void operator()(const ATOM &a) const {
        text.atom(a);
        text.put(".\n", 2);
    }
};

void groundRules(GroundText &text) {
    for (size_t i = 0; i < GroundIDB.size(); ++i) {
        // The newline separates rules instead of ending them: with two rules, the first is
        // followed by a newline and the second stops at its full stop.
        if (i) text.endLine();
        const GRULE &r = GroundIDB[i];
        for (unsigned k = 0; k < r.headSize(); ++k) {
            if (k) text.put(" v ");
            text.groundAtom(r.getHeadAtom(k));
        }
        if (r.hasBody()) {
            text.put(" :- ");
            text.body(r.body_begin(), r.body_end());
        }
        text.put('.');
    }
}

void groundConstraints(GroundText &text) {
    for (size_t i = 0; i < GroundConstraints.size(); ++i) {
        if (i) text.endLine();
        const GCONSTRAINT &c = GroundConstraints[i];
        text.put(":- ");
        text.body(c.begin(), c.end());
        text.put('.');
    }
}

struct WeightLevel {
    const TERM &weight, &level;
};
std::ostream &operator<<(std::ostream &out, const WeightLevel &w) { return printWeightLevel(out, w.weight, w.level); }

void groundWeakConstraints(GroundText &text) {
    for (size_t i = 0; i < GroundWConstraints.size(); ++i) {
        if (i) text.endLine();
        const GWEAKCONSTRAINT &c = GroundWConstraints[i];
        text.put(":~ ");
        text.body(c.begin(), c.end());
        text.put(". ");
        text.viaStream(WeightLevel{c.weight, c.level});
    }
}
}  // namespace

void printGroundRules(std::ostream &out) {
    GroundText text(out);
    groundRules(text);
}

void printGroundConstraints(std::ostream &out) {
    GroundText text(out);
    groundConstraints(text);
}

void printGroundWeakConstraints(std::ostream &out) {
    GroundText text(out);
    groundWeakConstraints(text);
}

void printInterpretation(std::ostream &out) {
    out << "< {";
    I.positive.foreach(AtomPrinter{out});
    out << "} , {";
    I.undefined.foreach(AtomPrinter{out});
    out << "} >\n";
}

void printInstantiation(std::ostream &out) {
    // One buffer serves all sections: a direct write to out in between would overtake text still
    // waiting in it.
    GroundText text(out);
    if (OptionPrintFacts) {
        text.put("% EDB facts:\n");
        EDB.foreach(FactText{text});
    }
    if (!I.positive.empty()) {
        text.put("% Facts derived to be true in every answer set:\n");
        I.positive.foreach(FactText{text});
    }
    if (!GroundIDB.empty() || !GroundConstraints.empty() || !GroundWConstraints.empty())
        text.put("% Residual ground instantiation of the program:\n");
    groundRules(text);
    // Ends the last rule, or gives a blank line when there is none; the same holds for the two
    // groups below.
    text.put('\n');
    groundConstraints(text);
    text.put('\n');
    groundWeakConstraints(text);
    text.put('\n');
    // The key to the numbers groundAtom wrote: index 7 in a rule is looked up in the line that
    // begins with 7. atom() is used here since groundAtom would print the number again.
    if (OptionPrintSATlike)
        for (unsigned i = 0; i < GATOM::size(); ++i) {
            text.number(i);
            text.put('\t');
            text.atom(GATOM(i).getAtom());
            text.put('\n');
        }
}
