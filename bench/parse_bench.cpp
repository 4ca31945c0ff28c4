// Parsing benchmark: 1,000,000 ground facts of arity 3 read from a file
// through the real scanner and parser.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/program.h"
#include "parser/parser_state.h"

static long peakKiB() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// User and system CPU seconds so far; first touches of new memory count as system time.
static void cpuSeconds(double &user, double &system) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    user = double(u.ru_utime.tv_sec) + u.ru_utime.tv_usec / 1e6;
    system = double(u.ru_stime.tv_sec) + u.ru_stime.tv_usec / 1e6;
}

// Distinct facts: the first two arguments differ for every i.
static bool writeFacts(FILE *f, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        if (std::fprintf(f, "edge3(c%u, %u, k%u).\n", i % 1000, i / 1000, (i / 7) % 1000) < 0) return false;
    return std::fflush(f) == 0;
}

int main(int argc, char **argv) {
    unsigned n = argc > 1 ? unsigned(std::stoul(argv[1])) : 1000000;
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zeko_parse_bench_XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) {
        std::perror("mkstemp");
        return 2;
    }
    FILE *out = fdopen(fd, "w");
    bool written = out && writeFacts(out, n);
    if (out) std::fclose(out);
    if (!written) {
        std::perror("writing the facts");
        unlink(path.c_str());
        return 2;
    }

    // What the driver sets up before it reads the user's inputs.
    addDefaultObject();
    ParserStateInternal = false;
    parser_file = path;
    parser_line = 1;

    long before = peakKiB();
    FILE *in = std::fopen(path.c_str(), "r");
    if (!in) {
        std::perror("opening the facts");
        unlink(path.c_str());
        return 2;
    }
    double user0, sys0, user1, sys1;
    cpuSeconds(user0, sys0);
    auto t0 = std::chrono::steady_clock::now();
    scannerSetFile(in);
    yyparse();
    scannerRelease();
    auto t1 = std::chrono::steady_clock::now();
    cpuSeconds(user1, sys1);
    std::fclose(in);
    unlink(path.c_str());

    size_t stored = EDB.count();
    bool ok = parser_errors == 0 && stored == n;
    std::printf("parse %u facts: %.3f s (user %.3f s, system %.3f s), facts %zu, errors %d, peak %.1f MiB (+%.1f MiB)%s\n",
                n, std::chrono::duration<double>(t1 - t0).count(), user1 - user0, sys1 - sys0, stored, parser_errors,
                peakKiB() / 1024.0, (peakKiB() - before) / 1024.0, ok ? "" : " MISMATCH");
    return ok ? 0 : 1;
}
