#!/usr/bin/env python3
"""Compares what two builds print for -instantiate, byte for byte.

usage: bench/ground_identity.py <zeko> <other zeko> [name-filter]

For every program benchmark of bench/programs.py, both builds ground the
program with its own options plus -instantiate, and again with -satlike
(the ground atoms by number); for every case of
tests/e2e/cases, both run the case's command lines as written and again
with -instantiate added, on fresh copies of the case's files and under the
case's memory limit. Standard output, standard error and the exit status
must agree; lines with timings
(-stats) are left out of the comparison. Prints one line per difference
and a summary.
"""
import hashlib
import os
import re
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import programs  # noqa: E402
import run as e2e  # noqa: E402

TIMING = re.compile(r"[0-9]+\.[0-9]{6}|[Tt]ime|seconds")


def run(argv, cwd, stdin_text=None, timeout=600, memory_kib=None):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (memory_kib * 1024, memory_kib * 1024))
    try:
        # Both builds see the same program name, which the usage texts show.
        p = subprocess.run(["zeko"] + argv[1:], executable=argv[0], cwd=cwd, input=(stdin_text or "").encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                           preexec_fn=limit if memory_kib is not None else None)
    except subprocess.TimeoutExpired:
        return ("timeout",)
    err = b"\n".join(l for l in p.stderr.split(b"\n") if not TIMING.search(l.decode(errors="replace")))
    return hashlib.sha256(p.stdout).hexdigest(), hashlib.sha256(err).hexdigest(), p.returncode, len(p.stdout)


def bench_programs(a, b, pattern):
    same = differ = 0
    for bench in programs.benchmarks():
        if pattern and pattern not in bench.name:
            continue
        with tempfile.TemporaryDirectory(prefix="zeko-identity-") as d:
            path = os.path.join(d, bench.name + ".dl")
            with open(path, "w") as f:
                f.write(bench.zeko_program)
            more = []
            for name, text in bench.zeko_files.items():
                more.append(os.path.join(d, name))
                with open(more[-1], "w") as f:
                    f.write(text)
            args = [x for x in bench.zeko_args if not x.startswith("-n=")]
            if "-instantiate" not in args:
                args.append("-instantiate")
            # -satlike also prints the ground atoms by number: their order.
            for extra in ([], ["-satlike"]):
                ra = run([a] + args + extra + [path] + more, d)
                rb = run([b] + args + extra + [path] + more, d)
                if ra == rb:
                    same += 1
                else:
                    differ += 1
                    print(f"DIFFERENT bench {bench.name} {' '.join(extra)}: {ra} / {rb}")
    return same, differ


def e2e_cases(a, b, pattern):
    same = differ = 0
    cases_dir = os.path.join(ROOT, "tests", "e2e", "cases")
    for group in sorted(os.listdir(cases_dir)):
        for case in e2e.parse(os.path.join(cases_dir, group)):
            if pattern and pattern not in case.name and pattern not in group:
                continue
            # Cases about the streams themselves ground nothing of interest.
            if case.stdout_away or case.stderr_closed or case.stdin_closed or case.stdin_away:
                continue
            for command in case.commands:
                variants = [command[1:]]
                if "-instantiate" not in command:
                    variants.append(["-instantiate"] + command[1:])
                for args in variants:
                    results = []
                    for binary in (a, b):
                        with tempfile.TemporaryDirectory(prefix="zeko-identity-") as d:
                            e2e.write_files(case, d)
                            results.append(run([binary] + args, d, case.stdin, timeout=case.timeout,
                                               memory_kib=case.memory))
                    if results[0] == results[1]:
                        same += 1
                    else:
                        differ += 1
                        print(f"DIFFERENT e2e {group} '{case.name}': zeko {' '.join(args)}")
    return same, differ


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    a, b = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pattern = sys.argv[3] if len(sys.argv) > 3 else ""
    bs, bd = bench_programs(a, b, pattern)
    es, ed = e2e_cases(a, b, pattern)
    print(f"bench runs: {bs} identical, {bd} different; e2e runs: {es} identical, {ed} different")
    sys.exit(1 if bd or ed else 0)


if __name__ == "__main__":
    main()
