#!/usr/bin/env python3
"""Times zeko on generated inputs, and clingo/gringo on the same ones when
they are installed, and prints the ratios (zeko / peer) of time and peak memory.

usage: bench/run.py <build dir> [name-filter]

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


def run_measured(argv, stdin_path=None, timeout=600):
    """Runs a command; returns (seconds, peak MiB, exit status, stdout)."""
    start = time.monotonic()
    with open(stdin_path or os.devnull, "rb") as stdin:
        p = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = p.stdout.read()
        _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.monotonic() - start
    return elapsed, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status), out


def micro(build):
    for name in sorted(os.listdir(os.path.join(build, "bench"))):
        path = os.path.join(build, "bench", name)
        if name.startswith("bench_") and os.access(path, os.X_OK) and os.path.isfile(path):
            out = subprocess.run([path], stdout=subprocess.PIPE, text=True).stdout.strip()
            print(f"{name[6:]:<28} {out}")


def programs(build, pattern):
    try:
        import programs as gen
    except ImportError:
        return
    zeko = os.path.join(build, "zeko")
    clingo = shutil.which("clingo")
    gringo = shutil.which("gringo")
    print(f"{'benchmark':<28} {'zeko s':>8} {'MiB':>7} {'peer s':>8} {'MiB':>7} {'time x':>7} {'mem x':>7}")
    with tempfile.TemporaryDirectory(prefix="zeko-bench-") as d:
        for b in gen.benchmarks():
            if pattern and pattern not in b.name:
                continue
            zpath = os.path.join(d, b.name + ".dl")
            cpath = os.path.join(d, b.name + ".lp")
            with open(zpath, "w") as f:
                f.write(b.zeko_program)
            with open(cpath, "w") as f:
                f.write(b.peer_program)
            zt, zm, zs, _ = run_measured([zeko] + b.zeko_args + [zpath])
            peer = {"clingo": clingo, "gringo": gringo}.get(b.peer)
            if peer:
                pt, pm, ps, _ = run_measured([peer] + b.peer_args + [cpath])
                print(f"{b.name:<28} {zt:8.2f} {zm:7.1f} {pt:8.2f} {pm:7.1f} {zt / max(pt, 1e-3):7.2f} "
                      f"{zm / max(pm, 1e-3):7.2f}" + ("" if zs in (0, 1) else f"  zeko status {zs}"))
            else:
                print(f"{b.name:<28} {zt:8.2f} {zm:7.1f} {'-':>8} {'-':>7}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    pattern = sys.argv[2] if len(sys.argv) > 2 else ""
    micro(build)
    programs(build, pattern)


if __name__ == "__main__":
    main()
