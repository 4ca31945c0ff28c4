// Model generator benchmark: 1,000,000 ground atoms and 3,000,000 rules.
// 1,000 choice pairs at the bottom; every other rule derives a higher atom
// from two lower ones (one positive, one negated), so the first answer set
// is a full assignment reached by propagation through 1,000 search levels.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/atom.h"
#include "core/options.h"
#include "generate/generate.h"

// Generates a large ground program and times the construction and the run of MODEL_GENERATOR
// separately. main interns all atoms first, publishes their number as the size of interpretations
// and atom sets, and then writes the rules by atom index alone. The callback counts reported
// models in a file-level counter, and the exit status is 0 only if that count ends at exactly one.
static long peakKiB() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

static unsigned models = 0;
static bool firstOnly(MODEL_GENERATOR *g, const INTERPRET *, const GINTERPRET *) {
    ++models;
    ++g->printed;
    return false;
}

int main(int argc, char **argv) {
    unsigned n = argc > 1 ? unsigned(std::stoul(argv[1])) : 1000000;
    unsigned nr = argc > 2 ? unsigned(std::stoul(argv[2])) : 3000000;
    const unsigned pairs = 1000;
    std::vector<TERM> one(1);
    ATOM p("p", &one, PREDICATE_NAMES::PT_IDB);
    for (unsigned i = 0; i < n; ++i) {
        TERM arg(int(i), 0);
        GATOM(ATOM(p.getIndex(), &arg, 1));
    }
    // Both sizes are read after the last atom is interned and before the generator is built, so
    // that they cover every atom the rules use.
    GINTERPRET::SIZE = GATOMSET::SIZE = GATOM::size();
    // Interning p(0) again yields its index. The rules rely on p(0) to p(n-1) having consecutive
    // indices, so that base + k is p(k).
    unsigned base = GATOM(ATOM(p.getIndex(), std::vector<TERM>{TERM(0, 0)})).getIndex();

    std::vector<GRULE> rules;
    rules.reserve(nr);
    std::mt19937 rng(7);
    for (unsigned i = 0; i < pairs; ++i) {
        // Pair i is c :- not d and d :- not c, so i = 3 links p(6) and p(7) and either one can be
        // true.
        GATOM c(base + 2 * i), d(base + 2 * i + 1);
        GCONJUNCTION nc, nd;
        nc.add(GLITERAL(d, true));
        nd.add(GLITERAL(c, true));
        rules.emplace_back(std::vector<GATOM>{c}, &nc);
        rules.emplace_back(std::vector<GATOM>{d}, &nd);
    }
    while (rules.size() < nr) {
        // Heads start above the pairs, so n must be greater than 2 * pairs. With n = 1,000,000, h
        // lies between 2,000 and 999,999.
        unsigned h = 2 * pairs + unsigned(rng() % (n - 2 * pairs));
        GCONJUNCTION b;
        // Both body atoms are drawn below h, so these rules add no cycle; the only loops are those
        // of the pairs.
        b.add(GLITERAL(GATOM(base + unsigned(rng() % h)), false));
        b.add(GLITERAL(GATOM(base + unsigned(rng() % h)), true));
        rules.emplace_back(std::vector<GATOM>{GATOM(base + h)}, &b);
    }
    std::vector<GCONSTRAINT> constraints;
    std::vector<GWEAKCONSTRAINT> weak;
    OptionUseHeuristics = false;
    // Taken once atoms and rules are in memory, so the growth printed is what the generator adds
    // to the peak.
    long before = peakKiB();

    auto t0 = std::chrono::steady_clock::now();
    unsigned maxModels = 1;
    COST bound, cost;
    MODEL_GENERATOR g(rules, constraints, weak, nullptr, nullptr, nullptr, maxModels, &bound,
                      MODEL_GENERATOR::GUS | MODEL_GENERATOR::MODEL_CHECK | MODEL_GENERATOR::HCF, firstOnly, nullptr,
                      false, &cost, false, false, false, false, 0, 0, {0, 2, 4, 15, 37, 7, 8, 9, 10, 11},
                      std::vector<unsigned>(10, 0));
    auto t1 = std::chrono::steady_clock::now();
    g.run();
    auto t2 = std::chrono::steady_clock::now();
    std::printf("generate %u atoms %zu rules: construct %.3f s, run %.3f s (init %ld.%06d, levels %u, models %u), "
                "peak %.1f MiB (+%.1f MiB)\n",
                n, rules.size(), std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count(), long(g.initTimer.sec), int(g.initTimer.usec),
                g.maxLevel, models, peakKiB() / 1024.0, (peakKiB() - before) / 1024.0);
    return models == 1 ? 0 : 1;
}
