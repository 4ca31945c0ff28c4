// Ground dependency graphs: a chain of 1,000,000 atoms (a(i+1) :- a(i)), as
// deep as a graph gets, and a dense random graph that is one big component.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/depgraph.h"

// Times the construction of GROUND_DEPGRAPH on two generated rule sets and prints graph size, time
// and peak memory for each. main forks one child per case; the case interns its atoms, fills a
// rule vector and hands it to measure, which builds the graph and lets the case's lambda add a
// suffix to the report. Atoms and rules exist before measure reads its memory baseline, so the
// growth printed is what the peak gained after them.
static long peakKiB() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

static std::vector<unsigned> internAtoms(const char *name, unsigned n) {
    TERM none;
    unsigned pred = ATOM(name, &none, 1, PREDICATE_NAMES::PT_IDB).getIndex();
    std::vector<unsigned> id(n);
    for (unsigned i = 0; i < n; ++i) {
        TERM t(int(i), 0);
        id[i] = GATOM(ATOM(pred, &t, 1)).getIndex();
    }
    return id;
}

template <class F>
static void measure(const char *what, const std::vector<GRULE> &rules, F &&describe) {
    std::vector<GCONSTRAINT> none;
    long before = peakKiB();
    auto t0 = std::chrono::steady_clock::now();
    GROUND_DEPGRAPH g(rules, none, 0);
    // The time is fixed before describe runs, so walking the components for the report is not
    // counted.
    double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %zu rules, %zu nodes, %zu arcs, %u components%s: %.3f s, peak %.1f MiB (+%.1f MiB)\n", what,
                rules.size(), g.nodeTable().size(), g.arcs().arcCount(), g.numberOfComponents(),
                describe(g).c_str(), build, peakKiB() / 1024.0, (peakKiB() - before) / 1024.0);
}

static void chain(unsigned n) {
    std::vector<unsigned> chain = internAtoms("a", n);
    {
        std::vector<GRULE> rules;
        rules.reserve(n);
        // Testing i + 1 < n keeps chain[i + 1] in range and also copes with n = 0, where n - 1
        // would wrap. With n = 4 the loop gives three rules.
        for (unsigned i = 0; i + 1 < n; ++i) {
            GATOM h(chain[i + 1]);
            GLITERAL b(GATOM(chain[i]), false);
            rules.emplace_back(&h, 1, &b, 1, true);
        }
        measure("chain", rules, [](const GROUND_DEPGRAPH &g) { return std::string(g.isHCF() ? ", HCF" : ""); });
    }
}

static void dense(unsigned n) {
    // Dense: n rules over n / 20 atoms, three body literals each (one in
    // four default-negated), some rules disjunctive.
    unsigned atoms = n / 20 ? n / 20 : 1;
    // There is at least one atom, so rng() % atoms never divides by zero: n = 1,000,000 gives
    // 50,000 atoms, n = 10 gives one.
    std::vector<unsigned> dense = internAtoms("b", atoms);
    {
        std::mt19937 rng(1);
        std::vector<GRULE> rules;
        rules.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            GATOM head[2] = {GATOM(dense[rng() % atoms]), GATOM(dense[rng() % atoms])};
            GLITERAL body[3];
            for (GLITERAL &l : body) l = GLITERAL(GATOM(dense[rng() % atoms]), rng() % 4 == 0);
            // Rules 0, 10, 20 and so on use both drawn heads, the others the first alone. The two
            // draws may name the same atom.
            rules.emplace_back(head, i % 10 == 0 ? 2 : 1, body, 3, true);
        }
        measure("dense", rules, [](const GROUND_DEPGRAPH &g) {
            unsigned largest = 0;
            for (unsigned k = 0; k < g.numberOfComponents(); ++k)
                if (g.componentSize(k) > largest) largest = g.componentSize(k);
            return ", largest " + std::to_string(largest) + (g.isHCF() ? ", HCF" : ", not HCF");
        });
    }
}

// Each case runs in a process of its own, so that each peak is its own.
int main(int argc, char **argv) {
    unsigned n = argc > 1 ? unsigned(std::stoul(argv[1])) : 1000000;
    int failed = 0;
    for (void (*run)(unsigned) : {chain, dense}) {
        // Text still buffered at the fork would be copied into the child and written a second time
        // by its own flush.
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            run(n);
            // _exit does not flush stdio buffers, so without this the child's report could be lost
            // when output goes to a pipe or file.
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        // A failed fork, a failed wait, death by a signal or a nonzero exit status marks the whole
        // run as failed, but the next case still runs.
        if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status)) failed = 1;
    }
    return failed;
}
