#!/usr/bin/env python3
"""Times two zeko builds and clingo side by side on the search benchmarks,
and checks that both builds print the same answers and statistics.

usage: bench/compare.py <build> <reference build> [name-filter ...]

For each instance it prints both builds' time, peak memory and choice points,
clingo's time and memory, and the ratios reference/build and build/clingo.
"same" says whether stdout under -stats++ is identical apart from the timers.
The growth instances (independent disjunctions) and the component instances
(chain, disjrules) run only when a filter names them, e.g.
`bench/compare.py build /work/base/build indep-5000`.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import programs as gen  # noqa: E402
import run  # noqa: E402

TIMER = re.compile(r":\s*([0-9]+\.[0-9]+(e-?[0-9]+)?s?|[0-9]+s)$")


def stats_output(zeko, bench, path, timeout):
    """stdout of a -stats++ run without its timer lines, or None on timeout."""
    try:
        p = subprocess.run(["timeout", str(timeout), zeko] + bench.zeko_args + ["-stats++", path],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=timeout + 10)
    except subprocess.TimeoutExpired:
        return None
    if p.returncode == 124:
        return None
    return [line for line in p.stdout.splitlines() if not TIMER.search(line)]


def choices(lines):
    for line in lines or []:
        if line.startswith("Choice Points "):
            return line.split(":")[1].strip()
    return "-"


def main():
    argv = sys.argv[1:]
    if len(argv) < 2:
        print(__doc__)
        return 2
    build, reference, patterns = argv[0], argv[1], argv[2:]
    run.MEASURE = os.path.join(build, "bench", "measure")
    zeko, ref = os.path.join(build, "zeko"), os.path.join(reference, "zeko")
    clingo = shutil.which("clingo")
    benches = list(gen.search_benchmarks())
    named = list(gen.growth_benchmarks()) + list(gen.component_benchmarks())
    benches += [b for b in named if any(p in b.name for p in patterns)]
    print("| instance | zeko s | MiB | choice points | ref s | MiB | choice points | clingo s | MiB | x ref | x clingo | same |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory(prefix="zeko-compare-") as d:
        for b in benches:
            if b.peer != "clingo" or (patterns and not any(p in b.name for p in patterns)):
                continue
            zpath, cpath = run.write_programs(d, b)
            zt, zm, _ = run.run_measured([zeko] + b.zeko_args + [zpath], timeout=600)
            rt, rm, _ = run.run_measured([ref] + b.zeko_args + [zpath], timeout=600)
            ct, cm = float("nan"), float("nan")
            if clingo:
                ct, cm, _ = run.run_measured([clingo] + b.peer_args + [cpath], timeout=b.peer_timeout or 600)
            za = stats_output(zeko, b, zpath, 600)
            ra = stats_output(ref, b, zpath, 600)
            same = "?" if za is None or ra is None else ("yes" if za == ra else "NO")
            print(f"| {b.name} | {zt:.2f} | {zm:.1f} | {choices(za)} | {rt:.2f} | {rm:.1f} | {choices(ra)} | "
                  f"{ct:.2f} | {cm:.1f} | {rt / max(zt, 1e-3):.2f} | {zt / max(ct, 1e-3):.2f} | {same} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
