"""Generated benchmark programs: each in zeko's syntax and translated for a peer."""
import random


class Bench:
    def __init__(self, name, zeko_program, peer_program, zeko_args, peer, peer_args):
        self.name = name
        self.zeko_program = zeko_program
        self.peer_program = peer_program
        self.zeko_args = zeko_args
        self.peer = peer
        self.peer_args = peer_args


def grounding(name, program, peer_program=None):
    """Time to ground and print the instantiation, against gringo --text."""
    return Bench(name, program, peer_program or program, ["-silent", "-instantiate"], "gringo", ["--text"])


def transitive_closure(nodes=2000, edges=8000, seed=1):
    rng = random.Random(seed)
    facts = set()
    while len(facts) < edges:
        facts.add((rng.randrange(nodes), rng.randrange(nodes)))
    text = "".join("e(%d,%d).\n" % f for f in sorted(facts))
    text += "tc(X,Y) :- e(X,Y).\ntc(X,Z) :- tc(X,Y), e(Y,Z).\n"
    return grounding("tc-%d-%d" % (nodes, edges), text)


def same_generation(depth=6, fanout=3):
    lines, nid, frontier = [], 1, [0]
    for _ in range(depth):
        nxt = []
        for parent in frontier:
            for _ in range(fanout):
                lines.append("par(%d,%d)." % (nid, parent))
                nxt.append(nid)
                nid += 1
        frontier = nxt
    lines.append("person(X) :- par(X,Y).")
    lines.append("person(Y) :- par(X,Y).")
    lines.append("sg(X,X) :- person(X).")
    lines.append("sg(X,Y) :- par(X,XP), sg(XP,YP), par(Y,YP).")
    return grounding("samegen-%d-%d" % (depth, fanout), "\n".join(lines) + "\n")


def join3(n=20000, domain=3000, seed=2):
    rng = random.Random(seed)
    lines = []
    for rel in ("r", "s", "t"):
        rows = set()
        while len(rows) < n:
            rows.add((rng.randrange(domain), rng.randrange(domain)))
        lines.extend("%s(%d,%d)." % ((rel,) + row) for row in sorted(rows))
    lines.append("j(X,W) :- r(X,Y), s(Y,Z), t(Z,W).")
    return grounding("join3-%d" % n, "\n".join(lines) + "\n")


def queens_instance(n):
    z = ["d(1..%d)." % n,
         "q(X,Y) v nq(X,Y) :- d(X), d(Y).",
         ":- q(X,Y), q(X,Z), Y < Z.",
         ":- q(X,Y), q(Z,Y), X < Z.",
         ":- q(X1,Y1), q(X2,Y2), X1 < X2, D1 = X2 - X1, D2 = Y2 - Y1, D1 = D2.",
         ":- q(X1,Y1), q(X2,Y2), X1 < X2, D1 = X2 - X1, D2 = Y1 - Y2, D1 = D2.",
         "row(X) :- q(X,Y).",
         ":- d(X), not row(X)."]
    p = ["d(1..%d)." % n,
         "q(X,Y) | nq(X,Y) :- d(X), d(Y).",
         ":- q(X,Y), q(X,Z), Y < Z.",
         ":- q(X,Y), q(Z,Y), X < Z.",
         ":- q(X1,Y1), q(X2,Y2), X1 < X2, X2 - X1 = Y2 - Y1.",
         ":- q(X1,Y1), q(X2,Y2), X1 < X2, X2 - X1 = Y1 - Y2.",
         "row(X) :- q(X,Y).",
         ":- d(X), not row(X)."]
    return "\n".join(z) + "\n", "\n".join(p) + "\n"


def queens_grounding(n=60):
    z, p = queens_instance(n)
    return grounding("queens-ground-%d" % n, z, p)



def search(name, program, peer_program=None, models=1):
    """Time to the first (or every) answer set, against clingo."""
    return Bench(name, program, peer_program or program.replace(" v ", " | "),
                 ["-silent", "-n=%d" % models], "clingo", [str(models), "--verbose=0"])


def queens(n):
    z, p = queens_instance(n)
    return search("queens-%d" % n, z, p)


def colouring(nodes, ratio=2.3, seed=3, models=1):
    rng = random.Random(seed + nodes)
    edges = set()
    while len(edges) < int(nodes * ratio):
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if a != b:
            edges.add((min(a, b), max(a, b)))
    lines = ["node(0..%d)." % (nodes - 1)] + ["edge(%d,%d)." % e for e in sorted(edges)]
    lines.append("col(X,r) v col(X,g) v col(X,b) :- node(X).")
    lines.append(":- edge(X,Y), col(X,C), col(Y,C).")
    return search("3col-%d%s" % (nodes, "-all" if models == 0 else ""), "\n".join(lines) + "\n", models=models)


def hamiltonian(nodes, degree=3, seed=5):
    rng = random.Random(seed + nodes)
    edges = set()
    order = list(range(nodes))
    rng.shuffle(order)
    for i in range(nodes):  # a hidden cycle, so an answer set exists
        edges.add((order[i], order[(i + 1) % nodes]))
    while len(edges) < nodes * degree:
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if a != b:
            edges.add((a, b))
    lines = ["node(0..%d)." % (nodes - 1)] + ["edge(%d,%d)." % e for e in sorted(edges)]
    lines += ["in(X,Y) v out(X,Y) :- edge(X,Y).",
              ":- in(X,Y), in(X,Z), Y != Z.",
              ":- in(X,Y), in(Z,Y), X != Z.",
              "reached(0).",
              "reached(Y) :- reached(X), in(X,Y).",
              ":- node(X), not reached(X).",
              "leaves(X) :- in(X,Y).",
              ":- node(X), not leaves(X)."]
    return search("hamcycle-%d" % nodes, "\n".join(lines) + "\n")


def search_benchmarks():
    for n in (8, 12, 16, 20, 24):
        yield queens(n)
    yield colouring(20, models=0)
    yield colouring(200)
    yield colouring(1000)
    yield hamiltonian(12)
    yield hamiltonian(20)


def grounding_benchmarks():
    yield transitive_closure()
    yield same_generation()
    yield join3()
    yield queens_grounding()


def benchmarks():
    yield from grounding_benchmarks()
    yield from search_benchmarks()
