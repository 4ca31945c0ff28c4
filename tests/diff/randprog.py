"""Random small programs in zeko's syntax, with their translation for clingo."""
import random


class Program:
    def __init__(self):
        self.lines = []       # zeko syntax
        self.peer = []        # clingo syntax

    def add(self, zeko, peer=None):
        self.lines.append(zeko)
        self.peer.append(zeko if peer is None else peer)

    def text(self):
        return "\n".join(self.lines) + "\n"

    def peer_text(self):
        return "\n".join(self.peer) + "\n"


CONSTANTS = ["a", "b", "c"]
# Comparisons across kinds differ between the systems: keep compared values integers.
INTEGERS_ONLY = True


def term(rng, variables, allow_const=True):
    if variables and (not allow_const or rng.random() < 0.7):
        return rng.choice(variables)
    if INTEGERS_ONLY or rng.random() < 0.5:
        return str(rng.randint(0, 3))
    return rng.choice(CONSTANTS)


def atom(rng, pred, arity, variables, allow_const=True):
    if arity == 0:
        return pred
    return "%s(%s)" % (pred, ",".join(term(rng, variables, allow_const) for _ in range(arity)))


def stratified(rng, strata=3, preds_per_stratum=2):
    """A stratified program: facts at the bottom, each stratum's rules use
    positive literals of its own and lower strata and negation of lower strata
    only. Comparisons and additions appear as built-ins."""
    p = Program()
    arity = {}
    levels = []
    for s in range(strata):
        names = ["p%d_%d" % (s, i) for i in range(preds_per_stratum)]
        for n in names:
            arity[n] = rng.randint(0, 2)
        levels.append(names)
    # Facts for the bottom stratum.
    for n in levels[0]:
        for _ in range(rng.randint(1, 5)):
            p.add(atom(rng, n, arity[n], []) + ".")
    for s in range(1, strata):
        lower = [n for lv in levels[:s] for n in lv]
        own = levels[s]
        for head in own:
            for _ in range(rng.randint(1, 3)):
                body = []
                variables = []
                # Positive literals bind the variables.
                recursive = False
                for _ in range(rng.randint(1, 3)):
                    n = rng.choice(lower + own if rng.random() < 0.3 else lower)
                    recursive = recursive or n in own
                    k = arity[n]
                    args = []
                    for _ in range(k):
                        if variables and rng.random() < 0.5:
                            args.append(rng.choice(variables))
                        elif rng.random() < 0.75:
                            v = "X%d" % len(variables)
                            variables.append(v)
                            args.append(v)
                        else:
                            args.append(term(rng, [], True))
                    body.append(n if k == 0 else "%s(%s)" % (n, ",".join(args)))
                if variables and rng.random() < 0.4:
                    x, y = rng.choice(variables), rng.choice(variables)
                    op = rng.choice(["<", "<=", "!=", ">", ">="])
                    body.append("%s %s %s" % (x, op, y))
                extra = []
                if variables and not recursive and rng.random() < 0.2:
                    v = "Y%d" % len(variables)
                    body.append("%s = %s + 1" % (v, rng.choice(variables)))
                    extra.append(v)
                for _ in range(rng.randint(0, 2)):
                    n = rng.choice(lower)
                    body.append("not " + atom(rng, n, arity[n], variables + extra))
                hv = variables + extra
                h = atom(rng, head, arity[head], hv) if hv else atom(rng, head, arity[head], [])
                if any(v not in hv for v in h.replace("(", ",").replace(")", ",").split(",") if v[:1].isupper()):
                    continue
                p.add("%s :- %s." % (h, ", ".join(body)))
    return p


def _ground_atoms(rng, npred=4, consts=2):
    atoms = []
    for i in range(npred):
        if rng.random() < 0.5:
            atoms.append("a%d" % i)
        else:
            atoms.extend("a%d(%d)" % (i, c) for c in range(consts))
    return atoms


def _random_rules(rng, disjunctive, nrules, constraints, weak=False):
    p = Program()
    # Variables over a small domain keep the grounder busy too.
    p.add("d(0). d(1).")
    preds = ["p%d" % i for i in range(4)]
    def lit():
        n = rng.choice(preds)
        return "%s(%s)" % (n, rng.choice(["X", "Y", "0", "1"]))
    for _ in range(nrules):
        nh = rng.randint(2, 3) if disjunctive and rng.random() < 0.5 else 1
        head = [lit() for _ in range(nh)]
        body = ["d(X)", "d(Y)"]
        for _ in range(rng.randint(0, 2)):
            body.append(lit())
        for _ in range(rng.randint(0, 2)):
            body.append("not " + lit())
        p.add("%s :- %s." % (" v ".join(head), ", ".join(body)),
              "%s :- %s." % (" | ".join(head), ", ".join(body)))
    for _ in range(constraints):
        body = ["d(X)", "d(Y)"] + [("not " if rng.random() < 0.3 else "") + lit() for _ in range(rng.randint(1, 2))]
        p.add(":- %s." % ", ".join(body))
    if weak:
        for k in range(rng.randint(1, 3)):
            body = ["d(X)", "d(Y)"] + [("not " if rng.random() < 0.3 else "") + lit() for _ in range(rng.randint(1, 2))]
            w, l = rng.randint(1, 3), rng.randint(1, 2)
            # Every ground instance counts: the tuple names the constraint and its variables.
            p.add(":~ %s. [%d:%d]" % (", ".join(body), w, l),
                  ":~ %s. [%d@%d,%d,X,Y]" % (", ".join(body), w, l, k))
    return p


def normal(rng):
    return _random_rules(rng, False, rng.randint(2, 7), rng.randint(0, 2))


def disjunctive(rng):
    return _random_rules(rng, True, rng.randint(2, 7), rng.randint(0, 2))


def weak(rng):
    return _random_rules(rng, rng.random() < 0.5, rng.randint(2, 6), rng.randint(0, 1), weak=True)


def headcycle(rng):
    """Disjunctive rules whose head atoms depend on each other positively, so
    that the programs are not head-cycle-free."""
    p = Program()
    atoms = ["h%d" % i for i in range(rng.randint(3, 6))]
    for _ in range(rng.randint(3, 8)):
        kind = rng.random()
        if kind < 0.35:
            head = rng.sample(atoms, rng.randint(2, 3))
            body = []
        elif kind < 0.8:
            head = [rng.choice(atoms)]
            body = rng.sample(atoms, rng.randint(1, 2))
        else:
            head = rng.sample(atoms, 2)
            body = [rng.choice(atoms)] + (["not " + rng.choice(atoms)] if rng.random() < 0.5 else [])
        if body:
            p.add("%s :- %s." % (" v ".join(head), ", ".join(body)), "%s :- %s." % (" | ".join(head), ", ".join(body)))
        else:
            p.add("%s." % " v ".join(head), "%s." % " | ".join(head))
    if rng.random() < 0.4:
        p.add(":- %s." % ", ".join(rng.sample(atoms, 2)))
    return p
