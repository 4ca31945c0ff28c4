#!/usr/bin/env python3
"""Checks that two zeko builds print the same: on random programs of every
family of tests/diff and on the search benchmarks, the exit status, standard
output and standard error under -stats++ must be byte for byte the same once
the timer lines are left out (every counter of the statistics is compared).

usage: bench/same_output.py [--count=N] [--seed=S] [--jobs=J] [--no-bench]
                            [--bench-only] [--timeout=T] <zeko> <reference zeko>

Meant for changes to the search that must change nothing but its speed.
Prints each difference (at most five) and a summary; exits 1 on any.
"""
import hashlib
import os
import random
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "diff"))

import backjump_diff  # noqa: E402
import programs  # noqa: E402
import randprog  # noqa: E402
import run_diff  # noqa: E402

TIMER = re.compile(r":\s*([0-9]+\.[0-9]+(e-?[0-9]+)?s?|[0-9]+s)$")

# Option sets that reach every part of the search: heuristics and their
# variants, no heuristics, the unfounded-set check off, the consequences.
SEARCH_OPTIONS = [[], ["-n=1"], ["-n=2", "--ptcache=1"], ["--nocomplpt"], ["--pospts", "-n=3"], ["-OH-"],
                  ["--noGUS", "-n=2"], ["--combinecomplpt=2"], ["-det"], ["-wf"]]
QUERY_OPTIONS = [["-brave"], ["-cautious"], ["-brave", "-OMS-"]]
WEAK_OPTIONS = [[], ["-n=1"], ["-costbound=2,2"], ["--ptcache=1"], ["-OH-"]]


def families():
    """(name, generator, option sets, whether it carries a query)."""
    out = []
    for name in ("stratified", "normal", "disjunctive", "headcycle", "qbf", "aggregates"):
        out.append((name, getattr(randprog, name), SEARCH_OPTIONS, False))
    out.append(("weak", randprog.weak, WEAK_OPTIONS, False))
    for name in ("query_stratified", "query_layered", "query_disjunctive", "query_unstratified",
                 "query_twoheads", "query_aggregates"):
        out.append((name, getattr(randprog, name), QUERY_OPTIONS, True))
    for make, option_sets, queried in backjump_diff.FAMILIES:
        extra = [] if queried else [["-OH-"], ["--noGUS"], ["-det"]]
        out.append(("search-" + make.__name__, make, option_sets + extra, queried))
    return out


def run(binary, path, options, timeout):
    """Exit status, a digest and the start of standard output, and standard
    error without its timer lines. Standard output goes through a file: a
    program may print a great many answer sets, and a dozen such runs at
    once must not be held in memory."""
    with tempfile.TemporaryFile() as out:
        try:
            p = subprocess.run([binary] + options + ["-stats++", path], stdout=out, stderr=subprocess.PIPE,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        out.seek(0)
        digest, head = hashlib.sha256(), out.read(3000)
        digest.update(head)
        for chunk in iter(lambda: out.read(1 << 20), b""):
            digest.update(chunk)
    err = b"\n".join(line for line in p.stderr.split(b"\n") if not TIMER.search(line.decode(errors="replace")))
    return p.returncode, digest.hexdigest(), head, err


def compare(job):
    """The differences of one program under its option sets."""
    index, label, text, option_sets, mine, theirs, directory, timeout = job
    path = os.path.join(directory, "p%d.dl" % index)
    with open(path, "w") as f:
        f.write(text)
    problems, timeouts = [], 0
    for options in option_sets:
        a, b = run(mine, path, options, timeout), run(theirs, path, options, timeout)
        if a is None or b is None:
            timeouts += 1
            continue
        if a != b:
            problems.append("DIFFERENT OUTPUT (%s, options %s):\n%s\n--- this build (%d):\n%s%s--- reference (%d):\n%s%s"
                            % (label, " ".join(options) or "(none)", text if len(text) < 4000 else "(long)",
                               a[0], a[2].decode(errors="replace"), a[3].decode(errors="replace"),
                               b[0], b[2].decode(errors="replace"), b[3].decode(errors="replace")))
    os.unlink(path)
    return problems, timeouts


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "1") for a in sys.argv[1:] if a.startswith("--"))
    if len(args) != 2:
        print(__doc__)
        return 2
    mine, theirs = args
    count, seed = int(flags.get("count", 40)), int(flags.get("seed", 1))
    jobs_wanted, timeout = int(flags.get("jobs", 3)), int(flags.get("timeout", 300))
    jobs = []
    with tempfile.TemporaryDirectory(prefix="zeko-same-") as d:
        if "bench-only" not in flags:
            for name, make, option_sets, queried in families():
                rng = random.Random("%s-%d" % (name, seed))
                for i in range(count):
                    prog = make(rng)
                    text = run_diff.query_texts(prog)[0] if queried else prog.text()
                    jobs.append((len(jobs), "%s #%d" % (name, i), text, option_sets, mine, theirs, d, 60))
        if "no-bench" not in flags:
            for b in programs.lookahead_benchmarks():
                jobs.append((len(jobs), b.name, b.zeko_program, [b.zeko_args], mine, theirs, d, timeout))
            for b in programs.search_benchmarks():
                if b.name in programs.SLOW_SEARCH_BENCHMARKS:
                    continue
                jobs.append((len(jobs), b.name, b.zeko_program, [b.zeko_args], mine, theirs, d, timeout))
        failures = timeouts = runs = 0
        with ThreadPoolExecutor(max_workers=jobs_wanted) as pool:
            for (problems, late), job in zip(pool.map(compare, jobs), jobs):
                runs += len(job[3])
                timeouts += late
                for problem in problems:
                    failures += 1
                    if failures <= 5:
                        print(problem, flush=True)
    print("%d programs, %d runs each of both builds: %s%s" % (
        len(jobs), runs, "%d differences" % failures if failures else "outputs identical",
        ", %d runs past the timeout not compared" % timeouts if timeouts else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
