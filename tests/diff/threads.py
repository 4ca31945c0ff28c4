#!/usr/bin/env python3
"""The search gives the same output with one thread and with several.

Runs zeko on random programs of the differential families and on small
instances of the search benchmarks, once with ZEKO_THREADS=1 and once with
several threads, and compares stdout, the exit status and the -stats++
figures (timers left out).

usage: threads.py <zeko> <count> <seed>
"""
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
import randprog  # noqa: E402
import programs  # noqa: E402
from compare import TIMER  # noqa: E402


def run(binary, path, args, threads):
    env = dict(os.environ, ZEKO_THREADS=str(threads))
    p = subprocess.run([binary, "-silent", "-stats++"] + args + [path], capture_output=True, text=True, env=env,
                       timeout=300)
    figures = [line for line in p.stderr.splitlines() if not TIMER.search(line)]
    return p.returncode, p.stdout, figures


def instances(count, seed):
    rng = random.Random(seed)
    families = [randprog.normal, randprog.disjunctive, randprog.headcycle, randprog.qbf, randprog.stratified]
    for i in range(count):
        make = families[i % len(families)]
        yield "%s-%d" % (make.__name__, i), make(rng).text(), ["-n=0"] if i % 2 else ["-n=3"]
    small = [programs.queens(10), programs.colouring(150), programs.colouring(20, models=0),
             programs.strategic_companies(600), programs.strategic_companies(30, models=0),
             programs.qbf_2(20, 34, 68), programs.qbf_copy(10), programs.hamiltonian(10)]
    for b in small:
        yield b.name, b.zeko_program, [a for a in b.zeko_args if a != "-silent"]


def main():
    binary, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    several = max(2, min(4, os.cpu_count() or 2))
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, text, args in instances(count, seed):
            path = os.path.join(tmp, "p.dl")
            with open(path, "w") as f:
                f.write(text)
            one = run(binary, path, args, 1)
            many = run(binary, path, args, several)
            if one != many:
                failures += 1
                print("DIFFERENT with %d threads: %s %s" % (several, name, " ".join(args)))
                print(text if len(text) < 4000 else text[:4000] + "...")
                for label, r in (("1", one), (str(several), many)):
                    print("--- threads %s: status %d\n%s%s" % (label, r[0], r[1][:2000], "\n".join(r[2])[:2000]))
                if failures >= 3:
                    break
    if failures:
        sys.exit(1)
    print("same output with 1 and %d threads" % several)


if __name__ == "__main__":
    main()
