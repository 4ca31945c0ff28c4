#!/usr/bin/env python3
"""Backjumping changes nothing but the statistics: on random programs the
whole output (standard output, standard error, exit status) of zeko and of
the same build with a search that backtracks one level at a time must be
byte for byte the same, under several option sets per program (all answer
sets in order, the first one, the first three, brave and cautious queries,
weak constraints with and without a cost bound).

usage: backjump_diff.py <zeko> <zeko_chronological> <count> [seed]
(count is multiplied by ZEKO_TEST_SCALE; ZEKO_TEST_JOBS programs are checked
at a time, see scale.py)

Besides the families of randprog it generates search-heavy programs
(colouring, satisfiability, strategic companies) where levels fail without
their own choice; it fails as well when no run at all skipped a level, which
would mean the test no longer exercises backjumping. Needs no peer.
"""
import hashlib
import os
import random
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import randprog  # noqa: E402
import run_diff  # noqa: E402
import scale  # noqa: E402


def colouring(rng, p=None, tag=""):
    """Random graphs near the colourability threshold, some colours fixed."""
    p = p or randprog.Program()
    nodes, colours = rng.randint(5, 11), rng.choice([3, 3, 4])
    edges = set()
    while len(edges) < int(nodes * rng.uniform(1.8, 2.6)):
        a, b = rng.sample(range(nodes), 2)
        edges.add((min(a, b), max(a, b)))
    p.add(" ".join("node%s(%d)." % (tag, n) for n in range(nodes)))
    p.add(" ".join("edge%s(%d,%d)." % ((tag,) + e) for e in sorted(edges)))
    p.add(" v ".join("col%s(X,%d)" % (tag, c) for c in range(colours)) + " :- node%s(X)." % tag)
    p.add(":- edge%s(X,Y), col%s(X,C), col%s(Y,C)." % (tag, tag, tag))
    if rng.random() < 0.5:
        p.add(":- col%s(0,0), not col%s(1,1)." % (tag, tag))
    return p


def sat(rng, p=None, tag=""):
    """Random 3-CNF over guessed atoms near the threshold, as constraints."""
    p = p or randprog.Program()
    n = rng.randint(6, 16)
    p.add(" ".join("x%s%d v nx%s%d." % (tag, i, tag, i) for i in range(n)))
    for _ in range(int(n * rng.uniform(3.8, 4.8))):
        body = ", ".join(("x%s%d" if rng.random() < 0.5 else "nx%s%d") % (tag, v) for v in rng.sample(range(n), 3))
        p.add(":- %s." % body)
    if rng.random() < 0.3:
        p.add("y%s :- x%s0, not x%s1. :- y%s, x%s2." % ((tag,) * 5))
    return p


def stratcomp(rng, p=None, tag=""):
    """Small strategic-companies instances: disjunctive and not head-cycle-free."""
    p = p or randprog.Program()
    n = rng.randint(5, 12)
    for prod in range(2 * n):
        makers = [rng.randrange(n) for _ in range(rng.randint(2, 4))]
        makers += [makers[-1]] * (4 - len(makers))
        p.add("prod%s(%d,%s)." % (tag, prod, ",".join(map(str, makers))))
    for c in rng.sample(range(n), n // 2):
        p.add("contr%s(%d,%d,%d)." % (tag, c, rng.randrange(n), rng.randrange(n)))
    p.add("strat%s(A) v strat%s(B) v strat%s(C) v strat%s(D) :- prod%s(P,A,B,C,D)." % ((tag,) * 5))
    p.add("strat%s(W) :- contr%s(W,X,Y), strat%s(X), strat%s(Y)." % ((tag,) * 4))
    if rng.random() < 0.4:
        p.add(":- strat%s(0), strat%s(1)." % (tag, tag))
    return p


def mixture(rng):
    """Independent parts side by side, often one without answer sets: a part
    fails whatever the others chose, so the levels of the others in between
    are left at once."""
    p = randprog.Program()
    for k in range(rng.randint(2, 4)):
        rng.choice([colouring, sat, sat, stratcomp])(rng, p, "_%d" % k)
    return p


def weak_sat(rng):
    """Satisfiability with weak constraints over the guessed atoms."""
    p = mixture(rng) if rng.random() < 0.5 else sat(rng, None, "_0")
    for i in range(rng.randint(2, 6)):
        p.add(":~ x_0%d. [%d:%d]" % (i, rng.randint(1, 4), rng.randint(1, 2)))
    return p


PLAIN = [[], ["-n=1"], ["-n=3"]]
# Independent parts multiply their answer sets: not all of them.
BOUNDED = [["-n=1"], ["-n=3"], ["-n=40"]]
# (generator, option sets, whether the program carries a query)
FAMILIES = [
    (mixture, BOUNDED, False),
    (mixture, BOUNDED, False),
    (mixture, [["-n=1", "--pospts"], ["-n=3", "-OH-"], ["-n=5", "--ptcache=1", "--nocomplpt"]], False),
    (colouring, PLAIN, False),
    (sat, PLAIN, False),
    (stratcomp, PLAIN, False),
    (weak_sat, [["-n=1"], ["-n=5"], ["-costbound=3,2", "-n=40"]], False),
    (randprog.normal, PLAIN, False),
    (randprog.disjunctive, PLAIN, False),
    (randprog.headcycle, PLAIN, False),
    (randprog.qbf, [[], ["-n=1"]], False),
    (randprog.aggregates, PLAIN, False),
    (randprog.weak, [[], ["-n=1"], ["-costbound=2,2"]], False),
    (randprog.query_disjunctive, [["-brave"], ["-cautious"]], True),
    (randprog.query_unstratified, [["-brave"], ["-cautious"]], True),
]
CHOICES = re.compile(r"Choice Points\s*:\s*(\d+)")


def run(binary, path, options):
    """(exit status, standard output, standard error); an output past a few
    megabytes is kept as its digest."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.run([binary] + options + [path], stdout=out, stderr=subprocess.PIPE, timeout=scale.timeout(120))
        size = out.tell()
        out.seek(0)
        if size <= 1 << 22:
            text = out.read()
        else:
            digest = hashlib.sha256()
            for chunk in iter(lambda: out.read(1 << 20), b""):
                digest.update(chunk)
            text = ("(%d bytes, sha256 %s)\n" % (size, digest.hexdigest())).encode()
    return p.returncode, text, p.stderr


def choice_points(binary, path, options):
    _, out, err = run(binary, path, options + ["-stats"])
    m = CHOICES.search((out + err).decode(errors="replace"))
    return int(m.group(1)) if m else None


def check(job):
    """One program under every option set: the differences found, and the
    choice points of both searches."""
    index, seed, d, fast, slow = job
    rng = random.Random(seed * 100003 + index)
    make, option_sets, queried = FAMILIES[index % len(FAMILIES)]
    prog = make(rng)
    text = run_diff.query_texts(prog)[0] if queried else prog.text()
    path = os.path.join(d, "p%d.dl" % index)
    with open(path, "w") as f:
        f.write(text)
    problems, counts = [], (None, None)
    try:
        for options in option_sets:
            mine, theirs = run(fast, path, options), run(slow, path, options)
            if mine != theirs:
                problems.append("DIFFERENT OUTPUT (%s, program %d, seed %d, options %s):\n%s\nbackjumping:\n%s%s"
                                "chronological:\n%s%s" % (make.__name__, index, seed, " ".join(options) or "(none)",
                                                          text, mine[1].decode(), mine[2].decode(), theirs[1].decode(),
                                                          theirs[2].decode()))
        counts = (choice_points(fast, path, option_sets[0]), choice_points(slow, path, option_sets[0]))
    except subprocess.TimeoutExpired as e:
        # Named with its program, and the other programs still checked.
        problems.append("TIMEOUT (%s, program %d, seed %d) after %d s: %s\n%s"
                        % (make.__name__, index, seed, e.timeout, " ".join(e.cmd), text))
    os.unlink(path)
    return problems, counts


def main():
    fast, slow, count = sys.argv[1], sys.argv[2], scale.count(int(sys.argv[3]))
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    failures, fewer, saved = 0, 0, 0
    with tempfile.TemporaryDirectory(prefix="zeko-backjump-") as d:
        jobs = [(i, seed, d, fast, slow) for i in range(count)]
        with ThreadPoolExecutor(max_workers=scale.jobs()) as pool:
            for problems, (mine, theirs) in pool.map(check, jobs):
                for problem in problems:
                    failures += 1
                    if failures <= 5:
                        print(problem)
                if mine is not None and theirs is not None:
                    if mine > theirs:
                        failures += 1
                        print("MORE CHOICE POINTS with backjumping: %d against %d" % (mine, theirs))
                    elif mine < theirs:
                        fewer += 1
                        saved += theirs - mine
    print("%d programs: %s; backjumping saved choice points on %d of them (%d in all)"
          % (count, "%d differences" % failures if failures else "outputs identical", fewer, saved))
    if fewer == 0:
        print("no run skipped a level: backjumping is not exercised")
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
