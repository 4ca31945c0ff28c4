#!/usr/bin/env python3
"""Times zeko on generated inputs, and clingo/gringo on the same ones when
they are installed, and prints the ratios (zeko / peer) of time and peak memory.

usage: bench/run.py [--heuristics] [--reference <build dir>] <build dir> [name-filter]

With --heuristics, search benchmarks also report zeko's choice points, and its
time and choice points with the heuristics off (-OH-). With --reference, the
brave and cautious query benchmarks also time the zeko of that build (once,
cut off after 120 s).

Micro benchmarks are programs built in <build dir>/bench that report their own
figures. Program benchmarks come from the generators in bench/programs.py.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


MEASURE = None


def run_measured(argv, stdin_path=None, timeout=900):
    """Runs a command through the measure helper (so that the child's peak
    memory is its own); returns (seconds, peak MiB, exit status)."""
    with open(stdin_path or os.devnull, "rb") as stdin:
        # coreutils timeout ends the measured program itself, not just the helper.
        p = subprocess.run([MEASURE, "timeout", str(timeout)] + argv, stdin=stdin, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    for line in p.stderr.decode(errors="replace").splitlines():
        if line.startswith("MEASURE "):
            _, seconds, kib, status = line.split()
            if int(status) == 124:
                return float("nan"), float("nan"), 124
            return float(seconds), int(kib) / 1024.0, int(status)
    return float("nan"), float("nan"), -1


def write_programs(directory, bench):
    """Writes a benchmark's program for zeko and for its peer; their paths."""
    zpath = os.path.join(directory, bench.name + ".dl")
    cpath = os.path.join(directory, bench.name + ".lp")
    with open(zpath, "w") as f:
        f.write(bench.zeko_program)
    with open(cpath, "w") as f:
        f.write(bench.peer_program)
    return zpath, cpath


def choice_points(argv, path, timeout=120):
    """zeko's "Choice Points" statistic on a program, or None past the timeout."""
    try:
        p = subprocess.run(["timeout", str(timeout)] + argv + ["-stats", path], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=timeout + 10)
    except subprocess.TimeoutExpired:
        return None
    for line in p.stdout.splitlines():
        if line.startswith("Choice Points"):
            return int(line.split(":")[1])
    return None


def micro(build, pattern):
    for name in sorted(os.listdir(os.path.join(build, "bench"))):
        path = os.path.join(build, "bench", name)
        if name.startswith("bench_") and os.access(path, os.X_OK) and os.path.isfile(path) and \
                (not pattern or pattern in name):
            out = subprocess.run([path], stdout=subprocess.PIPE, text=True).stdout.strip()
            print(f"{name[6:]:<28} {out}")


def programs(build, pattern, heuristics=False):
    try:
        import programs as gen
    except ImportError:
        return
    zeko = os.path.join(build, "zeko")
    clingo = shutil.which("clingo")
    gringo = shutil.which("gringo")
    print(f"{'benchmark':<28} {'zeko s':>8} {'MiB':>7} {'peer s':>8} {'MiB':>7} {'time x':>7} {'mem x':>7}" +
          (f" {'choices':>9} {'-OH- s':>8} {'choices':>9}" if heuristics else ""))
    with tempfile.TemporaryDirectory(prefix="zeko-bench-") as d:
        for b in gen.benchmarks():
            if pattern and pattern not in b.name:
                continue
            zpath, cpath = write_programs(d, b)
            more = []
            for name, text in getattr(b, "zeko_files", {}).items():
                more.append(os.path.join(d, name))
                with open(more[-1], "w") as f:
                    f.write(text)
            zt, zm, zs = run_measured([zeko] + b.zeko_args + [zpath] + more)
            peer = {"clingo": clingo, "gringo": gringo}.get(b.peer)
            if peer:
                pt, pm, ps = run_measured([peer] + b.peer_args + [cpath], timeout=b.peer_timeout or 900)
                extra = ""
                if heuristics and b.peer == "clingo":
                    args = [zeko] + b.zeko_args
                    ot, _, _ = run_measured(args + ["-OH-", zpath], timeout=120)
                    extra = f" {fmt(choice_points(args, zpath)):>9} {ot:8.2f} {fmt(choice_points(args + ['-OH-'], zpath)):>9}"
                print(f"{b.name:<28} {zt:8.2f} {zm:7.1f} {pt:8.2f} {pm:7.1f} {zt / max(pt, 1e-3):7.2f} "
                      f"{zm / max(pm, 1e-3):7.2f}" + extra + ("" if zs in (0, 1) else f"  zeko status {zs}"))
            else:
                print(f"{b.name:<28} {zt:8.2f} {zm:7.1f} {'-':>8} {'-':>7}" +
                      ("" if zs in (0, 1) else f"  zeko status {zs}"))


def queries(build, pattern):
    """Query benchmarks: zeko with magic sets, zeko with -OMS-, clingo."""
    try:
        import programs as gen
    except ImportError:
        return
    zeko = os.path.join(build, "zeko")
    clingo = shutil.which("clingo")
    print(f"{'query benchmark':<28} {'magic s':>8} {'MiB':>7} {'-OMS- s':>8} {'MiB':>7} {'clingo s':>8} {'MiB':>7}"
          f" {'-OMS- x':>8} {'clingo x':>8}")
    with tempfile.TemporaryDirectory(prefix="zeko-bench-") as d:
        for b in gen.query_benchmarks():
            if pattern and pattern not in b.name:
                continue
            zpath, cpath = write_programs(d, b)
            # The best of three runs: the ratios of short runs suffer most from noise.
            def best(argv):
                return min(run_measured(argv)[:2] for _ in range(3))
            mt, mm = best([zeko] + b.zeko_args + [zpath])
            ot, om = best([zeko] + b.zeko_args + ["-OMS-", zpath])
            ct, cm = best([clingo] + b.peer_args + [cpath]) if clingo else (float("nan"),) * 2
            print(f"{b.name:<28} {mt:8.2f} {mm:7.1f} {ot:8.2f} {om:7.1f} {ct:8.2f} {cm:7.1f}"
                  f" {ot / max(mt, 1e-3):8.1f} {ct / max(mt, 1e-3):8.1f}")


def consequences(build, pattern, reference=None):
    """Brave and cautious queries with variables: zeko (with magic sets and
    with -OMS-), optionally a reference build, and clingo's brave or
    cautious enumeration, each the best of five runs."""
    try:
        import programs as gen
    except ImportError:
        return
    zeko = os.path.join(build, "zeko")
    clingo = shutil.which("clingo")
    print(f"{'consequences':<28} {'zeko s':>8} {'-OMS- s':>8} {'clingo s':>8} {'x clingo':>8} {'-OMS- x':>8}" +
          (f" {'ref s':>8} {'ref x':>8}" if reference else ""))
    with tempfile.TemporaryDirectory(prefix="zeko-bench-") as d:
        for b in gen.consequence_benchmarks():
            if pattern and pattern not in b.name:
                continue
            zpath, cpath = write_programs(d, b)

            def best(argv, runs=5, timeout=900):
                t = min(run_measured(argv, timeout=timeout)[0] for _ in range(runs))
                return t

            zt = best([zeko] + b.zeko_args + [zpath])
            ot = best([zeko] + b.zeko_args + ["-OMS-", zpath])
            ct = best([clingo] + b.peer_args + [cpath]) if clingo else float("nan")
            line = f"{b.name:<28} {zt:8.3f} {ot:8.3f} {ct:8.3f} {zt / max(ct, 1e-3):8.2f} {ot / max(ct, 1e-3):8.2f}"
            if reference:
                # Once, and cut off: the reference may take minutes.
                rt = best([os.path.join(reference, "zeko")] + b.zeko_args + [zpath], runs=1, timeout=120)
                line += f" {rt:8.2f} {rt / max(ct, 1e-3):8.1f}" if rt == rt else f" {'>120':>8} {'-':>8}"
            print(line)


def fmt(value):
    return "-" if value is None else str(value)


def main():
    global MEASURE
    argv = sys.argv[1:]
    heuristics = "--heuristics" in argv
    argv = [a for a in argv if a != "--heuristics"]
    reference = None
    if "--reference" in argv:
        at = argv.index("--reference")
        reference = argv[at + 1]
        del argv[at:at + 2]
    build = argv[0] if argv else "build"
    MEASURE = os.path.join(build, "bench", "measure")
    pattern = argv[1] if len(argv) > 1 else ""
    micro(build, pattern)
    programs(build, pattern, heuristics)
    queries(build, pattern)
    consequences(build, pattern, reference)


if __name__ == "__main__":
    main()
