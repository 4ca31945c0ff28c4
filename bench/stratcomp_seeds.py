#!/usr/bin/env python3
"""Runs the seeded strategic-companies family (programs.strategic_companies_seeded)
over seeds and sizes, with one or two zeko binaries and clingo side by side.

usage: bench/stratcomp_seeds.py [--timeout=S] [--sizes=600,2000,4000] [--seeds=10] <zeko> [<zeko2>]

Every instance is run once per binary with -silent -n=1 -stats; the time is the
wall time of that run, the choice points come from its statistics. "same" says
whether both binaries print the same stdout apart from the statistics. A run
past the timeout (default 120 s) is shown as ">S" and its choice points as "-".
The last lines give, per size, the largest choice-point count among the runs
that finished and how many timed out.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import programs as gen  # noqa: E402
from run import write_programs  # noqa: E402

TIMER = re.compile(r":\s*([0-9]+\.[0-9]+(e-?[0-9]+)?s?|[0-9]+s)$")
# Statistics lines ("Choice Points   : 111"), which may differ between builds.
STATISTIC = re.compile(r"^\s*[A-Za-z(=>][A-Za-z ()>=+-]*:\s")


def timed(argv, timeout):
    """(seconds or None past the timeout, stdout)."""
    start = time.perf_counter()
    try:
        p = subprocess.run(["timeout", str(timeout)] + argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True, timeout=timeout + 10)
    except subprocess.TimeoutExpired:
        return None, ""
    seconds = time.perf_counter() - start
    return (None if p.returncode == 124 else seconds), p.stdout


def run_zeko(zeko, bench, path, timeout):
    """(seconds or None, choice points or None, stdout without timers or None)."""
    seconds, out = timed([zeko] + bench.zeko_args + ["-stats", path], timeout)
    if seconds is None:
        return None, None, None
    choices = None
    for line in out.splitlines():
        if line.startswith("Choice Points "):
            choices = int(line.split(":")[1])
    return seconds, choices, [line for line in out.splitlines() if not TIMER.search(line) and not STATISTIC.match(line)]


def fmt_time(seconds, timeout):
    return ">%d" % timeout if seconds is None else "%.2f" % seconds


def main():
    argv = sys.argv[1:]
    timeout, sizes, seeds = 120, [600, 2000, 4000], 10
    binaries = []
    for a in argv:
        if a.startswith("--timeout="):
            timeout = int(a.split("=", 1)[1])
        elif a.startswith("--sizes="):
            sizes = [int(s) for s in a.split("=", 1)[1].split(",")]
        elif a.startswith("--seeds="):
            seeds = int(a.split("=", 1)[1])
        elif a.startswith("-"):
            print(__doc__)
            return 2
        else:
            binaries.append(a)
    if not 1 <= len(binaries) <= 2:
        print(__doc__)
        return 2
    clingo = shutil.which("clingo")
    head = "| instance | zeko s | choice points |" + (" zeko2 s | choice points | same |" if len(binaries) == 2 else "")
    print(head + " clingo s |")
    print("|---" * (head.count("|") - 1) + "|---|")
    # Per size and binary: largest choice-point count of a finished run, timeouts.
    most = {}
    with tempfile.TemporaryDirectory(prefix="zeko-stratcomp-") as d:
        for n in sizes:
            for seed in range(1, seeds + 1):
                b = gen.strategic_companies_seeded(n, seed)
                zpath, cpath = write_programs(d, b)
                cells, outputs = [], []
                for i, zeko in enumerate(binaries):
                    seconds, choices, out = run_zeko(zeko, b, zpath, timeout)
                    cells += [fmt_time(seconds, timeout), "-" if choices is None else str(choices)]
                    outputs.append(out)
                    best, timeouts = most.get((n, i), (None, 0))
                    if seconds is None:
                        timeouts += 1
                    elif choices is not None and (best is None or choices > best):
                        best = choices
                    most[(n, i)] = (best, timeouts)
                if len(binaries) == 2:
                    cells.append("?" if None in outputs else ("yes" if outputs[0] == outputs[1] else "NO"))
                ct = "-"
                if clingo:
                    ct = fmt_time(timed([clingo] + b.peer_args + [cpath], timeout)[0], timeout)
                print("| %s | %s | %s |" % (b.name, " | ".join(cells), ct), flush=True)
                os.unlink(zpath)
                os.unlink(cpath)
    print()
    for n in sizes:
        parts = []
        for i, zeko in enumerate(binaries):
            best, timeouts = most[(n, i)]
            parts.append("%s: largest %s choice points, %d of %d past %d s" %
                         (zeko, "-" if best is None else "{:,}".format(best), timeouts, seeds, timeout))
        print("n = %d: %s" % (n, "; ".join(parts)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
