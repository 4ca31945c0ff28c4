#!/usr/bin/env python3
"""The cost of a look-ahead: instructions of the search (callgrind, counted
inside the model generator's run only) per look-ahead, and peak memory, for
one or two zeko builds on the shapes of programs.lookahead_benchmarks().

usage: bench/lookahead_cost.py <build> [<reference build>] [name-filter ...]

Each figure comes from one run of each build. The look-aheads are the
"Lookaheads performed" of -stats++; "same" says whether both builds print
the same output and the same statistics apart from the timers.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import programs as gen  # noqa: E402
import run  # noqa: E402

TIMER = re.compile(r":\s*([0-9]+\.[0-9]+(e-?[0-9]+)?s?|[0-9]+s)$")


def instructions(zeko, bench, path, directory):
    """Instructions executed inside MODEL_GENERATOR::run()."""
    out = os.path.join(directory, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                    "--toggle-collect=MODEL_GENERATOR::run()", zeko] + bench.zeko_args + [path],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    with open(out) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    return None


def statistics(zeko, bench, path):
    p = subprocess.run([zeko] + bench.zeko_args + ["-stats++", path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True)
    lines = [l for l in p.stderr.splitlines() if not TIMER.search(l)]
    lookaheads = next((int(l.split(":")[1]) for l in lines if l.startswith("Lookaheads performed")), 0)
    return (p.returncode, p.stdout, lines), lookaheads


def main():
    argv = sys.argv[1:]
    if not argv:
        print(__doc__)
        return 2
    builds = [a for a in argv[:2] if os.path.isdir(a)]
    patterns = argv[len(builds):]
    run.MEASURE = os.path.join(builds[0], "bench", "measure")
    head = "| instance | look-aheads |"
    for i, b in enumerate(builds):
        head += " %s instr./look-ahead | MiB |" % ("this" if i == 0 else "ref")
    if len(builds) == 2:
        head += " ref / this | same |"
    print(head)
    print("|" + "---|" * (head.count("|") - 1))
    with tempfile.TemporaryDirectory(prefix="zeko-lookahead-") as d:
        for b in gen.lookahead_benchmarks():
            if patterns and not any(p in b.name for p in patterns):
                continue
            zpath, _ = run.write_programs(d, b)
            row, per, outputs, count = "| %s |" % b.name, [], [], 0
            for build in builds:
                zeko = os.path.join(build, "zeko")
                output, count = statistics(zeko, b, zpath)
                outputs.append(output)
                _, mib, _ = run.run_measured([zeko] + b.zeko_args + [zpath])
                ir = instructions(zeko, b, zpath, d)
                per.append(ir / max(count, 1))
                row += " %s | %.1f |" % ("{:,.0f}".format(per[-1]), mib)
            row = row.replace("| %s |" % b.name, "| %s | %d |" % (b.name, count), 1)
            if len(builds) == 2:
                row += " %.2f | %s |" % (per[1] / max(per[0], 1), "yes" if outputs[0] == outputs[1] else "NO")
            print(row, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
