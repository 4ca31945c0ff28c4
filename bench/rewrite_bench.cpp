// Rewriting benchmark: basic rewriting, projection, renaming and subsumption
// checking of a generated program of 100,000 rules. With "--print" it writes
// the same program as rule text instead, to time grounding it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/program.h"
#include "grounding/builtin.h"
#include "rewrite/rewrite.h"

namespace {

// Generates a repeatable rule program in the global IDB and either prints it as text or times the
// rewriting passes over it. One Rng drives everything: Program first registers its predicates and
// keeps their indices, then draws rules from those lists, and for printing goes on to draw the
// facts from the same stream. In the timed path each pass works on the IDB the previous one left,
// so a later figure depends on the passes before it.
typedef PREDICATE_NAMES PT;

long peakKiB() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// A tiny deterministic generator: the program is the same on every run.
struct Rng {
    // The state must not be zero: shifts and exclusive-ors would keep it at zero for ever.
    uint64_t s = 88172645463325252ULL;
    unsigned operator()(unsigned n) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // n must not be zero. The result lies in 0 to n-1, so rng(4) == 0 holds about once in four
        // draws.
        return unsigned(s % n);
    }
};

const unsigned EDB_PREDICATES = 200, IDB_PREDICATES = 2000, FACTS_PER_PREDICATE = 20, DOMAIN = 50;

std::string name(const char *prefix, unsigned i) { return prefix + std::to_string(i); }

// Holds predicate indices only; the rules themselves go to the global IDB. Call predicates before
// rules, which picks from these lists, and rules before print.
struct Program {
    std::vector<unsigned> edb, idb, undefinedPreds;
    unsigned less = 0;

    void predicates() {
        std::vector<TERM> two(2);
        for (unsigned i = 0; i < EDB_PREDICATES; ++i) edb.push_back(ATOM(name("e", i).c_str(), &two, PT::PT_EDB).getIndex());
        for (unsigned i = 0; i < IDB_PREDICATES; ++i) idb.push_back(ATOM(name("h", i).c_str(), &two, PT::PT_IDB).getIndex());
        for (unsigned i = 0; i < 100; ++i) undefinedPreds.push_back(ATOM(name("u", i).c_str(), &two, PT::PT_UNDEF).getIndex());
        ATOM l("<", &two, PT::PT_BUILTIN);
        // The comparison is registered as a builtin before any rule uses it; its index is kept so
        // that rules can emit it and print can recognise it.
        BUILTIN_TYPE::registerAtom(l);
        less = l.getIndex();
    }

    // Rules over variables X0..X3: a chain of EDB and IDB literals with one
    // local variable, sometimes a comparison, a negated IDB literal, a
    // literal of an undefined predicate, or a specialised copy of an earlier
    // rule for subsumption to find.
    void rules(unsigned n, Rng &rng) {
        IDB.reserve(n);
        const TERM X[4] = {TERM::variable(0), TERM::variable(1), TERM::variable(2), TERM::variable(3)};
        // Each turn appends exactly one rule, fresh or copied, so the loop ends with n rules if
        // IDB started empty.
        while (IDB.size() < n) {
            // The copy comes from the last ten rules, and the size test keeps the index in range:
            // with 11 rules and a draw of 9 it is 1.
            if (IDB.size() > 10 && rng(10) == 0) {
                RULE copy = IDB[IDB.size() - 1 - rng(10)];
                // Ground the first head variable: the copy is subsumed.
                TERM c(int(rng(DOMAIN)), 0);
                // Head and body get the same constant, so the result is an instance of its source:
                // h5(X0,X1) :- e3(X0,X1) becomes h5(7,X1) :- e3(7,X1). If the source was itself
                // such a copy, no X0 is left and the new rule is an exact duplicate.
                for (ATOM &a : *copy.head)
                    for (unsigned k = 0; k < a.getArity(); ++k)
                        if (a.getParam(k) == X[0]) a.getParam(k) = c;
                for (LITERAL &l : *copy.body)
                    for (unsigned k = 0; k < l.atom.getArity(); ++k)
                        if (l.atom.getParam(k) == X[0]) l.atom.getParam(k) = c;
                IDB.push_back(std::move(copy));
                continue;
            }
            RULE r;
            r.head = new DISJUNCTION;
            r.body = new CONJUNCTION;
            TERM hx[2] = {X[0], X[1]};
            r.head->add(ATOM(idb[rng(IDB_PREDICATES)], hx, 2));
            TERM a1[2] = {X[0], X[1]}, a2[2] = {X[1], X[2]}, a3[2] = {X[2], X[3]};
            // This positive literal binds X0 and X1, the only variables used by the head, the
            // comparison and the negated literals, so those need no other binding.
            r.body->add(LITERAL(ATOM(edb[rng(EDB_PREDICATES)], a1, 2), false));
            // Two draws in three take an EDB predicate; the rest take an IDB one, which lets rules
            // depend on each other and form recursion.
            r.body->add(LITERAL(ATOM(rng(3) ? edb[rng(EDB_PREDICATES)] : idb[rng(IDB_PREDICATES)], a2, 2), false));
            // Without this literal X2 occurs once in the rule; with it X2 becomes a join and X3
            // occurs once.
            if (rng(2)) r.body->add(LITERAL(ATOM(edb[rng(EDB_PREDICATES)], a3, 2), false));
            if (rng(3) == 0) r.body->add(LITERAL(ATOM(less, a1, 2), false));
            if (rng(4) == 0) r.body->add(LITERAL(ATOM(idb[rng(IDB_PREDICATES)], a1, 2), true));
            // A single draw serves both tests, so a rule gets at most one undefined literal:
            // positive for 0, negated for 1, each about once in 40 rules.
            const unsigned u = rng(40);
            if (u == 0) r.body->add(LITERAL(ATOM(undefinedPreds[rng(100)], a1, 2), false));
            if (u == 1) r.body->add(LITERAL(ATOM(undefinedPreds[rng(100)], a1, 2), true));
            IDB.push_back(std::move(r));
        }
    }

    void print(Rng &rng) {
        // Gives 200 * 20 = 4,000 fact lines with values from 0 to 49. Pairs are drawn
        // independently, so a fact may appear twice.
        for (unsigned e : edb)
            for (unsigned f = 0; f < FACTS_PER_PREDICATE; ++f)
                std::cout << ATOM::Predicates.getName(e) << '(' << rng(DOMAIN) << ',' << rng(DOMAIN) << ").\n";
        // Variables print as _n: give them names the parser takes.
        for (const RULE &r : IDB) {
            std::string text;
            for (size_t i = 0; i < r.head->size(); ++i) text += (i ? " v " : "") + atomText((*r.head)[i]);
            text += " :- ";
            for (size_t i = 0; i < r.body->size(); ++i) {
                const LITERAL &l = (*r.body)[i];
                if (i) text += ", ";
                if (l.negative) text += "not ";
                // The comparison is written infix, as X0 < X1, and not in the prefix form of
                // ordinary atoms.
                if (l.atom.getIndex() == less)
                    text += termText(l.atom.getParam(0)) + " < " + termText(l.atom.getParam(1));
                else
                    text += atomText(l.atom);
            }
            std::cout << text << ".\n";
        }
    }
    // Handles variables and integers, the only terms the generator creates: variable 2 becomes X2,
    // the integer 7 stays 7.
    static std::string termText(const TERM &t) {
        return t.isVar() ? "X" + std::to_string(t.getVar()) : std::to_string(t.getInt());
    }
    static std::string atomText(const ATOM &a) {
        std::string s = a.getName();
        s += '(';
        for (unsigned k = 0; k < a.getArity(); ++k) s += (k ? "," : "") + termText(a.getParam(k));
        return s + ')';
    }
};

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char **argv) {
    unsigned n = 100000;
    bool print = false;
    // The option may stand anywhere; any other argument is read as the rule count, and the last
    // one wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print") == 0)
            print = true;
        else
            n = unsigned(std::stoul(argv[i]));
    }
    Rng rng;
    Program p;
    p.predicates();
    p.rules(n, rng);
    if (print) {
        p.print(rng);
        return 0;
    }
    const long before = peakKiB();
    auto t0 = std::chrono::steady_clock::now();
    bool builtins = false, aggregates = false;
    BasicRewriting(IDB, Constraints, WConstraints, builtins, aggregates, false);
    const double basic = since(t0);
    // The size is saved now because the following passes change IDB before the report is printed.
    const size_t afterBasic = IDB.size();
    auto t1 = std::chrono::steady_clock::now();
    ProjectionRewriting(IDB);
    ProjectionRewriting(Constraints, IDB);
    RenameHiddenPredicates();
    // Covers both projection calls and the renaming of hidden predicates.
    const double projection = since(t1);
    const size_t afterProjection = IDB.size();
    auto t2 = std::chrono::steady_clock::now();
    SubsumptionCheckingRewriting(IDB);
    const double subsumption = since(t2);
    std::printf("rewrite %u rules: basic %.3f s (%zu left), projection %.3f s (%zu rules), subsumption %.3f s "
                "(%zu left), peak %.1f MiB (+%.1f MiB)\n",
                n, basic, afterBasic, projection, afterProjection, subsumption, IDB.size(), peakKiB() / 1024.0,
                (peakKiB() - before) / 1024.0);
    // The flag starts false and is passed only to BasicRewriting, so success means that pass
    // noticed the builtin comparisons among the rules.
    return builtins ? 0 : 1;
}
