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
import answers_diff  # noqa: E402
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


def hamiltonian(rng, p=None, tag=""):
    """A Hamiltonian cycle of a small directed graph, built by reachability
    from node 0: the reachability is a cyclic component whose unfounded sets
    the search derives."""
    p = p or randprog.Program()
    n = rng.randint(5, 10)
    edges = set()
    if rng.random() < 0.5:  # a hidden cycle: an answer set exists
        order = list(range(n))
        rng.shuffle(order)
        edges.update((order[i], order[(i + 1) % n]) for i in range(n))
    for a in range(n):  # a way out and a way in for every node
        edges.add((a, rng.choice([b for b in range(n) if b != a])))
        edges.add((rng.choice([b for b in range(n) if b != a]), a))
    while len(edges) < int(n * rng.uniform(1.8, 2.8)):
        a, b = rng.sample(range(n), 2)
        edges.add((a, b))
    p.add(" ".join("hnode%s(%d)." % (tag, i) for i in range(n)))
    p.add(" ".join("hedge%s(%d,%d)." % ((tag,) + e) for e in sorted(edges)))
    p.add("hin%s(X,Y) v hout%s(X,Y) :- hedge%s(X,Y)." % ((tag,) * 3))
    p.add(":- hin%s(X,Y), hin%s(X,Z), Y != Z." % (tag, tag))
    p.add(":- hin%s(X,Y), hin%s(Z,Y), X != Z." % (tag, tag))
    p.add("hreach%s(Y) :- hin%s(0,Y)." % (tag, tag))
    p.add("hreach%s(Y) :- hreach%s(X), hin%s(X,Y)." % ((tag,) * 3))
    p.add(":- hnode%s(X), not hreach%s(X)." % (tag, tag))
    return p


def mixture_cycles(rng):
    """Hamiltonian cycles beside colourings and satisfiability: failures of
    one part recur whatever the others chose."""
    p = randprog.Program()
    for k in range(rng.randint(2, 3)):
        rng.choice([hamiltonian, hamiltonian, colouring, sat])(rng, p, "_%d" % k)
    return p


def planning(rng):
    """A walk on a small grid with walls in a given number of steps, one
    move a step, through a key cell: a planning encoding over time steps."""
    p = randprog.Program()
    size, steps = rng.randint(3, 4), rng.randint(3, 7)
    free = [(x, y) for x in range(size) for y in range(size)
            if (x, y) in ((0, 0), (size - 1, size - 1)) or rng.random() > 0.25]
    key = rng.choice(free)
    p.add("#maxint = %d." % (max(size, steps) + 1), "")
    p.add(" ".join("cell(%d,%d)." % c for c in free))
    p.add("time(0..%d). step(1..%d). at(0,0,0). dir(n). dir(s). dir(e). dir(w)." % (steps, steps))
    if rng.random() < 0.5:
        p.add("dir(stay).")
    p.add("go(D,T) v nogo(D,T) :- dir(D), step(T).")
    p.add(":- go(D,T), go(E,T), D != E.")
    p.add("some(T) :- go(D,T).")
    p.add(":- step(T), not some(T).")
    p.add("at(X,Y1,T) :- at(X,Y,T0), go(n,T), time(T0), T = T0 + 1, Y1 = Y + 1, cell(X,Y1).")
    p.add("at(X,Y1,T) :- at(X,Y,T0), go(s,T), time(T0), T = T0 + 1, Y1 = Y - 1, cell(X,Y1).")
    p.add("at(X1,Y,T) :- at(X,Y,T0), go(e,T), time(T0), T = T0 + 1, X1 = X + 1, cell(X1,Y).")
    p.add("at(X1,Y,T) :- at(X,Y,T0), go(w,T), time(T0), T = T0 + 1, X1 = X - 1, cell(X1,Y).")
    p.add("at(X,Y,T) :- at(X,Y,T0), go(stay,T), time(T0), T = T0 + 1.")
    p.add("placed(T) :- at(X,Y,T), cell(X,Y).")
    p.add(":- time(T), not placed(T).")
    p.add("seen :- at(%d,%d,T)." % key)
    p.add(":- not seen.")
    if rng.random() < 0.7:
        p.add(":- not at(%d,%d,%d)." % (size - 1, size - 1, steps))
    if rng.random() < 0.4:
        p.add(":~ go(D,T), dir(D). [1:1]")
    return p


def knapsack(rng):
    """Items taken under a capacity (#sum or #count), values lost as weak
    constraints, sometimes a second level."""
    p = randprog.Program()
    n = rng.randint(4, 9)
    for i in range(n):
        p.add("item(%d). w(%d,%d). val(%d,%d)." % (i, i, rng.randint(1, 9), i, rng.randint(1, 9)))
    p.add("take(I) v leave(I) :- item(I).")
    if rng.random() < 0.7:
        p.add(":- #sum{W,I : take(I), w(I,W)} > %d." % rng.randint(4, 5 * n))
    else:
        p.add(":- #count{I : take(I)} > %d." % rng.randint(1, n))
    p.add(":~ leave(I), val(I,V). [V:1]")
    if rng.random() < 0.4:
        p.add(":~ take(I), take(J), I < J, w(I,W), w(J,W). [1:2]")
    if rng.random() < 0.3:
        p.add(":- #min{W : take(I), w(I,W)} < %d." % rng.randint(1, 3))
    return p


def schedule(rng):
    """Jobs in slots on machines, with shared resources; lateness at level 2,
    an unsuitable machine at level 1."""
    p = randprog.Program()
    jobs, machines, slots = rng.randint(2, 4), rng.randint(1, 2), rng.randint(2, 3)
    p.add("job(0..%d). machine(0..%d). slot(0..%d)." % (jobs - 1, machines - 1, slots - 1))
    for _ in range(rng.randint(1, jobs)):
        a, b = rng.sample(range(jobs), 2)
        p.add("share(%d,%d)." % (a, b))
    for j in range(jobs):
        p.add("due(%d,%d). bad(%d,%d)." % (j, rng.randrange(slots), j, rng.randrange(machines)))
    p.add("at(J,M,S) v notat(J,M,S) :- job(J), machine(M), slot(S).")
    p.add("placed(J) :- at(J,M,S).")
    p.add(":- job(J), not placed(J).")
    p.add(":- at(J,M,S), at(J,M1,S1), M != M1.")
    p.add(":- at(J,M,S), at(J,M1,S1), S != S1.")
    p.add(":- at(J,M,S), at(K,M,S), J != K.")
    p.add(":- share(J,K), at(J,M,S), at(K,M1,S).")
    p.add("late(J) :- at(J,M,S), due(J,D), S > D.")
    p.add(":~ late(J). [1:2]")
    p.add(":~ at(J,M,S), bad(J,M). [%d:1]" % rng.randint(1, 3))
    return p


def cheap_optimum(rng):
    """Weak constraints that some answer sets leave all satisfied: the
    search meets an answer of the lowest cost, and from then on an equal
    cost is accepted (what rested on the best cost being strict no longer
    holds)."""
    p = mixture(rng) if rng.random() < 0.5 else sat(rng, None, "_0")
    for i in range(rng.randint(2, 5)):
        p.add(":~ x_0%d, nx_0%d. [%d:%d]" % (i, (i + 1) % 6, rng.randint(1, 3), rng.randint(1, 2)))
    if rng.random() < 0.5:
        p.add(":~ x_00. [1:1]")
    return p


def queried(make, atoms):
    """A family with a query over one of the given predicates (name, arity)."""
    def family(rng):
        p = make(rng)
        name, arity = rng.choice(atoms)
        args = [("V%d" % i) if rng.random() < 0.5 else str(rng.randint(0, 2)) for i in range(arity)]
        variables = [a for a in args if a.startswith("V")]
        p.query = (["%s(%s)" % (name, ",".join(args)) if arity else name], variables)
        return p
    family.__name__ = make.__name__ + "_query"
    return family


PLAIN = [[], ["-n=1"], ["-n=3"]]
OPTIMISING = [[], ["-n=1"], ["-n=2", "-wctrace"], ["-costbound=20,1"]]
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
    (hamiltonian, PLAIN, False),
    (mixture_cycles, BOUNDED, False),
    (planning, PLAIN, False),
    (knapsack, OPTIMISING, False),
    (schedule, OPTIMISING, False),
    (cheap_optimum, [["-n=40"], ["-n=3"], ["-wctrace", "-n=5"], ["-costbound=2,2", "-n=20"]], False),
    (queried(hamiltonian, [("hin", 2), ("hreach", 1)]), [["-brave"], ["-cautious"]], True),
    (queried(planning, [("go", 2), ("at", 3)]), [["-brave"], ["-cautious"]], True),
    (queried(knapsack, [("take", 1)]), [["-brave"], ["-cautious"]], True),
    # Answer sets that change no answer are searched no more: the levels
    # where none is left fail on the atoms that could still change one.
    (answers_diff.queried, [["-brave"], ["-cautious"], ["-brave", "-OMS-"], ["-cautious", "-OH-"]], True),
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
    problems, counts, unchecked = [], (None, None), None
    try:
        for options in option_sets:
            mine = run(fast, path, options)
            try:
                theirs = run(slow, path, options)
            except subprocess.TimeoutExpired as e:
                # Learning may decide what the chronological search cannot
                # within the limit; nothing is there to compare with, but
                # the searching build itself must always finish.
                unchecked = "REFERENCE UNDECIDED (%s, program %d, seed %d) after %d s: %s" \
                    % (make.__name__, index, seed, e.timeout, " ".join(e.cmd))
                break
            if mine != theirs:
                problems.append("DIFFERENT OUTPUT (%s, program %d, seed %d, options %s):\n%s\nbackjumping:\n%s%s"
                                "chronological:\n%s%s" % (make.__name__, index, seed, " ".join(options) or "(none)",
                                                          text, mine[1].decode(), mine[2].decode(), theirs[1].decode(),
                                                          theirs[2].decode()))
        if unchecked is None:
            counts = (choice_points(fast, path, option_sets[0]), choice_points(slow, path, option_sets[0]))
    except subprocess.TimeoutExpired as e:
        # Named with its program, and the other programs still checked.
        problems.append("TIMEOUT (%s, program %d, seed %d) after %d s: %s\n%s"
                        % (make.__name__, index, seed, e.timeout, " ".join(e.cmd), text))
    os.unlink(path)
    return problems, counts, unchecked


def main():
    fast, slow, count = sys.argv[1], sys.argv[2], scale.count(int(sys.argv[3]))
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    failures, fewer, saved, undecided = 0, 0, 0, 0
    with tempfile.TemporaryDirectory(prefix="zeko-backjump-") as d:
        jobs = [(i, seed, d, fast, slow) for i in range(count)]
        with ThreadPoolExecutor(max_workers=scale.jobs()) as pool:
            for problems, (mine, theirs), unchecked in pool.map(check, jobs):
                if unchecked is not None:
                    undecided += 1
                    if undecided <= 5:
                        print(unchecked)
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
    if undecided:
        print("%d programs not compared: the chronological search did not decide them" % undecided)
    if undecided * 100 > count:
        print("more than one program in a hundred not compared: the families outgrow the reference")
        failures += 1
    if fewer == 0:
        print("no run skipped a level: backjumping is not exercised")
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
