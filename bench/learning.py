#!/usr/bin/env python3
"""Runs the families of bench/programs.py where a search fails the same way
in many branches (colouring, Hamiltonian cycles, planning with time steps,
optimisation with weak constraints) with one or two zeko binaries and clingo
side by side.

usage: bench/learning.py [--timeout=S] [--jobs=N] [--filter=TEXT] <measure> <zeko> [<zeko2>]

<measure> is build/bench/measure (it reports a child's wall time and peak
memory). Each instance is run once per binary with -silent -n=1 -stats, and
once by clingo (all models for optimisation, so that it proves the optimum
as zeko does). The table gives time, peak MiB and choice points per binary,
whether both binaries print the same standard output apart from the
statistics, clingo's time, and each binary's time over clingo's. A run past
the timeout (default 60 s) shows as ">S". The last lines count, for two
binaries, the instances that go from over 60 s to under 10 s.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import programs as gen  # noqa: E402
from run import write_programs  # noqa: E402

STATISTIC = re.compile(r"^\s*[A-Za-z(=>][A-Za-z ()>=+-]*:\s")


def measured(measure, argv, timeout):
    """(seconds or None past the timeout, peak MiB, standard output, standard error)."""
    p = subprocess.run([measure, "timeout", str(timeout)] + argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, errors="replace")
    seconds, mib = None, None
    err = []
    for line in p.stderr.splitlines():
        if line.startswith("MEASURE "):
            _, s, kib, status = line.split()
            if int(status) != 124:
                seconds, mib = float(s), int(kib) / 1024.0
        else:
            err.append(line)
    return seconds, mib, p.stdout, err


def run_zeko(measure, zeko, bench, path, timeout):
    seconds, mib, out, err = measured(measure, [zeko] + bench.zeko_args + ["-stats", path], timeout)
    choices = None
    for line in err + out.splitlines():
        if line.startswith("Choice Points "):
            choices = int(line.split(":")[1])
    kept = [line for line in out.splitlines() if not STATISTIC.match(line)]
    return seconds, mib, choices, (kept if seconds is not None else None)


def optimising(bench):
    return ":~" in bench.zeko_program


def instance(args):
    measure, binaries, clingo, bench, d, timeout = args
    zpath, cpath = write_programs(d, bench)
    runs = [run_zeko(measure, z, bench, zpath, timeout) for z in binaries]
    ct = None
    if clingo:
        peer_args = ["0" if optimising(bench) else "1", "--verbose=0"]
        ct = measured(measure, [clingo] + peer_args + [cpath], timeout)[0]
    os.unlink(zpath)
    os.unlink(cpath)
    return bench, runs, ct


def fmt_time(seconds, timeout):
    return ">%d" % timeout if seconds is None else "%.2f" % seconds


def main():
    timeout, jobs, pattern, rest = 60, 1, "", []
    for a in sys.argv[1:]:
        if a.startswith("--timeout="):
            timeout = int(a.split("=", 1)[1])
        elif a.startswith("--jobs="):
            jobs = int(a.split("=", 1)[1])
        elif a.startswith("--filter="):
            pattern = a.split("=", 1)[1]
        elif a.startswith("-"):
            print(__doc__)
            return 2
        else:
            rest.append(a)
    if not 2 <= len(rest) <= 3:
        print(__doc__)
        return 2
    measure, binaries = rest[0], rest[1:]
    clingo = shutil.which("clingo")
    head = "| instance |" + "".join(" zeko%s s | MiB | choice points |" % ("" if i == 0 else str(i + 1))
                                     for i in range(len(binaries)))
    head += (" same |" if len(binaries) == 2 else "") + " clingo s |" + "".join(
        " x clingo%s |" % ("" if i == 0 else " (zeko%d)" % (i + 1)) for i in range(len(binaries)))
    print(head)
    print("|---" * (head.count("|") - 1) + "|")
    fast = 0
    with tempfile.TemporaryDirectory(prefix="zeko-learning-") as d:
        todo = [(measure, binaries, clingo, b, d, timeout) for b in gen.learning_benchmarks() if pattern in b.name]
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for bench, runs, ct in pool.map(instance, todo):
                cells = []
                for seconds, mib, choices, _ in runs:
                    cells += [fmt_time(seconds, timeout), "-" if mib is None else "%.1f" % mib,
                              "-" if choices is None else str(choices)]
                if len(runs) == 2:
                    a, b = runs[0][3], runs[1][3]
                    cells.append("?" if a is None or b is None else ("yes" if a == b else "NO"))
                    if runs[0][0] is None and runs[1][0] is not None and runs[1][0] < 10:
                        fast += 1
                cells.append(fmt_time(ct, timeout))
                for seconds, _, _, _ in runs:
                    cells.append("-" if seconds is None or ct is None else "%.2f" % (seconds / max(ct, 1e-3)))
                print("| %s | %s |" % (bench.name, " | ".join(cells)), flush=True)
    if len(binaries) == 2:
        print("\n%d instances past %d s with %s take under 10 s with %s" % (fast, timeout, binaries[0], binaries[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
