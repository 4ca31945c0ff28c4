// Interning benchmark: 1,000,000 distinct ground atoms of arities 2 and 3.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/atom.h"

// Measures how long it takes to intern n distinct ground atoms and then to look the same atoms up
// again. Constants and the two predicates are created before the clock starts, and both loops
// rebuild identical argument terms from i. The first loop adds each atom's index to a checksum and
// the second subtracts it, so a nonzero remainder means that some lookup returned a different
// index, and the program exits with 1.
static long peakKiB() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int main(int argc, char **argv) {
    unsigned n = argc > 1 ? unsigned(std::stoul(argv[1])) : 1000000;
    long before = peakKiB();
    std::vector<TERM> consts;
    for (unsigned i = 0; i < 1000; ++i) consts.push_back(TERM(("c" + std::to_string(i)).c_str()));
    std::vector<TERM> a2(2), a3(3);
    ATOM edge("edge", &a2, PREDICATE_NAMES::PT_EDB);
    ATOM tri("tri", &a3, PREDICATE_NAMES::PT_EDB);
    auto t0 = std::chrono::steady_clock::now();
    // Unsigned arithmetic wraps, so even an overflowing sum returns to zero once the same indices
    // are subtracted.
    unsigned long checksum = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (i & 1) {
            // i % 1000 and i / 1000 together determine i, so no atom repeats: i = 2345 gives
            // tri(c345, 2, c335).
            TERM args[3] = {consts[i % 1000], TERM(int(i / 1000), 0), consts[(i / 7) % 1000]};
            checksum += GATOM(ATOM(tri.getIndex(), args, 3)).getIndex();
        } else {
            TERM args[2] = {consts[i % 1000], TERM(int(i / 1000), 0)};
            checksum += GATOM(ATOM(edge.getIndex(), args, 2)).getIndex();
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    // A second pass finds every atom again without copying.
    for (unsigned i = 0; i < n; ++i) {
        // The arguments must stay the same as in the first loop, or this pass would intern new
        // atoms and the checksum would not cancel.
        if (i & 1) {
            TERM args[3] = {consts[i % 1000], TERM(int(i / 1000), 0), consts[(i / 7) % 1000]};
            checksum -= GATOM(ATOM(tri.getIndex(), args, 3)).getIndex();
        } else {
            TERM args[2] = {consts[i % 1000], TERM(int(i / 1000), 0)};
            checksum -= GATOM(ATOM(edge.getIndex(), args, 2)).getIndex();
        }
    }
    auto t2 = std::chrono::steady_clock::now();
    double first = std::chrono::duration<double>(t1 - t0).count();
    double again = std::chrono::duration<double>(t2 - t1).count();
    std::printf("intern %u atoms: %.3f s, lookup again: %.3f s, atoms %u, peak %.1f MiB (+%.1f MiB)%s\n", n, first,
                again, GATOM::size(), peakKiB() / 1024.0, (peakKiB() - before) / 1024.0,
                checksum ? " CHECKSUM MISMATCH" : "");
    return checksum ? 1 : 0;
}
