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


def strategic_companies(companies, seed=7, models=1):
    """Strategic companies: every product is made by up to four companies, some
    companies are controlled by up to three others; a strategic set is a
    minimal set of companies that keeps every product and is closed under
    control. The constraint asks for a strategic set with company 0 in it
    (brave reasoning on one company). The program is not head-cycle-free, so
    every candidate goes through the stability check."""
    rng = random.Random(seed + companies)
    lines = ["company(0..%d)." % (companies - 1)]
    for prod in range(companies * 2):
        makers = [rng.randrange(companies) for _ in range(rng.randint(2, 4))]
        makers += [makers[-1]] * (4 - len(makers))
        lines.append("prod(%d,%s)." % (prod, ",".join(map(str, makers))))
    for c in range(companies):
        if rng.random() < 0.6:
            owners = [rng.randrange(companies) for _ in range(rng.randint(1, 3))]
            owners += [owners[-1]] * (3 - len(owners))
            lines.append("contr(%d,%s)." % (c, ",".join(map(str, owners))))
    lines.append("strat(C1) v strat(C2) v strat(C3) v strat(C4) :- prod(P,C1,C2,C3,C4).")
    lines.append("strat(C) :- contr(C,O1,O2,O3), strat(O1), strat(O2), strat(O3).")
    lines.append(":- not strat(0).")
    return search("stratcomp-%d%s" % (companies, "-all" if models == 0 else ""), "\n".join(lines) + "\n",
                  models=models)


def qbf_2(universal, existential, clauses, per_clause=(2, 3), seed=11):
    """For all X there is Y with psi: a random CNF whose clauses have
    per_clause literals over X and over Y, in the saturation encoding. w stands for
    "psi is false" and, once derived, makes every y and ny true; an answer set
    is an assignment of X for which no Y satisfies psi, so a true instance has
    none and the search has to exhaust X. The program has head cycles
    (y v ny, y :- w, w :- ...)."""
    rng = random.Random(seed + 1000 * universal + existential + clauses)
    xs = ["x%d" % i for i in range(universal)]
    ys = ["y%d" % i for i in range(existential)]
    lines = []
    for v in xs + ys:
        lines.append("%s v n%s." % (v, v))
    for y in ys:
        lines.append("%s :- w." % y)
        lines.append("n%s :- w." % y)
    for _ in range(clauses):
        chosen = rng.sample(xs, per_clause[0]) + rng.sample(ys, per_clause[1])
        # The clause is false when each of its literals is: a positive
        # literal v is false with nv, a negative one with v.
        body = [v if rng.random() < 0.5 else "n" + v for v in chosen]
        lines.append("w :- %s." % ", ".join(body))
    lines.append(":- not w.")
    return search("2qbf-%d+%d-%d-%d-%d-s%d" % (per_clause + (universal, existential, clauses, seed)),
                  "\n".join(lines) + "\n")


def qbf_copy(n, counterexample=False):
    """For all X there is Y with y = x, bit by bit: true, so the search has to
    reject every assignment of X that the saturation makes a candidate. With
    counterexample, psi also demands that some x holds, so X all false is the
    one answer set."""
    lines = []
    for i in range(n):
        lines += ["x%d v nx%d." % (i, i), "y%d v ny%d." % (i, i), "y%d :- w." % i, "ny%d :- w." % i,
                  "w :- nx%d, y%d." % (i, i), "w :- x%d, ny%d." % (i, i)]
    if counterexample:
        lines.append("w :- %s." % ", ".join("nx%d" % i for i in range(n)))
    lines.append(":- not w.")
    return search("2qbf-copy-%d%s" % (n, "-false" if counterexample else ""), "\n".join(lines) + "\n")


def deep_diamonds(n):
    """n diamonds stacked on each other (r_i with parents a_i and b_i, both
    children of r_{i-1}) under an object that overrides what r0 derives. The
    marking of -q walks every ancestor, none of which defines q. The peer gets
    the flattened program: one precedence fact per object and ancestor."""
    objects = {"r0": []}
    lines = ["other { q :- never. }", "r0 { wings. flies :- wings. }"]
    for i in range(1, n + 1):
        objects["a%d" % i] = ["r%d" % (i - 1)]
        objects["b%d" % i] = ["r%d" % (i - 1)]
        objects["r%d" % i] = ["a%d" % i, "b%d" % i]
        lines += ["a%d : r%d { }" % (i, i - 1), "b%d : r%d { }" % (i, i - 1), "r%d : a%d, b%d { }" % (i, i, i)]
    objects["penguin"] = ["r%d" % n]
    lines.append("penguin : r%d { -flies. -q. }" % n)
    ancestors = {}
    peer = ["wings.", "-flies(penguin).", "-q(penguin).",
            "ovr(r0) :- -flies(X), prec(X, r0).", "flies(r0) :- wings, not ovr(r0).",
            ":- flies(X), -flies(Y).", "q(other) :- never.", ":- q(X), -q(Y).", "#show flies/1. #show -flies/1."]
    for o, parents in objects.items():
        seen = []
        for p in parents:
            for a in [p] + ancestors[p]:
                if a not in seen:
                    seen.append(a)
        ancestors[o] = seen
        peer += ["prec(%s, %s)." % (o, a) for a in seen]
    return search("deep-diamonds-%d" % n, "\n".join(lines) + "\n", "\n".join(peer) + "\n")


def search_benchmarks():
    for n in (8, 12, 16, 20, 24):
        yield queens(n)
    yield colouring(20, models=0)
    yield colouring(200)
    # At the threshold a random graph of 1,000 nodes is out of reach for
    # zeko and clingo alike; 500 nodes is the largest both finish.
    yield colouring(500)
    yield hamiltonian(12)
    yield hamiltonian(20)
    for n in (1000, 3000, 10000):
        yield strategic_companies(n)
    yield strategic_companies(40, models=0)
    yield strategic_companies(52, models=0)
    # Most random instances are settled by the first candidates; these seeds
    # give ones that are not, at growing sizes.
    yield qbf_2(20, 34, 68, per_clause=(1, 2))
    yield qbf_2(40, 66, 132, per_clause=(1, 2), seed=56)
    yield qbf_2(60, 100, 200, per_clause=(1, 2), seed=43)
    yield qbf_2(80, 130, 260, per_clause=(1, 2), seed=38)
    yield qbf_2(12, 60, 1000)
    for n in (12, 16, 18):
        yield qbf_copy(n)
    yield qbf_copy(16, counterexample=True)
    yield deep_diamonds(30)
    yield deep_diamonds(200)


def grounding_benchmarks():
    yield transitive_closure()
    yield same_generation()
    yield join3()
    yield queens_grounding()


def benchmarks():
    yield from grounding_benchmarks()
    yield from search_benchmarks()
