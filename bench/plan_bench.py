#!/usr/bin/env python3
"""Planning benchmarks: blocks world under -FP (questions answered from a
file) against clingo on a hand-written encoding of the same domain, and bomb
in the toilet under -FPsec with its security checks and cache hits.

usage: bench/plan_bench.py <build dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run  # noqa: E402

# The domains are those of the planning tests.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "diff"))
from plan_peer import BLOCKS  # noqa: E402
from plan_secure import BOMB  # noqa: E402

BLOCKS_PEER = """time(0..n). step(0..n-1).
location(table). location(B) :- block(B).
{ move(B,L,T) : block(B), location(L), B != L } 1 :- step(T).
blocked(B,T) :- on(B1,B,T), block(B), time(T).
:- move(B,L,T), blocked(B,T).
:- move(B,L,T), blocked(L,T), block(L).
on(B,L,T+1) :- move(B,L,T).
moved(B,T) :- move(B,L,T).
on(B,L,T+1) :- on(B,L,T), step(T), not moved(B,T).
"""

def tower(n):
    """A tower b1 on b2 ... on bn to be reversed: n moves at the least."""
    blocks = ["b%d" % i for i in range(1, n + 1)]
    below = blocks[1:] + ["table"]
    initial = list(zip(blocks, below))
    goal = list(zip(blocks[::-1], blocks[::-1][1:] + ["table"]))
    facts = "".join("block(%s). location(%s). " % (b, b) for b in blocks) + "location(table).\n"
    plan = BLOCKS + "initially: " + " ".join("on(%s,%s)." % p for p in initial) + "\n"
    plan += "goal: " + ", ".join("on(%s,%s)" % p for p in goal) + " ? (%d)\n" % n
    peer = "#const n=%d.\n" % n + BLOCKS_PEER + "".join("block(%s). " % b for b in blocks) + "\n"
    peer += "".join("on(%s,%s,0). " % p for p in initial) + "\n"
    peer += ":- " + ", ".join("not on(%s,%s,n)" % p for p in goal[:1]) + ".\n"
    peer += "".join(":- not on(%s,%s,n).\n" % p for p in goal[1:])
    return plan, facts, peer


def statistic(lines, label):
    for line in lines:
        if line.startswith(label):
            return line.split(":", 1)[1].strip()
    return "-"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    run.MEASURE = os.path.join(build, "bench", "measure")
    zeko = os.path.join(build, "zeko")
    clingo = shutil.which("clingo")
    with tempfile.TemporaryDirectory(prefix="zeko-plan-bench-") as d:
        answers = os.path.join(d, "answers")
        with open(answers, "w") as f:
            f.write("n\nn\n")
        print(f"{'benchmark':<22} {'zeko s':>8} {'MiB':>7} {'clingo s':>9} {'MiB':>7} {'time x':>7} {'mem x':>7}")
        for n in (6, 8, 10):
            plan, facts, peer = tower(n)
            p, f, c = (os.path.join(d, x) for x in ("bw.plan", "bw.dl", "bw.lp"))
            open(p, "w").write(plan)
            open(f, "w").write(facts)
            open(c, "w").write(peer)
            zt, zm, zs = run.run_measured([zeko, "-silent", "-FP", "-n=1", p, f], stdin_path=answers)
            line = f"{'blocks-%d' % n:<22} {zt:8.2f} {zm:7.1f}"
            if clingo:
                ct, cm, _ = run.run_measured([clingo, "-n", "1", c])
                line += f" {ct:9.2f} {cm:7.1f} {zt / max(ct, 1e-3):7.2f} {zm / max(cm, 1e-3):7.2f}"
            print(line + ("" if zs == 0 else f"  zeko status {zs}"))
        print(f"\n{'benchmark':<22} {'zeko s':>8} {'MiB':>7} {'checks':>9} {'cache hits':>11}")
        for n in (8, 16):
            p, f = os.path.join(d, "bomb.plan"), os.path.join(d, "bomb.dl")
            open(p, "w").write(BOMB.replace("goal: not dangerous ?", "goal: not dangerous ? (1)"))
            open(f, "w").write(" ".join("package(p%d)." % i for i in range(n)) + "\n")
            zt, zm, zs = run.run_measured([zeko, "-silent", "-FPsec", p, f])
            out = subprocess.run([zeko, "-silent", "-FPsec", "-stats++", p, f], capture_output=True, text=True)
            counts = statistic(out.stderr.splitlines(), "Plan sec.checks/cache hits").split("/")
            print(f"{'bomb-%d' % n:<22} {zt:8.2f} {zm:7.1f} {counts[0]:>9} {counts[-1]:>11}")


if __name__ == "__main__":
    main()
