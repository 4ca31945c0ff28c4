#!/usr/bin/env python3
"""Plans of small planning domains against a breadth-first search over states.

For every domain and plan length, the set of plans that zeko prints with
-FPopt must equal the set of action sequences that a search over the
domain's states, written here independently of the translation, finds
(for the domain with costs: the cheapest ones, with their cost).
Usage: plan_peer.py <zeko>
"""
import itertools
import os
import subprocess
import sys
import tempfile

SWITCH = """
fluents: on.
actions: toggle.
always: executable toggle.
caused on after toggle, -on.
caused -on after toggle, on.
inertial on.
inertial -on.
initially: -on.
goal: on ?
"""

BLOCKS = """
fluents: on(B,L) requires block(B), location(L).
         blocked(B) requires block(B).
actions: move(B,L) requires block(B), location(L).
always: executable move(B,L) if B <> L.
nonexecutable move(B,L) if blocked(B).
nonexecutable move(B,L) if blocked(L).
caused on(B,L) after move(B,L).
caused -on(B,L) after move(B,L1), on(B,L), L <> L1.
caused blocked(B) if on(B1,B).
inertial on(B,L).
noConcurrency.
"""

TRAVEL = """
fluents: at(X) requires town(X).
actions: go(X,Y) requires road(X,Y,C) costs C where road(X,Y,C).
always: executable go(X,Y) if at(X).
caused at(Y) after go(X,Y).
caused -at(X) after go(X,Y).
inertial at(X).
noConcurrency.
initially: at(a).
goal: at(d) ?
"""
ROADS = {("a", "b"): 1, ("b", "d"): 1, ("a", "c"): 1, ("c", "d"): 2, ("a", "d"): 4, ("b", "c"): 1}


def blocks_problem(blocks, initial, goal):
    locations = blocks + ["table"]
    bg = "".join("block(%s). " % b for b in blocks) + "".join("location(%s). " % l for l in locations) + "\n"
    text = BLOCKS + "initially: " + " ".join("on(%s,%s)." % p for p in initial) + "\n"
    text += "goal: " + ", ".join("on(%s,%s)" % p for p in goal) + " ?\n"
    actions = [(b, l) for b in blocks for l in locations if b != l]

    def executable(state, a):
        b, l = a
        return not any(x == b for _, x in state) and (l == "table" or not any(x == l for _, x in state))

    def effect(state, a):
        b, l = a
        return frozenset({p for p in state if p[0] != b} | {(b, l)})

    return {
        "plan": text, "background": bg, "initial": frozenset(initial), "actions": actions,
        "name": lambda a: "move(%s,%s)" % a, "executable": executable, "effect": effect,
        "goal": lambda s: set(goal) <= s, "cost": lambda a: 0,
    }


def switch_problem():
    return {
        "plan": SWITCH, "background": "", "initial": False, "actions": ["toggle"], "name": lambda a: a,
        "executable": lambda s, a: True, "effect": lambda s, a: not s, "goal": lambda s: s, "cost": lambda a: 0,
    }


def travel_problem():
    bg = "".join("town(%s). " % t for t in "abcd") + "".join("road(%s,%s,%d). " % (x, y, c) for (x, y), c in ROADS.items())
    return {
        "plan": TRAVEL, "background": bg + "\n", "initial": "a", "actions": list(ROADS), "name": lambda a: "go(%s,%s)" % a,
        "executable": lambda s, a: a[0] == s, "effect": lambda s, a: a[1], "goal": lambda s: s == "d",
        "cost": lambda a: ROADS[a],
    }


def search(problem, length):
    """Every sequence of at most one action per step that reaches the goal: (plan, cost)."""
    found = {}
    frontier = [((), problem["initial"], 0)]
    for _ in range(length):
        nxt = []
        for plan, state, cost in frontier:
            nxt.append((plan + ("(no action)",), state, cost))
            for a in problem["actions"]:
                if problem["executable"](state, a):
                    nxt.append((plan + (problem["name"](a),), problem["effect"](state, a), cost + problem["cost"](a)))
        frontier = nxt
    for plan, state, cost in frontier:
        if problem["goal"](state):
            found[plan] = cost
    return found


def zeko_plans(zeko, problem, length, costs):
    with tempfile.TemporaryDirectory() as d:
        plan, bg = os.path.join(d, "p.plan"), os.path.join(d, "bg.dl")
        open(plan, "w").write(problem["plan"])
        open(bg, "w").write(problem["background"])
        p = subprocess.run([zeko, "-silent", "-FPopt", "-planlength=%d" % length, plan, bg],
                           capture_output=True, text=True, timeout=300)
    if p.returncode != 0:
        raise SystemExit("zeko failed (%d): %s" % (p.returncode, p.stderr))
    plans = {}
    for line in p.stdout.splitlines():
        if not line.startswith("PLAN: "):
            continue
        body, cost = line[6:], 0
        if "  COST: " in body:
            body, c = body.split("  COST: ")
            cost = int(c)
        steps = tuple(s.split(":")[0] for s in body.split("; ")) if length else ()
        plans[steps] = cost
    return plans


def main():
    zeko = sys.argv[1]
    problems = [
        ("switch", switch_problem(), range(0, 5), False),
        ("blocks3", blocks_problem(["a", "b", "c"], [("a", "table"), ("b", "a"), ("c", "table")],
                                   [("a", "b"), ("b", "c")]), range(0, 5), False),
        ("blocks4", blocks_problem(["a", "b", "c", "d"], [("a", "table"), ("b", "a"), ("c", "b"), ("d", "table")],
                                   [("b", "c"), ("c", "d")]), range(2, 5), False),
        ("travel", travel_problem(), range(0, 5), True),
    ]
    failures = 0
    for name, problem, lengths, costs in problems:
        for length in lengths:
            expected = search(problem, length)
            if costs and expected:
                best = min(expected.values())
                expected = {p: c for p, c in expected.items() if c == best}
            got = zeko_plans(zeko, problem, length, costs)
            if not costs:
                expected = {p: 0 for p in expected}
            if got != expected:
                failures += 1
                print("%s, length %d: zeko %d plans, search %d" % (name, length, len(got), len(expected)))
                for p in sorted(set(got) ^ set(expected))[:5]:
                    print("   only in %s: %s" % ("zeko" if p in got else "search", "; ".join(p)))
    if failures:
        sys.exit(1)
    print("all plan sets equal")


if __name__ == "__main__":
    main()
