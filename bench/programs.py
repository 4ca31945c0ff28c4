"""Generated benchmark programs: each in zeko's syntax and translated for a peer."""
import random


class Bench:
    def __init__(self, name, zeko_program, peer_program, zeko_args, peer, peer_args, zeko_files=None):
        self.name = name
        # Further inputs of zeko (name -> text), read after the program.
        self.zeko_files = zeko_files or {}
        self.zeko_program = zeko_program
        self.peer_program = peer_program
        self.zeko_args = zeko_args
        self.peer = peer
        self.peer_args = peer_args
        # Seconds the peer is given, where it is known to take far longer than zeko.
        self.peer_timeout = None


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


def _same_generation_tree(depth, fanout):
    """par/2 facts of a tree whose nodes at level l have fanout(l) children,
    with the same-generation rules; the nodes of the deepest level."""
    lines, nid, frontier = [], 1, [0]
    for level in range(depth):
        nxt = []
        for parent in frontier:
            for _ in range(fanout(level)):
                lines.append("par(%d,%d)." % (nid, parent))
                nxt.append(nid)
                nid += 1
        frontier = nxt
    lines.append("person(X) :- par(X,Y).")
    lines.append("person(Y) :- par(X,Y).")
    lines.append("sg(X,X) :- person(X).")
    lines.append("sg(X,Y) :- par(X,XP), sg(XP,YP), par(Y,YP).")
    return "\n".join(lines) + "\n", frontier


def same_generation(depth=6, fanout=3):
    text, _ = _same_generation_tree(depth, lambda level: fanout)
    return grounding("samegen-%d-%d" % (depth, fanout), text)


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


def strategic_companies_seeded(n, seed):
    """Strategic companies over n companies, one instance per seed: 2n
    products made by 2 to 4 distinct companies, n/2 distinct companies each
    controlled by two other companies; lists shorter than four repeat their
    last member. No query: the first answer set. Most seeds are settled at
    once, but some (about one in ten at 600 companies, more as n grows) make
    zeko's search go through hundreds of thousands of choice points while
    clingo stays fast, so the family is run over many seeds
    (bench/stratcomp_seeds.py)."""
    rng = random.Random(seed + n)
    lines = []
    for prod in range(2 * n):
        makers = rng.sample(range(n), rng.randint(2, 4))
        makers += [makers[-1]] * (4 - len(makers))
        lines.append("prod_by(%d,%s)." % (prod, ",".join(map(str, makers))))
    for owned in rng.sample(range(n), n // 2):
        owners = rng.sample(range(n), 2)
        while owned in owners:
            owners = rng.sample(range(n), 2)
        owners += [owners[-1]] * 2
        lines.append("contr_by(%d,%s)." % (owned, ",".join(map(str, owners))))
    lines.append("strat(Y1) v strat(Y2) v strat(Y3) v strat(Y4) :- prod_by(P,Y1,Y2,Y3,Y4).")
    lines.append("strat(W) :- contr_by(W,X1,X2,X3,X4), strat(X1), strat(X2), strat(X3), strat(X4).")
    return search("stratcomp-%d-s%d" % (n, seed), "\n".join(lines) + "\n")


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


def disjunctive_fact(n, heuristics=True):
    """One fact of n atoms: memory has to stay linear in the head (each
    look-ahead sets every atom of it)."""
    b = search("disjfact-%d%s" % (n, "" if heuristics else "-OH-"), " v ".join("h%d" % i for i in range(n)) + ".\n")
    if not heuristics:
        b.zeko_args = b.zeko_args + ["-OH-"]
        b.peer = None  # clingo does not finish these in minutes
    else:
        # clingo takes half a minute at 5,000 atoms and more than five at 20,000.
        b.peer_timeout = 120
    return b


def independent_disjunctions(n, heuristics=True):
    """n independent rules a_i v b_i.: each choice point changes one rule, so
    the search should grow about linearly."""
    text = "".join("a%d v b%d.\n" % (i, i) for i in range(n))
    b = search("indep-%d%s" % (n, "" if heuristics else "-OH-"), text)
    if not heuristics:
        b.zeko_args = b.zeko_args + ["-OH-"]
    return b


def growth_benchmarks():
    for n in (5000, 10000, 200000):
        yield independent_disjunctions(n)
        yield independent_disjunctions(n, heuristics=False)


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
    yield disjunctive_fact(100000, heuristics=False)
    for n in (5000, 10000, 20000):
        yield disjunctive_fact(n)


# The search benchmarks left out of bench/same_output.py: minutes each.
SLOW_SEARCH_BENCHMARKS = {"queens-24", "3col-500", "stratcomp-10000", "2qbf-1+2-80-130-260-s38", "2qbf-copy-18",
                          "disjfact-100000-OH-", "disjfact-10000", "disjfact-20000"}


def knight_tour(n):
    """A closed knight's tour of an n x n board as a Hamiltonian cycle: a
    guess of the moves, one in and one out of every square, and every square
    reached from the first along the chosen moves (reachability inside a
    guess: the unfounded sets of the reached squares)."""
    index = {(x, y): x * n + y for x in range(n) for y in range(n)}
    lines = ["cell(0..%d)." % (n * n - 1)]
    for (x, y), a in sorted(index.items(), key=lambda kv: kv[1]):
        for dx, dy in ((1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)):
            b = index.get((x + dx, y + dy))
            if b is not None:
                lines.append("move(%d,%d)." % (a, b))
    lines += ["in(X,Y) v out(X,Y) :- move(X,Y).",
              ":- in(X,Y), in(X,Z), Y != Z.",
              ":- in(X,Y), in(Z,Y), X != Z.",
              "reached(0).",
              "reached(Y) :- reached(X), in(X,Y).",
              ":- cell(X), not reached(X).",
              "leaves(X) :- in(X,Y).",
              ":- cell(X), not leaves(X).",
              "enters(Y) :- in(X,Y).",
              ":- cell(X), not enters(X)."]
    return search("knight-%d" % n, "\n".join(lines) + "\n")


def blocks_world(blocks, steps, seed=1):
    """Planning over time steps: blocks moved one at a time from random
    towers to random towers, with inertia through default negation."""
    rng = random.Random(seed + 101 * blocks + steps)

    def towers():
        order = list(range(1, blocks + 1))
        rng.shuffle(order)
        on, i = {}, 0
        while i < len(order):
            tower = order[i:i + rng.randint(1, 4)]
            on[tower[0]] = "table"
            for below, above in zip(tower, tower[1:]):
                on[above] = below
            i += len(tower)
        return on

    start, goal = towers(), towers()
    lines = ["block(1..%d)." % blocks, "loc(table).", "loc(B) :- block(B).", "step(0..%d)." % (steps - 1),
             "next(T,T1) :- step(T), T1 = T + 1."]
    lines += ["on(%d,%s,0)." % kv for kv in sorted(start.items())]
    lines += ["goal(%d,%s)." % kv for kv in sorted(goal.items())]
    lines += ["move(B,L,T) v nomove(B,L,T) :- block(B), loc(L), step(T), B != L.",
              ":- move(B,L,T), move(B2,L2,T), B != B2.",
              ":- move(B,L,T), move(B,L2,T), L != L2.",
              ":- move(B,L,T), on(B2,B,T).",
              ":- move(B,L,T), on(B2,L,T), block(L).",
              ":- move(B,L,T), on(B,L,T).",
              "moved(B,T) :- move(B,L,T).",
              "on(B,L,T1) :- move(B,L,T), next(T,T1).",
              "on(B,L,T1) :- on(B,L,T), next(T,T1), not moved(B,T).",
              ":- goal(B,L), not on(B,L,%d)." % steps]
    return search("blocks-%d-%d" % (blocks, steps), "\n".join(lines) + "\n")


def spatial_search(regions, labels=5, density=0.45, given=0.3, seed=2):
    """A disjunctive constraint network in the style of qualitative spatial
    reasoning: every pair of regions takes one of a few base relations (a
    disjunctive rule), a random composition table forbids triples, and some
    pairs are restricted to a subset of the relations."""
    rng = random.Random(seed + regions)
    names = ["l%d" % i for i in range(labels)]
    lines = ["region(1..%d)." % regions, "pair(X,Y) :- region(X), region(Y), X < Y.",
             " v ".join("r(X,Y,%s)" % l for l in names) + " :- pair(X,Y)."]
    lines += ["bad(%s,%s,%s)." % (a, b, c) for a in names for b in names for c in names if rng.random() < density]
    lines.append(":- r(X,Y,A), r(Y,Z,B), r(X,Z,C), bad(A,B,C).")
    for x in range(1, regions + 1):
        for y in range(x + 1, regions + 1):
            if rng.random() < given:
                allowed = rng.sample(names, rng.randint(2, labels - 1))
                lines += [":- r(%d,%d,%s)." % (x, y, l) for l in names if l not in allowed]
    return search("spatial-%d" % regions, "\n".join(lines) + "\n")


def weighted_maxsat(variables, clauses, groups=6, seed=3):
    """MaxSAT with side conditions: random three-literal clauses as weak
    constraints, a #count bound per group of variables and a #sum bound on
    the weights of the true ones."""
    rng = random.Random(seed + 7 * variables + clauses)
    lines = ["var(1..%d)." % variables, "g(0..%d)." % (groups - 1)]
    lines += ["w(%d,%d)." % (v, rng.randint(1, 9)) for v in range(1, variables + 1)]
    lines += ["grp(%d,%d)." % (v, rng.randrange(groups)) for v in range(1, variables + 1)]
    lines += ["t(X) v f(X) :- var(X).",
              ":- g(G), #count{X : t(X), grp(X,G)} > %d." % max(2, variables // groups // 2),
              ":- #sum{W,X : t(X), w(X,W)} > %d." % (2 * variables)]
    for _ in range(clauses):
        lits = ", ".join(("t(%d)" if rng.random() < 0.5 else "f(%d)") % v
                         for v in rng.sample(range(1, variables + 1), 3))
        lines.append(":~ %s. [%d:1]" % (lits, rng.randint(1, 5)))
    return search("maxsat-%d-%d" % (variables, clauses), "\n".join(lines) + "\n",
                  "\n".join(lines).replace(" v ", " | ") + "\n")


def labyrinth_search(n, seed=4):
    """A grid of tiles, each square one of a few tiles that open towards
    some of its neighbours; the goal squares must be reached from the first
    through squares whose tiles join. A guessed tile cuts paths, so the
    unfounded sets of the reached squares are often not empty."""
    rng = random.Random(seed + n)
    tiles = {"h": "ew", "v": "ns", "ne": "ne", "nw": "nw", "se": "se", "sw": "sw", "x": "nsew"}
    lines = ["cell(0..%d)." % (n * n - 1)]
    for x in range(n):
        for y in range(n):
            for d, (dx, dy) in (("n", (-1, 0)), ("s", (1, 0)), ("e", (0, 1)), ("w", (0, -1))):
                if 0 <= x + dx < n and 0 <= y + dy < n:
                    lines.append("adj(%d,%d,%s)." % (x * n + y, (x + dx) * n + y + dy, d))
    lines += ["opens(%s,%s)." % (t, d) for t, ds in sorted(tiles.items()) for d in ds]
    lines += ["opp(n,s).", "opp(s,n).", "opp(e,w).", "opp(w,e)."]
    names = sorted(t for t in tiles if t != "x")
    for c in range(n * n):
        allowed = rng.sample(names, 3) + (["x"] if rng.random() < 0.1 else [])
        lines.append(" v ".join("tile(%d,%s)" % (c, t) for t in allowed) + ".")
    lines += ["conn(A,B) :- adj(A,B,D), tile(A,T), opens(T,D), opp(D,E), tile(B,U), opens(U,E).",
              "reach(0).",
              "reach(B) :- reach(A), conn(A,B)."]
    lines += ["goal(%d)." % g for g in rng.sample(range(1, n * n), max(2, n // 2))]
    lines.append(":- goal(G), not reach(G).")
    return search("labyrinth-%d" % n, "\n".join(lines) + "\n")


def sum_thresholds(elements, thresholds):
    """Many aggregate atoms over two sums: each guessed a(K) or b(K) needs
    the sum of its side's true atoms to reach K. The look-aheads decide the
    aggregate atoms, whose own events then propagate."""
    lines = ["d(1..%d)." % elements, "k(1..%d)." % thresholds,
             "p(X) v q(X) :- d(X).", "a(K) v b(K) :- k(K).",
             ":- a(K), #sum{X : p(X)} < K.", ":- b(K), #sum{X : q(X)} < K."]
    text = "\n".join(lines) + "\n"
    return search("sumthresholds-%d-%d" % (elements, thresholds), text, text.replace(" v ", " | "))


def lookahead_benchmarks():
    """The shapes whose cost per look-ahead bench/lookahead_cost.py measures."""
    yield knight_tour(12)
    yield hamiltonian(300)
    yield labyrinth_search(9)
    yield blocks_world(10, 10)
    yield colouring(300)
    yield spatial_search(14)
    yield spatial_search(15)
    yield weighted_maxsat(30, 250)
    yield sum_thresholds(400, 40)


def long_token(n=10**7):
    """One constant of n characters: scanning has to stay linear."""
    return search("longtoken-%d" % n, "p(%s).\n" % ("a" * n))


def deep_term(depth=3000):
    """A function term nested deep in a rule: refused for its variables, in linear time."""
    term = "f(" * depth + "X" + ")" * depth
    return search("deepterm-%d" % depth, "p(%s) :- q(X).\nq(a).\n" % term)


def front_end_long_token(language, kind, n=10**7):
    """One identifier or comment of n characters in a planning, SQL or
    hypotheses file: each front-end's scanning has to stay linear. There is
    no peer for these languages."""
    long = "a" * n
    files = {
        ("plan", "identifier"): "fluents: f.\nactions: a%s.\ninitially: f.\ngoal: f ? (0)\n" % long,
        ("plan", "comment"): "fluents: f.\n%%%s\ninitially: f.\ngoal: f ? (0)\n" % long,
        ("sql", "identifier"): "DATALOG SCHEMA r(a, b%s);\nSELECT a FROM r;\n" % long,
        ("sql", "comment"): "DATALOG SCHEMA r(a, b);\n--%s\nSELECT a FROM r;\n" % long,
        ("hyp", "identifier"): "a%s.\na.\n" % long,
        ("hyp", "comment"): "%%%s\na.\n" % long,
    }
    name = "long%s-%s-%d" % ({"identifier": "id", "comment": "comment"}[kind], language, n)
    text = files[(language, kind)]
    if language == "plan":
        return Bench(name, "", "", ["-silent", "-FPopt"], None, [], {name + ".plan": text})
    if language == "sql":
        return Bench(name, "r(1,2). r(2,3).\n", "", ["-silent", "-FS"], None, [], {name + ".sql": text})
    return Bench(name, "o :- a.\n", "", ["-silent", "-FD"], None, [], {name + ".hyp": text, name + ".obs": "o.\n"})


def parsing_benchmarks():
    yield long_token()
    for language in ("plan", "sql", "hyp"):
        for kind in ("identifier", "comment"):
            yield front_end_long_token(language, kind)
    yield deep_term()


def circuit(gates, inputs=20, seed=13):
    """A random circuit of and, or and inverter gates with one gate stuck at
    the wrong value where an output shows it; inputs and the outputs of the
    faulty circuit are the observations. Returns the theory, the hypotheses
    ab(g) and the observations, and for clingo the same with a choice of the
    abnormal gates."""
    rng = random.Random(seed)
    wires = ["w%d" % i for i in range(inputs)]
    gate_list, rules, used = [], [], set()
    for g in range(gates):
        kind = rng.choice(["and", "or", "inv"])
        window = wires[-40:]
        a, b = rng.choice(window), rng.choice(window)
        o = "w%d" % (inputs + g)
        n = "not ab(g%d)" % g
        if kind == "and":
            rules += ["high(%s) :- high(%s), high(%s), %s." % (o, a, b, n),
                      "low(%s) :- low(%s), %s." % (o, a, n), "low(%s) :- low(%s), %s." % (o, b, n)]
        elif kind == "or":
            rules += ["low(%s) :- low(%s), low(%s), %s." % (o, a, b, n),
                      "high(%s) :- high(%s), %s." % (o, a, n), "high(%s) :- high(%s), %s." % (o, b, n)]
        else:
            rules += ["high(%s) :- low(%s), %s." % (o, a, n), "low(%s) :- high(%s), %s." % (o, a, n)]
        gate_list.append((kind, a, b, o))
        used.update((a, b))
        wires.append(o)
    rules.append(":- high(W), low(W).")
    outputs = [w for w in wires[inputs:] if w not in used]
    start = {w: rng.random() < 0.5 for w in wires[:inputs]}

    def simulate(broken):
        v = dict(start)
        for g, (kind, a, b, o) in enumerate(gate_list):
            x = (v[a] and v[b]) if kind == "and" else (v[a] or v[b]) if kind == "or" else not v[a]
            v[o] = (not x) if g == broken else x
        return v

    good = simulate(None)
    for broken in rng.sample(range(gates), gates):
        faulty = simulate(broken)
        if any(faulty[w] != good[w] for w in outputs):
            break
    level = lambda w, v: ("high(%s)" if v[w] else "low(%s)") % w  # noqa: E731
    observed = [level(w, good) for w in wires[:inputs]] + [level(w, faulty) for w in outputs]
    theory = "\n".join(rules) + "\n"
    hyps = "".join("ab(g%d).\n" % g for g in range(gates))
    obs = "".join("%s.\n" % o for o in observed)
    peer = theory + obs + "".join("gate(g%d).\n" % g for g in range(gates)) + "{ ab(G) } :- gate(G).\n#show ab/1.\n"
    return theory, hyps, obs, peer


def network(hypotheses, findings=None, seed=17):
    """An abductive network: disorders cause findings, pairs of findings cause
    further ones, some findings are observed; a hidden set of three disorders
    explains the observations. Weights 1 to 20."""
    rng = random.Random(seed)
    findings = findings or 4 * hypotheses
    rules = []
    for f in range(findings):
        if f < findings // 2 or rng.random() < 0.5:
            for d in rng.sample(range(hypotheses), 2):
                rules.append(("m%d" % f, ["d(%d)" % d]))
        else:
            a, b = rng.sample(range(f), 2)
            rules.append(("m%d" % f, ["m%d" % a, "m%d" % b]))
    true = {"d(%d)" % d for d in rng.sample(range(hypotheses), 3)}
    changed = True
    while changed:
        changed = False
        for head, body in rules:
            if head not in true and all(b in true for b in body):
                true.add(head)
                changed = True
    observed = sorted(f for f in true if f.startswith("m") and rng.random() < 0.5)
    theory = "".join("%s :- %s.\n" % (h, ", ".join(b)) for h, b in rules)
    weights = [rng.randint(1, 20) for _ in range(hypotheses)]
    hyps = "".join("d(%d).\n" % d for d in range(hypotheses))
    whyps = "".join("d(%d). [%d]\n" % (d, w) for d, w in enumerate(weights))
    obs = "".join("%s.\n" % o for o in observed)
    peer = theory + "".join(":- not %s.\n" % o for o in observed) + \
        "".join("w(%d, %d).\n" % (d, w) for d, w in enumerate(weights)) + "{ d(I) : w(I, W) }.\n#show d/1.\n"
    return theory, hyps, whyps, obs, peer


def single_errors(hypotheses):
    """Every hypothesis alone explains the observation: -FDsingle guesses
    one of them through a disjunction over all, and prints each."""
    theory = "".join("o :- h%d.\n" % i for i in range(hypotheses))
    hyps = "".join("h%d.\n" % i for i in range(hypotheses))
    peer = theory + "1 { %s } 1.\n:- not o.\n" % "; ".join("h%d" % i for i in range(hypotheses))
    peer += "".join("#show h%d/0.\n" % i for i in range(hypotheses))
    return theory, hyps, "o.\n", peer


def diagnosis(name, theory, hyps, obs, args, peer_program, peer_args):
    """Time to the diagnoses of a theory with hypotheses and observations, against clingo."""
    return Bench(name, theory, peer_program, ["-silent"] + args, "clingo", peer_args,
                 {name + ".hyp": hyps, name + ".obs": obs})


# Subset-minimal models over the shown atoms, for the minimal modes.
MINIMAL = ["--heuristic=Domain", "--enum-mode=domRec", "--dom-mod=5,16"]


def diagnosis_benchmarks():
    for gates in (200, 500, 1000):
        theory, hyps, obs, peer = circuit(gates)
        yield diagnosis("circuit-%d-FR" % gates, theory, hyps, obs, ["-FR", "-n=1"], peer, ["1"])
    # The minimal encoding is out of the search's reach from about 25 gates
    # (see README); these sizes show the growth.
    for gates in (10, 15, 20):
        theory, hyps, obs, peer = circuit(gates)
        yield diagnosis("circuit-%d-FRmin" % gates, theory, hyps, obs, ["-FRmin", "-n=1"], peer, ["1"] + MINIMAL)
    # Each of the n diagnoses costs a look-ahead of every hypothesis, each
    # setting all of them: the time grows with the cube of n.
    for n in (1000, 2000, 4000):
        theory, hyps, obs, peer = single_errors(n)
        yield diagnosis("single-%d-FDsingle" % n, theory, hyps, obs, ["-FDsingle"], peer, ["0"])
    for n in (20, 40, 60):
        theory, hyps, whyps, obs, peer = network(n)
        yield diagnosis("network-%d-FD" % n, theory, hyps, obs, ["-FD", "-n=1"], peer, ["1"])
        yield diagnosis("network-%d-FDmin" % n, theory, hyps, obs, ["-FDmin"], peer, ["0"] + MINIMAL)
        yield diagnosis("network-%d-FDmincost" % n, theory, whyps, obs, ["-FDmincost"],
                        peer + "#minimize { W, I : d(I), w(I, W) }.\n", ["0", "--opt-mode=optN"])


def labyrinth(size=20, steps=20, seed=23):
    """A sliding-maze planning shape: a size x size grid of fields, each open
    to some of its four sides; every step pushes one row (east or west) or
    one column (north or south) by one field with wrap-around, moving the
    fields' openings and the man along; the man reaches every field joined
    to his own by openings facing each other. Directions are 1 north, 2
    east, 3 south, 4 west. The joins bind two or three arguments of a
    literal at once (a field's openings at a time, the source of a shifted
    field), which single-argument indices serve badly."""
    rng = random.Random(seed + size * 100 + steps)
    delta = {1: (0, -1), 2: (1, 0), 3: (0, 1), 4: (-1, 0)}
    lines = ["line(1..%d)." % size, "dir(1..4).", "step(1..%d)." % steps, "start(1,1).", "goal(%d,%d)." % (size, size),
             "last(%d)." % steps]
    lines += ["prev(%d,%d)." % (t + 1, t) for t in range(steps)]
    lines += ["inverse(1,3).", "inverse(3,1).", "inverse(2,4).", "inverse(4,2)."]
    for x in range(1, size + 1):
        for y in range(1, size + 1):
            lines.append("field(%d,%d)." % (x, y))
            for d, (dx, dy) in delta.items():
                if 1 <= x + dx <= size and 1 <= y + dy <= size:
                    lines.append("dneighbor(%d,%d,%d,%d,%d)." % (d, x, y, x + dx, y + dy))
                if rng.random() < 0.5:
                    lines.append("conn(%d,%d,%d,0)." % (x, y, d))
                # A push in direction d moves the field's content one place
                # along d: its new content comes from the field behind it.
                lines.append("inline(%d,%d,%d,%d)." % (d, y if d in (2, 4) else x, x, y))
                wrap = lambda v: (v - 1) % size + 1  # noqa: E731
                lines.append("source(%d,%d,%d,%d,%d)." % (d, x, y, wrap(x - dx), wrap(y - dy)))
    rules = ["push(L,D,T) v npush(L,D,T) :- line(L), dir(D), step(T).",
             "pushed(T) :- push(L,D,T).",
             ":- step(T), not pushed(T).",
             ":- push(L1,D1,T), push(L2,D2,T), L1 < L2.",
             ":- push(L,D1,T), push(L,D2,T), D1 < D2.",
             "moved(X,Y,T) :- push(L,D,T), inline(D,L,X,Y).",
             "conn(X,Y,C,T) :- push(L,D,T), inline(D,L,X,Y), source(D,X,Y,XS,YS), prev(T,T0), conn(XS,YS,C,T0).",
             "conn(X,Y,C,T) :- field(X,Y), prev(T,T0), conn(X,Y,C,T0), not moved(X,Y,T).",
             "reach(X,Y,0) :- start(X,Y).",
             "reach(X,Y,T) :- push(L,D,T), inline(D,L,X,Y), source(D,X,Y,XS,YS), prev(T,T0), reach(XS,YS,T0).",
             "reach(X,Y,T) :- field(X,Y), prev(T,T0), reach(X,Y,T0), not moved(X,Y,T).",
             "reach(X1,Y1,T) :- reach(X,Y,T), dneighbor(D,X,Y,X1,Y1), conn(X,Y,D,T), inverse(D,E), conn(X1,Y1,E,T).",
             ":- goal(X,Y), last(T), not reach(X,Y,T)."]
    z = "\n".join(lines + rules) + "\n"
    return grounding("labyrinth-%d-%d" % (size, steps), z, z.replace(" v ", " | "))


def spatial_network(nodes=36, relations=8, seed=29):
    """A qualitative-reasoning shape: every pair of nodes gets one of the
    base relations allowed for it, and every triangle has to agree with a
    composition table; a relation on an edge is supported by a path over a
    third node when the composition of the path's relations allows it.
    Relations are 1..relations; the table and the allowed sets are random."""
    rng = random.Random(seed + nodes * 10 + relations)
    lines = ["rel(1..%d)." % relations]
    for r1 in range(1, relations + 1):
        for r2 in range(1, relations + 1):
            for r3 in sorted(rng.sample(range(1, relations + 1), rng.randint(1, relations // 2))):
                lines.append("comp(%d,%d,%d)." % (r1, r2, r3))
    for x in range(nodes):
        for y in range(x + 1, nodes):
            lines.append("pair(%d,%d)." % (x, y))
            for r in sorted(rng.sample(range(1, relations + 1), rng.randint(2, relations))):
                lines.append("allowed(%d,%d,%d)." % (x, y, r))
            for z in range(y + 1, nodes):
                lines.append("tri(%d,%d,%d)." % (x, y, z))
    rules = ["lab(X,Y,R) v nlab(X,Y,R) :- allowed(X,Y,R).",
             "some(X,Y) :- lab(X,Y,R).",
             ":- pair(X,Y), not some(X,Y).",
             ":- lab(X,Y,R1), lab(X,Y,R2), R1 < R2.",
             "ok(X,Y,Z,R3) :- lab(X,Y,R1), lab(Y,Z,R2), comp(R1,R2,R3), allowed(X,Z,R3).",
             ":- lab(X,Z,R3), tri(X,Y,Z), not ok(X,Y,Z,R3)."]
    z = "\n".join(lines + rules) + "\n"
    return grounding("spatial-%d-%d" % (nodes, relations), z, z.replace(" v ", " | "))


def wide_disjunctive_fact(n):
    """One disjunctive fact of n atoms, only grounded and printed: reading
    and grounding it have to stay linear in its width. gringo takes minutes
    from 100,000 atoms, so there is no peer."""
    b = grounding("disjfact-ground-%d" % n, " v ".join("h%d" % i for i in range(n)) + ".\n")
    b.peer = None
    return b


def grounding_benchmarks():
    yield transitive_closure()
    yield same_generation()
    yield join3()
    yield queens_grounding()
    yield labyrinth()
    yield spatial_network()
    yield wide_disjunctive_fact(1000000)
    yield from component_benchmarks()


def predicate_chain(n):
    """A chain of n + 1 predicates, each its own component with one atom:
    the work per component has to stay independent of the program's size."""
    text = "p0(1).\n" + "".join("p%d(X) :- p%d(X).\n" % (i + 1, i) for i in range(n))
    return search("chain-%d" % n, text)


def many_disjunctions(n, domain=3):
    """n disjunctive rules over one small domain, a component each."""
    text = "".join("d(%d).\n" % (v + 1) for v in range(domain))
    text += "".join("a%d(X) v b%d(X) :- d(X).\n" % (i, i) for i in range(n))
    return search("disjrules-%d" % n, text)


def closure(name, edges):
    """path/2 over edge/2: one recursive component with many iterations."""
    text = "".join("edge(%d,%d).\n" % e for e in edges)
    text += "path(X,Y) :- edge(X,Y).\npath(X,Z) :- path(X,Y), edge(Y,Z).\n"
    return grounding(name, text)


def path_closure(nodes=2000):
    """The closure of a simple path: as many iterations as nodes."""
    return closure("pathclosure-%d" % nodes, [(i, i + 1) for i in range(nodes - 1)])


def sparse_closure(nodes=16000, edges=16000, seed=19):
    rng = random.Random(seed)
    facts = set()
    while len(facts) < edges:
        facts.add((rng.randrange(nodes), rng.randrange(nodes)))
    return closure("sparseclosure-%d-%d" % (nodes, edges), sorted(facts))


def component_benchmarks():
    """Grounding whose cost must grow with the input, not with the number of
    components times the program, nor with the iterations times the atoms."""
    yield predicate_chain(100000)
    yield many_disjunctions(20000)
    yield path_closure()
    yield sparse_closure()


class QueryBench:
    """A brave query on a program: zeko with magic sets (the default), zeko
    with -OMS-, and clingo's brave consequences of the query as a rule."""

    def __init__(self, name, program, query, answer_head):
        self.name = name
        self.zeko_program = program + query + "?\n"
        self.peer_program = program + "%s :- %s.\n#show %s/1.\n" % (answer_head, query, answer_head.split("(")[0])
        self.zeko_args = ["-silent", "-brave"]
        self.peer_args = ["--enum-mode=brave", "0", "--verbose=0"]


def reachability(components=800, size=25, seed=4):
    """Many separate strongly connected parts (4 edges per node, so the full
    closure has about components * size^2 pairs) and a node a that reaches
    only a short chain of its own."""
    rng = random.Random(seed)
    edges = set()
    for c in range(components):
        base = c * size
        for k in range(size):
            edges.add((base + k, base + (k + 1) % size))
        while len(edges) < (c + 1) * size * 4:
            edges.add((base + rng.randrange(size), base + rng.randrange(size)))
    text = "".join("edge(%d,%d).\n" % e for e in sorted(edges))
    text += "edge(a,c1). edge(c1,c2). edge(c2,c3). edge(c3,c4). edge(c4,c5).\n"
    text += "reach(X,Y) :- edge(X,Y).\nreach(X,Y) :- edge(X,Z), reach(Z,Y).\n"
    return QueryBench("reach-%d-%d" % (components * size, len(edges)), text, "reach(a,Y)", "q(Y)")


def same_generation_deep(branching=6, depth=150):
    """A tree that branches for `branching` levels and then goes on as
    2^branching chains down to `depth`; the query asks for the nodes of the
    same generation as one deepest leaf."""
    text, leaves = _same_generation_tree(depth, lambda level: 2 if level < branching else 1)
    return QueryBench("samegen-deep-%d-%d" % (branching, depth), text, "sg(%d,Y)" % leaves[0], "q(Y)")


def query_benchmarks():
    yield reachability()
    yield same_generation_deep()


class ConsequenceBench(QueryBench):
    """A query with variables under -brave or -cautious, against clingo's
    brave or cautious consequences of the query as a rule."""

    def __init__(self, name, program, query, answer_head, mode):
        super().__init__(name, program, query, answer_head)
        self.mode = mode
        self.zeko_args = ["-silent", "-" + mode]
        self.peer_args = ["--enum-mode=" + mode, "0", "--verbose=0"]


def uncertain_reachability(nodes, certain, uncertain, seed, mode):
    """reach(1,X)? over a random graph of certain edges and uncertain ones,
    each in or out: 2^uncertain answer sets, of which a few decide the
    answer. Node 1 has two certain edges of its own."""
    rng = random.Random(seed)
    first = [(1, b) for b in rng.sample(range(2, nodes + 1), 2)]
    pairs = set(first)
    while len(pairs) < certain + uncertain:
        a, b = rng.sample(range(1, nodes + 1), 2)
        pairs.add((a, b))
    rest = sorted(pairs - set(first))
    rng.shuffle(rest)
    sure, maybe = first + rest[:certain - 2], rest[certain - 2:]
    text = "".join("edge(%d,%d).\n" % e for e in sorted(sure))
    text += "".join("maybe(%d,%d).\n" % e for e in sorted(maybe))
    text += "reach(X,Y) :- edge(X,Y).\nreach(X,Z) :- reach(X,Y), edge(Y,Z).\n"
    zeko = text + "edge(X,Y) v cut(X,Y) :- maybe(X,Y).\n"
    peer = text + "edge(X,Y) ; cut(X,Y) :- maybe(X,Y).\n"
    b = ConsequenceBench("reach%s-%d-%d-%d-s%d" % (mode[0], nodes, certain, uncertain, seed), zeko, "reach(1,X)",
                         "q(X)", mode)
    b.peer_program = peer + "q(X) :- reach(1,X).\n#show q/1.\n"
    return b


def consequence_benchmarks():
    for mode in ("brave", "cautious"):
        for seed in (1, 2, 3):
            yield uncertain_reachability(40, 60, 30, seed, mode)
        yield uncertain_reachability(100, 150, 60, 4, mode)
        yield uncertain_reachability(200, 300, 150, 5, mode)


def benchmarks():
    yield from parsing_benchmarks()
    yield from grounding_benchmarks()
    yield from search_benchmarks()
    yield from diagnosis_benchmarks()


# ---------------------------------------------------------------------------
# Families where a search fails the same way in many branches
# (bench/learning.py runs them).


def colouring_family(nodes, colours=3, ratio=2.3, seed=1):
    """A random graph near the colourability threshold; node 0 and its
    neighbours keep their colours in order, so the instance is not
    symmetric at the top of the search."""
    rng = random.Random(1000003 * seed + 31 * nodes + colours)
    edges = set()
    while len(edges) < int(nodes * ratio):
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if a != b:
            edges.add((min(a, b), max(a, b)))
    names = "rgbyop"[:colours]
    lines = ["node(0..%d)." % (nodes - 1)] + ["edge(%d,%d)." % e for e in sorted(edges)]
    lines.append(" v ".join("col(X,%s)" % c for c in names) + " :- node(X).")
    lines.append(":- edge(X,Y), col(X,C), col(Y,C).")
    return search("col%d-%d-%.1f-s%d" % (colours, nodes, ratio, seed), "\n".join(lines) + "\n")


def hamiltonian_family(nodes, degree=3, seed=1, hidden=True):
    """A Hamiltonian cycle through a random directed graph, with the cycle
    built by reachability from node 0; without a hidden cycle most
    instances have none, and the search has to prove it."""
    rng = random.Random(1000033 * seed + nodes + 7 * degree + hidden)
    edges = set()
    if hidden:
        order = list(range(nodes))
        rng.shuffle(order)
        for i in range(nodes):
            edges.add((order[i], order[(i + 1) % nodes]))
    else:
        # Every node has a way in and two ways out.
        for a in range(nodes):
            for b in rng.sample([x for x in range(nodes) if x != a], 2):
                edges.add((a, b))
            edges.add((rng.choice([x for x in range(nodes) if x != a]), a))
    while len(edges) < nodes * degree:
        a, b = rng.randrange(nodes), rng.randrange(nodes)
        if a != b:
            edges.add((a, b))
    lines = ["node(0..%d)." % (nodes - 1)] + ["edge(%d,%d)." % e for e in sorted(edges)]
    lines += ["in(X,Y) v out(X,Y) :- edge(X,Y).",
              ":- in(X,Y), in(X,Z), Y != Z.",
              ":- in(X,Y), in(Z,Y), X != Z.",
              "reached(Y) :- in(0,Y).",
              "reached(Y) :- reached(X), in(X,Y).",
              ":- node(X), not reached(X)."]
    return search("ham-%d-%d%s-s%d" % (nodes, degree, "" if hidden else "-open", seed), "\n".join(lines) + "\n")


def hanoi_family(disks, steps, seed=1):
    """Towers of Hanoi with time steps: one move per step, a disk moves only
    from the top of a peg onto a larger disk or an empty peg; the start
    puts the disks on the pegs at random (in order of size), the goal is
    every disk on the last peg."""
    rng = random.Random(1000037 * seed + disks + 101 * steps)
    lines = ["disk(1..%d)." % disks, "peg(p1). peg(p2). peg(p3).", "step(1..%d)." % steps,
             "time(0..%d)." % steps]
    for d in range(1, disks + 1):
        lines.append("on(%d,%s,0)." % (d, rng.choice(["p1", "p2", "p3"])))
    lines += ["move(D,P,T) v nomove(D,P,T) :- disk(D), peg(P), step(T).",
              ":- move(D,P,T), move(E,Q,T), D != E.",
              ":- move(D,P,T), move(D,Q,T), P != Q.",
              "moved(T) :- move(D,P,T).",
              ":- step(T), not moved(T).",
              "prev(T1,T) :- time(T1), step(T), T = T1 + 1.",
              # A disk moves only when no smaller one is on its peg or on the target.
              "blocked(D,T1) :- on(D,P,T1), on(E,P,T1), E < D, disk(D), time(T1).",
              ":- move(D,P,T), prev(T1,T), blocked(D,T1).",
              ":- move(D,P,T), prev(T1,T), on(E,P,T1), E < D.",
              ":- move(D,P,T), prev(T1,T), on(D,P,T1).",
              "on(D,P,T) :- move(D,P,T).",
              "on(D,P,T) :- on(D,P,T1), prev(T1,T), not gone(D,T).",
              "gone(D,T) :- move(D,P,T).",
              ":- not on(%s,p3,%d)." % ("1", steps)]
    for d in range(2, disks + 1):
        lines.append(":- not on(%d,p3,%d)." % (d, steps))
    return search("hanoi-%d-%d-s%d" % (disks, steps, seed), "\n".join(lines) + "\n")


def grid_plan_family(size, steps, walls=0.25, seed=1):
    """A walker on a grid with walls reaches the far corner in a given
    number of steps, moving one cell a step or waiting; a key cell must be
    visited on the way."""
    rng = random.Random(1000039 * seed + size + 97 * steps)
    wall = set()
    for x in range(size):
        for y in range(size):
            if (x, y) not in ((0, 0), (size - 1, size - 1)) and rng.random() < walls:
                wall.add((x, y))
    free = [(x, y) for x in range(size) for y in range(size) if (x, y) not in wall]
    key = rng.choice(free[1:-1]) if len(free) > 2 else free[0]
    lines = ["cell(%d,%d)." % c for c in free]
    lines += ["time(0..%d)." % steps, "step(1..%d)." % steps, "at(0,0,0).",
              "dir(n). dir(s). dir(e). dir(w). dir(stay)."]
    lines += ["go(D,T) v nogo(D,T) :- dir(D), step(T).",
              ":- go(D,T), go(E,T), D != E.",
              "some(T) :- go(D,T).",
              ":- step(T), not some(T).",
              "at(X,Y1,T) :- at(X,Y,T0), go(n,T), time(T0), T = T0 + 1, Y1 = Y + 1, cell(X,Y1).",
              "at(X,Y1,T) :- at(X,Y,T0), go(s,T), time(T0), T = T0 + 1, Y1 = Y - 1, cell(X,Y1).",
              "at(X1,Y,T) :- at(X,Y,T0), go(e,T), time(T0), T = T0 + 1, X1 = X + 1, cell(X1,Y).",
              "at(X1,Y,T) :- at(X,Y,T0), go(w,T), time(T0), T = T0 + 1, X1 = X - 1, cell(X1,Y).",
              "at(X,Y,T) :- at(X,Y,T0), go(stay,T), time(T0), T = T0 + 1.",
              "placed(T) :- at(X,Y,T), cell(X,Y).",
              ":- time(T), not placed(T).",
              "seen :- at(%d,%d,T)." % key,
              ":- not seen.",
              ":- not at(%d,%d,%d)." % (size - 1, size - 1, steps)]
    text = "\n".join(lines) + "\n"
    return search("grid-%d-%d-s%d" % (size, steps, seed), "#maxint = %d.\n" % max(size, steps + 1) + text,
                  text.replace(" v ", " | "))


def knapsack_family(items, seed=1, ratio=0.45):
    """A knapsack: values lost by leaving items out are weak constraints,
    the capacity a #sum over the weights of the items taken."""
    rng = random.Random(1000081 * seed + items)
    ws = [rng.randint(5, 40) for _ in range(items)]
    vs = [w + rng.randint(-4, 12) for w in ws]
    cap = int(sum(ws) * ratio)
    lines = ["item(%d). w(%d,%d). val(%d,%d)." % (i, i, ws[i], i, max(1, vs[i])) for i in range(items)]
    lines += ["take(I) v leave(I) :- item(I).",
              ":- #sum{W,I : take(I), w(I,W)} > %d." % cap,
              ":~ leave(I), val(I,V). [V:1]"]
    peer = "\n".join(lines[:-2]).replace(" v ", " | ") + "\n"
    peer += ":- #sum{W,I : take(I), w(I,W)} > %d.\n:~ leave(I), val(I,V). [V@1,I]\n" % cap
    return search("knapsack-%d-s%d" % (items, seed), "\n".join(lines) + "\n", peer)


def schedule_family(jobs, machines, slots, seed=1):
    """Jobs on machines in time slots: one slot and machine a job, no two
    jobs at once on a machine, jobs that share a resource not in the same
    slot; finishing late costs at level 2, an unsuitable machine at level 1."""
    rng = random.Random(1000099 * seed + jobs + 13 * machines + 101 * slots)
    lines = ["job(0..%d)." % (jobs - 1), "machine(0..%d)." % (machines - 1), "slot(0..%d)." % (slots - 1)]
    share = set()
    while len(share) < jobs:
        a, b = rng.sample(range(jobs), 2)
        share.add((min(a, b), max(a, b)))
    lines += ["share(%d,%d)." % s for s in sorted(share)]
    for j in range(jobs):
        lines.append("due(%d,%d)." % (j, rng.randrange(slots)))
        for m in rng.sample(range(machines), max(1, machines // 2)):
            lines.append("bad(%d,%d)." % (j, m))
    lines += ["at(J,M,S) v notat(J,M,S) :- job(J), machine(M), slot(S).",
              "placed(J) :- at(J,M,S).",
              ":- job(J), not placed(J).",
              ":- at(J,M,S), at(J,M1,S1), M != M1.",
              ":- at(J,M,S), at(J,M1,S1), S != S1.",
              ":- at(J,M,S), at(K,M,S), J != K.",
              ":- share(J,K), at(J,M,S), at(K,M1,S).",
              "late(J) :- at(J,M,S), due(J,D), S > D.",
              ":~ late(J). [1:2]",
              ":~ at(J,M,S), bad(J,M). [1:1]"]
    peer = "\n".join(lines[:-2]).replace(" v ", " | ") + "\n:~ late(J). [1@2,J]\n:~ at(J,M,S), bad(J,M). [1@1,J]\n"
    return search("sched-%d-%d-%d-s%d" % (jobs, machines, slots, seed), "\n".join(lines) + "\n", peer)


def weak_parts_family(variables, parts, seed=1):
    """A random 3-CNF near its threshold with weak constraints on its atoms,
    beside independent 4-colourings of small graphs: every improvement of
    the cost is sought again below each colouring the search has tried."""
    rng = random.Random(1000117 * seed + variables + 37 * parts)
    lines = []
    for k in range(parts):
        nodes = rng.randint(8, 11)
        edges = set()
        while len(edges) < int(nodes * 2.2):
            a, b = rng.sample(range(nodes), 2)
            edges.add((min(a, b), max(a, b)))
        lines.append(" ".join("node%d(%d)." % (k, n) for n in range(nodes)))
        lines.append(" ".join("edge%d(%d,%d)." % ((k,) + e) for e in sorted(edges)))
        lines.append(" v ".join("col%d(X,%d)" % (k, c) for c in range(4)) + " :- node%d(X)." % k)
        lines.append(":- edge%d(X,Y), col%d(X,C), col%d(Y,C)." % (k, k, k))
    lines.append(" ".join("x%d v nx%d." % (i, i) for i in range(variables)))
    for _ in range(int(variables * 4.2)):
        lits = [("x%d" if rng.random() < 0.5 else "nx%d") % v for v in rng.sample(range(variables), 3)]
        lines.append(":- %s." % ", ".join(lits))
    weak = [(i, rng.randint(1, 4), rng.randint(1, 2)) for i in range(min(variables, 6))]
    text = "\n".join(lines) + "\n"
    zeko = text + "".join(":~ x%d. [%d:%d]\n" % w for w in weak)
    peer = text.replace(" v ", " | ") + "".join(":~ x%d. [%d@%d,%d]\n" % (i, wt, lv, i) for i, wt, lv in weak)
    return search("weakparts-%d-%d-s%d" % (variables, parts, seed), zeko, peer)


def learning_benchmarks():
    """Five seeds of each shape: walks on a 12 x 12 grid in 28 and 30 steps,
    Towers of Hanoi with five disks in 18 and 20 steps, 3-colouring of 200
    nodes and 4-colouring of 100 at their thresholds, Hamiltonian cycles of
    open graphs of 100 nodes, knapsacks of 22 items, schedules of 16 and 20
    jobs."""
    for seed in range(1, 6):
        yield grid_plan_family(12, 28, 0.2, seed)
        yield grid_plan_family(12, 30, 0.2, seed)
        yield hanoi_family(5, 18, seed)
        yield hanoi_family(5, 20, seed)
        yield colouring_family(200, 3, 2.3, seed)
        yield colouring_family(100, 4, 4.6, seed)
        yield hamiltonian_family(100, 4, seed, hidden=False)
        yield knapsack_family(22, seed)
        yield schedule_family(16, 4, 5, seed)
        yield schedule_family(20, 4, 6, seed)
        yield weak_parts_family(11, 3, seed)
        yield weak_parts_family(16, 3, seed)
