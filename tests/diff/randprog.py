"""Random small programs in zeko's syntax, with their translation for clingo."""
import random
import re


class Program:
    def __init__(self):
        self.lines = []       # zeko syntax
        self.peer = []        # clingo syntax
        self.arity = {}       # predicate -> arity, where a family records it
        self.query = None     # (literals, variables in order of first occurrence)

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
    arity = p.arity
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
    # Function terms, which rules ask for negated: built from the bound
    # variables of the rule.
    terms = rng.random() < 0.3
    if terms:
        for _ in range(rng.randint(1, 3)):
            p.add("ft(%s)." % rng.choice(["f(%d)" % rng.randint(0, 3), "g(%d,%d)" % (rng.randint(0, 3), rng.randint(0, 3))]))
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
                # (A recursive rule that builds terms fails the finite-domain check.)
                if terms and variables and not recursive and rng.random() < 0.4:
                    x, y = rng.choice(variables), rng.choice(variables)
                    body.append(rng.choice(["not ft(f(%s))" % x, "not ft(g(%s,%s))" % (x, y),
                                            "not ft(g(%s,%d))" % (x, rng.randint(0, 3)), "f(%s) != f(%s)" % (x, y)]))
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
        _weak_constraints(p, rng, lit)
    return p


# Weights near the largest one a weak constraint can have: a few violated
# instances sum past 2^32 thousandths.
BIG_WEIGHTS = (2147483, 2000000, 1999999)


def _bound_weight(rng, w, fixed):
    """A weight of value about w as a term and the body literals that bind
    it: written out, bound by an equality the parser resolves (to a variable
    of its own or to one of the body), or bound by the grounder (a body
    atom, arithmetic, an aggregate assignment). Both systems read the same
    text. A fixed weight is w itself, bound by an equality or written."""
    forms = ["const", "eq", "eq_reversed"] if fixed else [
        "const", "eq", "eq_reversed", "eq_body_variable", "body_atom", "arithmetic", "aggregate"]
    form = rng.choice(forms)
    if form == "const":
        return str(w), []
    if form == "eq":
        return "W", ["W = %d" % w]
    if form == "eq_reversed":
        return "W", ["%d = W" % w]
    if form == "eq_body_variable":
        # Y is fixed everywhere in the body, d(Y) included.
        return "Y", ["Y = %d" % rng.randint(0, 1)]
    if form == "body_atom":
        return "X", []
    if form == "arithmetic":
        return "W", ["W = X + %d" % w]
    return "W", ["W = #%s{Z : d(Z)}" % rng.choice(["count", "sum", "max"])]


def _bound_level(rng, l):
    form = rng.choice(["const", "const", "eq", "arithmetic"])
    if form == "const":
        return str(l), []
    if form == "eq":
        return "L", ["L = %d" % l]
    return "L", ["L = X + 1"]


def _weak_constraints(p, rng, lit):
    big = rng.random() < 0.3
    for k in range(rng.randint(1, 3)):
        body = ["d(X)", "d(Y)"] + [("not " if rng.random() < 0.3 else "") + lit() for _ in range(rng.randint(1, 2))]
        w, l = (rng.choice(BIG_WEIGHTS) if big else rng.randint(1, 3)), rng.randint(1, 2)
        wt, wbody = _bound_weight(rng, w, big)
        lt, lbody = _bound_level(rng, l)
        body += wbody + lbody
        # Every ground instance counts: the tuple names the constraint and its variables.
        p.add(":~ %s. [%s:%s]" % (", ".join(body), wt, lt),
              ":~ %s. [%s@%s,%d,X,Y]" % (", ".join(body), wt, lt, k))
    # Both levels always cost something, so the two systems print the same
    # levels and their costs can be compared.
    for l in (1, 2):
        p.add(":~ d(0). [1:%d]" % l, ":~ d(0). [1@%d,level]" % l)


def _vanishing_rules(rng):
    """Ground rules that all become facts or disappear in grounding, so no
    search runs: the weak constraints that grounding leaves are decided on
    the interpretation it leaves."""
    p = Program()
    facts = ["f%d" % i for i in range(3) if rng.random() < 0.5]
    for f in facts:
        p.add("%s." % f)
    # u is never defined; v only in heads of rules that vanish; w only in
    # weak constraints, where grounding leaves it undecided.
    atoms = ["f0", "f1", "f2", "g0", "g1", "u", "v0", "v1", "w0", "w1"]
    for _ in range(rng.randint(1, 4)):
        if rng.random() < 0.5:
            head = "g%d" % rng.randint(0, 1)
            body = [rng.choice(["f0", "f1", "f2"])] + (["not " + rng.choice(["u", "w0", "v0"])] if rng.random() < 0.5 else [])
        else:
            # A body that fails: the rule is gone, its head atoms are never true.
            head = " v ".join(rng.sample(["v0", "v1", "g1"], rng.randint(1, 2)))
            body = [rng.choice(["u", "v0", "v1"])] + (["not " + rng.choice(["v0", "v1", "f0"])] if rng.random() < 0.5 else [])
        p.add("%s :- %s." % (head, ", ".join(body)), "%s :- %s." % (head.replace(" v ", " | "), ", ".join(body)))
    big = rng.random() < 0.3
    for k in range(rng.randint(1, 4)):
        body = [("not " if rng.random() < 0.5 else "") + rng.choice(atoms) for _ in range(rng.randint(1, 2))]
        w, l = (rng.choice(BIG_WEIGHTS) if big else rng.randint(1, 3)), rng.randint(1, 2)
        # Only the bindings that leave the statement ground.
        wt, wbody = _bound_weight(rng, w, True)
        body += wbody
        p.add(":~ %s. [%s:%d]" % (", ".join(body), wt, l), ":~ %s. [%s@%d,%d]" % (", ".join(body), wt, l, k))
    # Both levels always cost something (see _weak_constraints).
    p.add("c.")
    for l in (1, 2):
        p.add(":~ c. [1:%d]" % l, ":~ c. [1@%d,level]" % l)
    return p


def normal(rng):
    return _random_rules(rng, False, rng.randint(2, 7), rng.randint(0, 2))


def disjunctive(rng):
    return _random_rules(rng, True, rng.randint(2, 7), rng.randint(0, 2))


def weak(rng):
    if rng.random() < 0.25:
        return _vanishing_rules(rng)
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


def qbf(rng):
    """Random 2QBF instances (some x for all y, a matrix of terms) in the
    saturation encoding: the search meets many stability checks in a row,
    each a satisfiability problem close to the one before."""
    p = Program()
    nx, ny = rng.randint(2, 5), rng.randint(3, 7)
    for i in range(nx):
        p.add("x%d v nx%d." % (i, i), "x%d | nx%d." % (i, i))
    for i in range(ny):
        p.add("y%d v ny%d." % (i, i), "y%d | ny%d." % (i, i))
        p.add("y%d :- w." % i)
        p.add("ny%d :- w." % i)
    for _ in range(rng.randint(2, 3 * ny)):
        lits = [rng.choice(("x%d", "nx%d")) % rng.randrange(nx)]
        lits += [rng.choice(("y%d", "ny%d")) % rng.randrange(ny) for _ in range(rng.randint(1, 2))]
        p.add("w :- %s." % ", ".join(lits))
    p.add(":- not w.")
    return p


# In the programs with large weights every weight is a multiple of SCALE in
# zeko's text and the multiplier in the peer's, which has no integers past
# 2^31: sums of up to 9 * SCALE against guards of up to 3 * SCALE. The weight
# facts then differ, so they are left out of the comparison.
SCALE = 333333333
UNCOMPARED = {"aggregates": ("w(",)}


def _aggregate_literal(rng, kinds, globals_, negatable, scale=1):
    """One aggregate literal: (zeko text, list of alternative clingo bodies).

    zeko's element is the value of the first aggregated term with the ground
    atom of the (auxiliary) conjunction; clingo's is the tuple of terms. The
    tuple of all aggregated terms keeps the two apart in the same way."""
    kind = rng.choice(kinds)
    y = rng.choice(globals_) if globals_ and rng.random() < 0.5 else None
    inner = [rng.choice(["p(X)", "q(X)"])]
    if rng.random() < 0.3:
        inner.append("not " + rng.choice(["q(X)", "r(X)"] + (["r2(X,%s)" % y] if y else [])))
    if y and rng.random() < 0.5:
        inner.append(rng.choice(["X != %s" % y, "X <= %s" % y, "e(X,%s)" % y]))
    if kind == "#count" and rng.random() < 0.5:
        terms = "X"
    else:
        inner.append("w(X,W)")
        terms = "W,X"
    conj = ", ".join(inner)
    top = {"#count": 4, "#sum": 9, "#max": 4, "#min": 4, "#times": 12}[kind]
    scaled = scale if kind != "#count" else 1
    if scaled > 1:
        top = 3
    lo, hi = rng.randint(0, top), rng.randint(0, top)
    lo, hi = min(lo, hi), max(lo, hi)
    form = rng.random()
    var_guard = [g for g in globals_ if g != y]
    if form < 0.3:
        lower, upper = (lo, rng.random() < 0.7), None
    elif form < 0.55:
        lower, upper = None, (max(hi, 1), rng.random() < 0.7)
    else:
        lower, upper = (lo, True), (hi, True)
    if var_guard and rng.random() < 0.25 and kind in ("#count", "#sum") and scaled == 1:
        lower = (rng.choice(var_guard), rng.random() < 0.5)
    agg = "%s{%s : %s}" % (kind, terms, conj)
    text = agg
    if lower:
        text = "%s %s %s" % (lower[0] * scaled, "<=" if lower[1] else "<", text)
    if upper:
        text = "%s %s %s" % (text, "<=" if upper[1] else "<", upper[0] * scaled)
    negative = negatable and rng.random() < 0.3
    lo_c = lower if lower else (0, True)
    hi_c = upper if upper else (2147483647, True)

    def cmp(a, incl, b):
        return "%s %s %s" % (a, "<=" if incl else "<", b)

    if kind != "#times":
        # A missing upper guard bounds nothing, even a sum past 32 bits.
        peer = "%s %s %s" % (cmp(lo_c[0], lo_c[1], ""), agg, cmp("", hi_c[1], hi_c[0]) if upper else "")
        peer = " ".join(peer.split())
        bodies = [["not " + peer if negative else peer]]
        if kind in ("#max", "#min"):
            # zeko's #max and #min over no true element fail, negated or
            # not; clingo's take the infimum and the supremum.
            bodies[0].append("#count{%s : %s} >= 1" % (terms, conj))
    else:
        # clingo has no product aggregate: with weights 0..3 the product is 0
        # when a 0 is in, else 2**(number of 2s) * 3**(number of 3s).
        c0 = "#count{W,X : %s, W = 0}" % conj
        a2 = "ZA = #count{W,X : %s, W = 2}" % conj
        a3 = "ZB = #count{W,X : %s, W = 3}" % conj
        prod = "2**ZA*3**ZB"
        in_zero = (lo_c[0] if isinstance(lo_c[0], int) else 1) <= 0
        holds_nonzero = [c0 + " = 0", a2, a3, cmp(lo_c[0], lo_c[1], prod), cmp(prod, hi_c[1], hi_c[0])]
        if not negative:
            bodies = [holds_nonzero]
            if in_zero and lo_c[1]:
                bodies.append([c0 + " >= 1"])
        else:
            bodies = [[c0 + " = 0", a2, a3, "not %s <= %s" % (lo_c[0], prod) if lo_c[1] else "%s <= %s" % (prod, lo_c[0])],
                      [c0 + " = 0", a2, a3, "%s %s %s" % (prod, ">" if hi_c[1] else ">=", hi_c[0])]]
            if not (in_zero and lo_c[1]):
                bodies.append([c0 + " >= 1"])
    return ("not " + text if negative else text), bodies


def _fixed_guard_literals(rng, globals_):
    """An aggregate over guessed atoms whose guard variable an equality fixes
    to a constant, with that equality: the aggregate compares its value with
    the constant, in any of the forms of an assignment or with strict guards.
    Both systems read the same text."""
    kind = rng.choice(["#count", "#sum"])
    inner = rng.choice(["p(X)", "q(X)", "p(X), not q(X)"])
    terms = "X"
    if kind == "#sum" or rng.random() < 0.5:
        inner += ", w(X,W)"
        terms = "W,X"
    agg = "%s{%s : %s}" % (kind, terms, inner)
    g = rng.choice(globals_) if globals_ and rng.random() < 0.4 else "G"
    value = rng.randint(0, 4)
    equality = rng.choice(["%s = %d" % (g, value), "%s == %d" % (g, value), "%d = %s" % (value, g)])
    form = rng.choice(["G = A", "A = G", "G <= A <= G", "G < A < G", "G < A", "A <= G"])
    lit = form.replace("G", g).replace("A", agg)
    return [equality, lit] if rng.random() < 0.5 else [lit, equality]


def aggregates(rng):
    """Rules and constraints with aggregates over guessed atoms: #count, #sum,
    #min, #max and #times with one or two guards, strict and variable guards,
    guards that an equality fixes, negated aggregates and assignments over
    facts."""
    p = Program()
    n = rng.randint(2, 3)
    p.add("d(0..%d)." % (n - 1))
    # Weights near the largest integer make sums past 2^31; the peer's
    # products of #times are only spelled out for weights 0..3.
    scale = SCALE if rng.random() < 0.25 else 1
    for x in range(n):
        w = rng.randint(0, 3)
        p.add("w(%d,%d)." % (x, w * scale), "w(%d,%d)." % (x, w))
        if rng.random() < 0.5:
            p.add("e(%d,%d)." % (x, rng.randint(0, n - 1)))
    for name, neg in (("p", "np"), ("q", "nq")):
        if rng.random() < 0.5:
            p.add("%s(X) v %s(X) :- d(X)." % (name, neg), "%s(X) | %s(X) :- d(X)." % (name, neg))
        else:
            p.add("%s(X) :- d(X), not %s(X)." % (name, neg))
            p.add("%s(X) :- d(X), not %s(X)." % (neg, name))
    if rng.random() < 0.5:
        p.add("r(X) :- q(X), not p(X).")
    if rng.random() < 0.3:
        p.add("r2(X,Y) :- p(X), e(Y,X).")
    kinds = ["#count", "#sum", "#max", "#min"] + (["#times"] if scale == 1 else [])
    heads = []
    for i in range(rng.randint(1, 3)):
        glob = rng.random() < 0.6
        head = "h%d(Y)" % i if glob else "h%d" % i
        base = ["d(Y)"] if glob else []
        lit, bodies = _aggregate_literal(rng, kinds, ["Y"] if glob else [], True, scale)
        extra = []
        if rng.random() < 0.3:
            extra.append(rng.choice(["not p(Y)", "q(Y)"]) if glob else rng.choice(["not p(0)", "q(1)"]))
        p.add("%s :- %s." % (head, ", ".join(base + [lit] + extra)),
              "\n".join("%s :- %s." % (head, ", ".join(base + b + extra)) for b in bodies))
        heads.append(head)
    if scale == 1 and rng.random() < 0.4:
        glob = rng.random() < 0.5
        base = ["d(Y)"] if glob else []
        head = "f(Y)" if glob else "f"
        body = ", ".join(base + _fixed_guard_literals(rng, ["Y"] if glob else []))
        p.add("%s :- %s." % (head, body))
        if rng.random() < 0.3:
            p.add(":- %s." % ", ".join(_fixed_guard_literals(rng, [])))
    if scale == 1 and rng.random() < 0.5:
        # An assignment over facts: the value is decided by grounding.
        kind = rng.choice(["#count", "#sum", "#max", "#min"])
        terms = "X" if kind == "#count" else "W,X"
        conj = "w(X,W), X <= Y" if rng.random() < 0.5 else "w(X,W)"
        lit = "N = %s{%s : %s}" % (kind, terms, conj)
        p.add("s(Y,N) :- d(Y), %s." % lit)
        if rng.random() < 0.5:
            p.add(":- s(Y,N), %s{X : p(X)} > N." % "#count",
                  ":- s(Y,N), 0 <= #count{X : p(X)} <= 2147483647, #count{X : p(X)} > N.")
    for _ in range(rng.randint(0, 2)):
        glob = rng.random() < 0.5
        base = ["d(Y)"] if glob else []
        lit, bodies = _aggregate_literal(rng, kinds, ["Y"] if glob else [], True, scale)
        p.add(":- %s." % ", ".join(base + [lit]), "\n".join(":- %s." % ", ".join(base + b) for b in bodies))
    return p


# ---------------------------------------------------------------- queries

def _lit(name, args):
    return "%s(%s)" % (name, ",".join(args)) if args else name


def _rule_heads(p):
    """The predicates that rules define, with their arities."""
    heads = {}
    for line in p.lines:
        if ":-" not in line:
            continue
        for h in line.split(":-")[0].split(" v "):
            name = h.strip().split("(")[0]
            heads[name] = p.arity.get(name, h.count(",") + 1 if "(" in h else 0)
    return heads


def _add_query(rng, p, constants):
    """A query over rule-defined predicates: a first literal with arguments,
    sometimes a second one, negated only over the first one's variables.
    About a third of the queries are ground. False when no predicate fits."""
    preds = _rule_heads(p)
    with_args = sorted(n for n in preds if preds[n] > 0)
    if not with_args:
        return False
    ground = rng.random() < 0.35
    variables = []

    def arg(new_allowed):
        if variables and rng.random() < 0.3:
            return rng.choice(variables)
        if new_allowed and not ground and rng.random() < 0.55:
            variables.append("V%d" % len(variables))
            return variables[-1]
        return str(rng.choice(constants))

    first = rng.choice(with_args)
    lits = [_lit(first, [arg(True) for _ in range(preds[first])])]
    if rng.random() < 0.3:
        n = rng.choice(sorted(preds))
        negative = rng.random() < 0.5
        lits.append(("not " if negative else "") + _lit(n, [arg(not negative) for _ in range(preds[n])]))
    p.query = (lits, variables)
    return True


def _layered(rng, disjunctive, negate_any):
    """Two layers of rule-defined predicates over facts d/1 and e/2 (a small
    graph), with recursion inside a layer. Heads of a rule come from one
    layer; negation refers to lower layers only unless `negate_any`."""
    p = Program()
    p.arity.update({"d": 1, "e": 2})
    p.add("d(0). d(1). d(2).")
    for x in range(3):
        for y in range(3):
            if rng.random() < 0.35:
                p.add("e(%d,%d)." % (x, y))
    levels = [["d", "e"]]
    for s in (1, 2):
        names = ["p%d_%d" % (s, i) for i in range(2)]
        for n in names:
            p.arity[n] = rng.randint(1, 2) if rng.random() < 0.85 else 0
        levels.append(names)
    everything = [n for lv in levels for n in lv]

    def args_over(variables, n, new_ok):
        out = []
        for _ in range(p.arity[n]):
            if variables and (rng.random() < 0.5 or not new_ok):
                out.append(rng.choice(variables) if rng.random() < 0.85 or not new_ok else str(rng.randint(0, 2)))
            elif new_ok and rng.random() < 0.8:
                variables.append("X%d" % len(variables))
                out.append(variables[-1])
            else:
                out.append(str(rng.randint(0, 2)))
        return out

    for s in (1, 2):
        lower = [n for lv in levels[:s] for n in lv]
        own = levels[s]
        for head in own:
            for _ in range(rng.randint(1, 3)):
                variables, body = [], []
                for k in range(rng.randint(1, 3)):
                    n = rng.choice(own) if k > 0 and rng.random() < 0.35 else rng.choice(lower)
                    body.append(_lit(n, args_over(variables, n, True)))
                if rng.random() < 0.6:
                    for _ in range(rng.randint(1, 2)):
                        n = rng.choice(everything if negate_any else lower)
                        body.append("not " + _lit(n, args_over(variables, n, False)))
                heads = [head]
                if disjunctive and rng.random() < 0.45:
                    others = [n for n in own if n != head]
                    heads.append(rng.choice(others) if rng.random() < 0.7 else head)
                hs = [_lit(h, args_over(variables, h, False)) for h in heads]
                p.add("%s :- %s." % (" v ".join(hs), ", ".join(body)),
                      "%s :- %s." % (" | ".join(hs), ", ".join(body)))
    return p


def _with_query(rng, make, constants):
    while True:
        p = make()
        if _add_query(rng, p, constants):
            return p


def query_stratified(rng):
    """Stratified programs with built-ins (the stratified family), queried."""
    return _with_query(rng, lambda: stratified(rng), [0, 1, 2, 3])


def query_layered(rng):
    """Normal programs with stratified negation over a small graph, queried."""
    return _with_query(rng, lambda: _layered(rng, False, False), [0, 1, 2])


def query_disjunctive(rng):
    """Disjunctive programs without cycles through negation, queried."""
    return _with_query(rng, lambda: _layered(rng, True, False), [0, 1, 2])


def query_unstratified(rng):
    """Programs with negation anywhere, some with a loop through negation
    that no query reaches: odd (no answer set) or even (a choice)."""
    def make():
        p = _layered(rng, rng.random() < 0.5, True)
        loop = rng.random()
        if loop < 0.25:
            p.add("r1 :- not r2. r2 :- not r3. r3 :- not r1.")
        elif loop < 0.45:
            p.add("r1 :- not r2. r2 :- not r1.")
        return p
    return _with_query(rng, make, [0, 1, 2])


def query_twoheads(rng):
    """Disjunctive programs with a rule whose two head atoms have the same
    arguments, queried over both head predicates: one directly, the other
    often through a rule that copies it, so that both are asked under one
    adornment from different places."""
    p = _layered(rng, True, False)
    n = rng.choice([1, 2, 2])
    args = ["X%d" % k for k in range(n)]
    body = "d(X0)" if n == 1 else rng.choice(["e(X0,X1)", "e(X0,X1), not e(X1,X0)", "d(X0), d(X1)"])
    heads = "%s v %s" % (_lit("h1", args), _lit("h2", args))
    p.add("%s :- %s." % (heads, body), "%s :- %s." % (heads.replace(" v ", " | "), body))
    if rng.random() < 0.5:
        # h2 also from a layered predicate of the right arity, when there is one.
        same = [q for q in ("p1_0", "p1_1") if p.arity[q] == n]
        if same:
            p.add("%s :- %s." % (_lit("h2", args), _lit(rng.choice(same), args)))
    first = "h1"
    if rng.random() < 0.7:
        p.add("%s :- %s." % (_lit("c_h1", args), _lit("h1", args)))
        first = "c_h1"
    variables = []

    def fresh():
        variables.append("V%d" % len(variables))
        return variables[-1]

    if rng.random() < 0.6:
        # Both asked under one adornment: the first literal binds its 'b'
        # positions by constants, the second by the first one's variables.
        alpha = [rng.random() < 0.5 for _ in args]
        one = [str(rng.randint(0, 2)) if b else fresh() for b in alpha]
        mine = [t for t in one if t.startswith("V")]
        two = [(rng.choice(mine) if mine and rng.random() < 0.8 else str(rng.randint(0, 2))) if b else fresh()
               for b in alpha]
        lits = [_lit(first, one), _lit("h2", two)]
    else:
        def arg():
            if variables and rng.random() < 0.5:
                return rng.choice(variables)
            if rng.random() < 0.6:
                return fresh()
            return str(rng.randint(0, 2))

        lits = [_lit(first, [arg() for _ in args]), _lit("h2", [arg() for _ in args])]
        if rng.random() < 0.5:
            lits.reverse()
    # Answer columns follow the order in which the variables first occur.
    seen = []
    for lit in lits:
        for t in lit[lit.find("(") + 1:-1].split(","):
            if t.startswith("V") and t not in seen:
                seen.append(t)
    p.query = (lits, seen)
    return p


def query_objects(rng):
    """Objects without parents (so nothing is overridden and the program
    means the union of its objects), whose predicates have a strong-negation
    counterpart: every positive body literal of them gets an object variable,
    and a rule over 32 of them passes variable 64. The counterparts occur only
    in a body, so no consistency constraint keeps magic sets away; q and s,
    which the query asks, have none (queries over object predicates are
    refused)."""
    p = Program()
    objects = ["o%d" % k for k in range(rng.randint(2, 3))]
    content = {o: [] for o in objects}
    content["top"] = []

    def place(rule, where=None):
        content[where or rng.choice(objects + ["top"])].append(rule)

    # w holds one value in one object: the wide rule has one instance per
    # binding of its other literals.
    place("w(1).", rng.choice(objects))
    for _ in range(rng.randint(2, 6)):
        place("e(%d,%d)." % (rng.randint(0, 2), rng.randint(0, 2)))
    for _ in range(rng.randint(1, 3)):
        place("d(%d)." % rng.randint(0, 2))
    place("s(X,Y) :- e(X,Y).")
    if rng.random() < 0.7:
        place("s(X,Z) :- e(X,Y), s(Y,Z).")
    if rng.random() < 0.6:
        place("a(X) v b(X) :- d(X).")
    else:
        place("a(X) :- d(X), not b(X).")
        place("b(X) :- e(X,X).")
    # q's head variables are 0 and 1, the w variables follow, then one
    # object variable per object literal: with 31 w literals, a(X) gets
    # object variable 64, X's number plus 64.
    width = rng.choice([30, 31, 31, 32])
    ws = ", ".join("w(W%d)" % k for k in range(width))
    tail = rng.choice(["s(X,Y)", "s(X,Y), a(X)", "a(X), e(X,Y)", "a(X), s(X,Y), b(Y)", "s(X,Y), not b(Y)"])
    place("q(X,Y) :- %s, %s." % (ws, tail))
    place("r :- -w(9), -e(9,9), -d(9), -a(9), -b(9).")
    zeko, peer = [], []
    for o in objects:
        if content[o]:
            zeko.append("%s { %s }" % (o, " ".join(content[o])))
            peer.extend(r.replace(" v ", " | ") for r in content[o])
    zeko.extend(content["top"])
    peer.extend(r.replace(" v ", " | ") for r in content["top"])
    p.lines, p.peer = zeko, peer
    first = [rng.choice(["0", "1", "2", "V0"]), "V1" if rng.random() < 0.7 else str(rng.randint(0, 2))]
    variables = sorted({t for t in first if t.startswith("V")})
    lits = [_lit("q", first)]
    if rng.random() < 0.4:
        lits.append(_lit("s", [first[1], "V2"]))
        if first[1].startswith("V"):
            variables.append("V2")
        else:
            lits[-1] = _lit("s", [first[1], first[1]])
    p.query = (lits, variables)
    return p


def query_aggregates(rng):
    """Queries with an aggregate over the facts d/1 and e/2 of a layered
    program: a set of one or two literals sharing a variable with the rest
    of the query or not, a guard that is a constant or assigns a variable."""
    while True:
        p = _layered(rng, rng.random() < 0.5, False)
        if _add_query(rng, p, [0, 1, 2]):
            break
    lits, variables = p.query
    shared = [v for v in variables if rng.random() < 0.7]
    y = rng.choice(shared) if shared else str(rng.randint(0, 2))
    conj = [rng.choice(["e(Z,%s)" % y, "e(%s,Z)" % y, "d(Z)"])]
    if rng.random() < 0.5:
        conj.append(rng.choice(["d(Z)", "e(Z,Z)", "e(Z,W)", "not e(Z,%s)" % y]))
    # #min and #max of an empty set differ between the systems.
    kind = rng.choice(["#count{Z : %s}", "#sum{Z : %s}"])
    agg = kind % ", ".join(conj)
    if rng.random() < 0.35:
        guard = "A%d" % len(variables)
        lits.append("%s = %s" % (guard, agg))
        variables = variables + [guard]
    else:
        op = rng.choice(["=", "<", ">", "<=", ">="])
        # "< 0" is refused as an input error.
        lits.append("%s %s %d" % (agg, op, rng.randint(1 if op == "<" else 0, 3)))
    if rng.random() < 0.3:
        lits.reverse()
    # Answer columns follow the order in which the variables first occur.
    order = []
    for lit in lits:
        for t in re.findall(r"\b[AV]\d+\b", lit):
            if t not in order:
                order.append(t)
    p.query = (lits, order)
    return p


def query_weak(rng):
    """Disjunctive programs with weak constraints, queried, often with a
    literal without variables beside the query's variables: such a literal
    must hold, and the answers of the query come from the optimal answer
    sets among those where it does; a ground query is settled by any answer
    set."""
    while True:
        p = _layered(rng, True, rng.random() < 0.3)
        if _add_query(rng, p, [0, 1, 2]):
            break
    lits, variables = p.query
    preds = _rule_heads(p)
    names = sorted(preds)

    def ground_lit(name):
        return _lit(name, [str(rng.randint(0, 2)) for _ in range(preds[name])])

    if variables and rng.random() < 0.7:
        if rng.random() < 0.4:
            # A guess of its own, which the query's other literals do not see.
            p.add("c0 v c1.", "c0 | c1.")
            lit = rng.choice(["c0", "c1", "not c0"])
        else:
            lit = ("not " if rng.random() < 0.4 else "") + ground_lit(rng.choice(names))
        # First or last: the answer columns keep the order of the variables.
        lits.insert(0 if rng.random() < 0.5 else len(lits), lit)
        if rng.random() < 0.6:
            # The answer sets where the literal holds cost more.
            level = rng.randint(1, 2)
            p.add(":~ %s. [1:%d]" % (lit, level), ":~ %s. [1@%d,fixed]" % (lit, level))
    # Weak constraints over the rule-defined predicates: a ground atom, or an
    # atom whose variables it binds itself.
    for k in range(rng.randint(1, 3)):
        name = rng.choice(names)
        args = [rng.choice(["Y0", "Y1", "0", "1", "2"]) for _ in range(preds[name])]
        body = [_lit(name, args)]
        if rng.random() < 0.3:
            other = rng.choice(names)
            body.append("not " + _lit(other, [a if a.startswith("Y") and a in args else str(rng.randint(0, 2))
                                               for a in ("Y0", "Y1", "0")[:preds[other]]]))
        w, l = rng.randint(1, 3), rng.randint(1, 2)
        bound = sorted({a for a in args if a.startswith("Y")})
        p.add(":~ %s. [%d:%d]" % (", ".join(body), w, l),
              ":~ %s. [%d@%d,%s]" % (", ".join(body), w, l, ",".join(["w%d" % k] + bound)))
    return p


def costbound(rng):
    """Weak constraints at a few levels with unused levels between and above
    them (a weight 0 raises the highest level), some violated by facts, and a
    cost bound over the levels, "_" among them. The peer's program has no
    weak constraints: each one becomes a rule whose head viol__(k,X,Y) names
    the instance, from which the costs are summed (p.weak: k -> (weight,
    level); p.levels: the highest level)."""
    p = _random_rules(rng, rng.random() < 0.5, rng.randint(2, 5), rng.randint(0, 1))
    preds = ["p%d" % i for i in range(4)]
    used = sorted(rng.sample([1, 2, 3, 4, 5], rng.randint(1, 3)))
    p.weak = {}
    for k in range(rng.randint(1, 4)):
        body = ["d(X)", "d(Y)"] + [("not " if rng.random() < 0.3 else "") + "%s(%s)" % (
            rng.choice(preds), rng.choice(["X", "Y", "0", "1"])) for _ in range(rng.randint(0, 2))]
        w, l = rng.randint(1, 3), rng.choice(used)
        p.weak[k] = (w, l)
        p.add(":~ %s. [%d:%d]" % (", ".join(body), w, l), "viol__(%d,X,Y) :- %s." % (k, ", ".join(body)))
    # The highest level, which a weight 0 always reaches; sometimes one that
    # no weight counts at. The bound names no level above it.
    p.levels = max(used) + (1 if rng.random() < 0.3 else 0)
    p.add(":~ d(X). [0:%d]" % p.levels, "")
    bound = [rng.choice(["0", "0", "1", "2", "3", "_"]) for _ in range(rng.randint(1, p.levels))]
    p.options = ["-costbound=" + ",".join(bound)]
    return p
