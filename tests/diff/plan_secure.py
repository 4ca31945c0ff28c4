#!/usr/bin/env python3
"""Secure plans against a brute-force check written here.

A plan is secure when from every possible initial state each of its steps
is executable and the goal holds at the end. For the bomb-in-the-toilet
family (which package holds the bomb is unknown) and a door that may be
locked, every plan zeko prints under a security check method must be
secure (soundness) and every secure plan must be printed (completeness).
Usage: plan_secure.py <zeko>
"""
import itertools
import os
import subprocess
import sys
import tempfile

BOMB = """
fluents: armed(P) requires package(P). somearmed. dangerous.
actions: dunk(P) requires package(P).
always: executable dunk(P).
caused -armed(P) after dunk(P).
inertial armed(P).
inertial -armed(P).
caused dangerous if armed(P).
initially: total armed(P).
caused somearmed if armed(P).
caused false if not somearmed.
caused false if armed(P), armed(Q), P <> Q.
goal: not dangerous ?
"""

DOOR = """
fluents: locked. opened.
actions: unlock. open.
always: executable unlock.
executable open if -locked.
caused -locked after unlock.
caused opened after open.
inertial locked.
inertial -locked.
inertial opened.
initially: total locked.
goal: opened ?
"""


def bomb(n):
    packages = ["p%d" % i for i in range(1, n + 1)]

    def secure(plan):
        for bomb_in in packages:
            armed = {bomb_in}
            for step in plan:
                armed -= {a[5:-1] for a in step}
            if armed:
                return False
        return True

    return {"plan": BOMB, "background": "".join("package(%s). " % p for p in packages) + "\n",
            "actions": ["dunk(%s)" % p for p in packages], "secure": secure}


def door():
    def secure(plan):
        for locked in (True, False):
            opened = False
            for step in plan:
                if "open" in step and locked:
                    return False  # not executable: the plan is abandoned
                if "unlock" in step:
                    locked = False
                if "open" in step:
                    opened = True
            if not opened:
                return False
        return True

    return {"plan": DOOR, "background": "", "actions": ["unlock", "open"], "secure": secure}


def all_plans(actions, length):
    steps = [frozenset(c) for k in range(len(actions) + 1) for c in itertools.combinations(actions, k)]
    return itertools.product(steps, repeat=length)


def zeko_secure(zeko, problem, length, option):
    with tempfile.TemporaryDirectory() as d:
        plan, bg = os.path.join(d, "p.plan"), os.path.join(d, "bg.dl")
        open(plan, "w").write(problem["plan"])
        open(bg, "w").write(problem["background"])
        p = subprocess.run([zeko, "-silent", option, "-planlength=%d" % length, plan, bg],
                           capture_output=True, text=True, timeout=300)
    if p.returncode != 0:
        raise SystemExit("zeko failed (%d): %s" % (p.returncode, p.stderr))
    plans = []
    for line in p.stdout.splitlines():
        if not line.startswith("PLAN"):
            continue
        body = line.split(": ", 1)[1] if length else ""
        steps = tuple(frozenset() if s == "(no action)" else frozenset(s.split(", ")) for s in body.split("; ")) if length else ()
        plans.append(steps)
    if len(plans) != len(set(plans)):
        raise SystemExit("a plan was printed twice under %s" % option)
    return set(plans)


def main():
    zeko = sys.argv[1]
    failures = 0
    cases = [("bomb2", bomb(2), [1, 2]), ("bomb3", bomb(3), [1, 2]), ("door", door(), [1, 2, 3])]
    for name, problem, lengths in cases:
        for length in lengths:
            expected = {p for p in all_plans(problem["actions"], length) if problem["secure"](p)}
            for option in ("-FPsec", "-FPcheck=1", "-FPcheck=2"):
                got = zeko_secure(zeko, problem, length, option)
                unsound, missed = got - expected, expected - got
                if unsound or missed:
                    failures += 1
                    print("%s, length %d, %s: %d insecure plans printed, %d secure plans missed"
                          % (name, length, option, len(unsound), len(missed)))
    if failures:
        sys.exit(1)
    print("secure plans agree with the brute force")


if __name__ == "__main__":
    main()
