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


def benchmarks():
    yield transitive_closure()
    yield same_generation()
    yield join3()
    yield queens_grounding()
