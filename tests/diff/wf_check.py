#!/usr/bin/env python3
"""Differential test of -wf and -det on random normal programs.

The well-founded model is computed here by the alternating fixpoint over the
ground program (grounded here too: programs are propositional or use a
two-element domain), and compared with what `zeko -silent -wf` prints. The
answer sets, found by guessing the negated atoms, check -det: its atoms lie in
every answer set, and it is inconsistent only when there is none.

usage: wf_check.py <zeko> <count> [seed]
(count is multiplied by ZEKO_TEST_SCALE; ZEKO_TEST_JOBS processes check
the programs, see scale.py)
"""
import concurrent.futures
import functools
import itertools
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scale  # noqa: E402
from run_diff import split_atoms  # noqa: E402

DOMAIN = (0, 1)


class Ground:
    """A ground normal program: rules (head, positive body, negative body)
    and constraints (positive body, negative body), atoms as strings."""

    def __init__(self):
        self.rules = []
        self.constraints = []

    def atoms(self):
        out = set()
        for h, pos, neg in self.rules:
            out.add(h)
            out.update(pos)
            out.update(neg)
        for pos, neg in self.constraints:
            out.update(pos)
            out.update(neg)
        return out


def least_model(rules, assumed_false_ok):
    """Least model of the rules whose negative literals are judged by
    assumed_false_ok(atom) (true when 'not atom' holds)."""
    usable = [(h, pos) for h, pos, neg in rules if all(assumed_false_ok(b) for b in neg)]
    model = set()
    changed = True
    while changed:
        changed = False
        for h, pos in usable:
            if h not in model and all(b in model for b in pos):
                model.add(h)
                changed = True
    return model


def well_founded(g):
    """Alternating fixpoint: true atoms grow from below, possibly true ones
    shrink from above; whatever is possibly true but not true is undefined."""
    true = set()
    while True:
        possible = least_model(g.rules, lambda b: b not in true)
        new_true = least_model(g.rules, lambda b: b not in possible)
        if new_true == true:
            return true, possible - true
        true = new_true


def answer_sets(g):
    """Guess which negated atoms hold; keep the guesses the reduct's least
    model reproduces, then drop those violating a constraint."""
    negated = sorted({b for _, _, neg in g.rules for b in neg})
    found = []
    for bits in itertools.product((False, True), repeat=len(negated)):
        guess = {a for a, on in zip(negated, bits) if on}
        m = least_model(g.rules, lambda b: b not in guess)
        if {a for a in negated if a in m} != guess:
            continue
        if any(all(b in m for b in pos) and not any(b in m for b in neg) for pos, neg in g.constraints):
            continue
        found.append(m)
    return found


def violated(g, true, undefined):
    """A constraint whose literals are all true in the well-founded model."""
    for pos, neg in g.constraints:
        if all(b in true for b in pos) and all(b not in true and b not in undefined for b in neg):
            return True
    return False


# Random programs. Each returns (program text, ground program).

def propositional(rng):
    n = rng.randint(3, 8)
    names = ["a%d" % i for i in range(n)]
    if rng.random() < 0.3:
        # True negation: -a and a never hold together.
        k = rng.randrange(n)
        names[k] = "-" + names[(k + 1) % n]
    g = Ground()
    lines = []
    for _ in range(rng.randint(0, 2)):
        f = rng.choice(names)
        lines.append(f + ".")
        g.rules.append((f, (), ()))
    for _ in range(rng.randint(2, 12)):
        h = rng.choice(names)
        pos = tuple(dict.fromkeys(rng.choice(names) for _ in range(rng.randint(0, 2))))
        neg = tuple(dict.fromkeys(rng.choice(names) for _ in range(rng.randint(0, 2))))
        body = list(pos) + ["not " + b for b in neg]
        lines.append(h + (" :- " + ", ".join(body) if body else "") + ".")
        g.rules.append((h, pos, neg))
    for _ in range(rng.choice((0, 0, 1, 2))):
        pos = tuple(dict.fromkeys(rng.choice(names) for _ in range(rng.randint(0, 1))))
        neg = tuple(dict.fromkeys(rng.choice(names) for _ in range(rng.randint(1 - len(pos), 1))))
        lines.append(":- " + ", ".join(list(pos) + ["not " + b for b in neg]) + ".")
        g.constraints.append((pos, neg))
    for a in names:
        if a.startswith("-") and a[1:] in names:
            g.constraints.append(((a[1:], a), ()))
    return "\n".join(lines) + "\n", g


def domain(rng):
    """Unary predicates over {0, 1}; every rule binds X and Y through d."""
    preds = ["p%d" % i for i in range(rng.randint(2, 4))]
    g = Ground()
    lines = ["d(0). d(1)."]
    args = ["X", "Y", "0", "1"]

    def lit():
        return rng.choice(preds), rng.choice(args)

    def show(p, a):
        return "%s(%s)" % (p, a)

    def inst(p, a, env):
        return "%s(%s)" % (p, env.get(a, a))

    for _ in range(rng.randint(0, 2)):
        p, c = rng.choice(preds), str(rng.choice(DOMAIN))
        lines.append("%s(%s)." % (p, c))
        g.rules.append(("%s(%s)" % (p, c), (), ()))
    for _ in range(rng.randint(2, 7)):
        head = lit()
        pos = [lit() for _ in range(rng.randint(0, 2))]
        neg = [lit() for _ in range(rng.randint(0, 2))]
        body = ["d(X)", "d(Y)"] + [show(*l) for l in pos] + ["not " + show(*l) for l in neg]
        lines.append("%s :- %s." % (show(*head), ", ".join(body)))
        for x, y in itertools.product(DOMAIN, repeat=2):
            env = {"X": str(x), "Y": str(y)}
            g.rules.append((inst(*head, env), tuple(dict.fromkeys(inst(*l, env) for l in pos)),
                            tuple(dict.fromkeys(inst(*l, env) for l in neg))))
    for _ in range(rng.choice((0, 0, 1))):
        pos = [lit() for _ in range(rng.randint(0, 1))]
        neg = [lit() for _ in range(rng.randint(1 - len(pos), 1))]
        lines.append(":- %s." % ", ".join(["d(X)", "d(Y)"] + [show(*l) for l in pos] +
                                         ["not " + show(*l) for l in neg]))
        for x, y in itertools.product(DOMAIN, repeat=2):
            env = {"X": str(x), "Y": str(y)}
            g.constraints.append((tuple(inst(*l, env) for l in pos), tuple(inst(*l, env) for l in neg)))
    # The domain facts themselves are printed as true atoms.
    g.rules += [("d(0)", (), ()), ("d(1)", (), ())]
    return "\n".join(lines) + "\n", g


FAMILIES = (propositional, domain)


def braces(line, prefix):
    if not (line.startswith(prefix + "{") and line.endswith("}")):
        raise ValueError("unexpected line %r" % line)
    inner = line[len(prefix) + 1:-1]
    atoms = split_atoms(inner)
    if len(atoms) != len(set(atoms)):
        raise ValueError("repeated atom in %r" % line)
    return set(atoms)


def run(binary, option, path, extra):
    p = subprocess.run([binary, "-silent", option] + extra + [path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=60)
    if p.returncode != 0 or p.stderr:
        raise ValueError("status %d, stderr %r" % (p.returncode, p.stderr))
    return p.stdout.splitlines()


def check(binary, path, g, extra):
    """Returns a list of problems (empty when zeko agrees)."""
    problems = []
    true, undefined = well_founded(g)
    inconsistent = violated(g, true, undefined)
    lines = run(binary, "-wf", path, extra)
    if inconsistent:
        if lines:
            problems.append("-wf: expected no output (a constraint is violated), got %r" % lines)
    else:
        expected = ["True: %s" % sorted(true), "Undefined: %s" % sorted(undefined)]
        try:
            if len(lines) != 2:
                raise ValueError("expected two lines, got %r" % lines)
            got_true, got_undefined = braces(lines[0], "True: "), braces(lines[1], "Undefined: ")
            if got_true != true or got_undefined != undefined:
                problems.append("-wf: expected %s, got %s" % (expected, lines))
        except ValueError as e:
            problems.append("-wf: %s (expected %s)" % (e, expected))

    models = answer_sets(g)
    lines = run(binary, "-det", path, extra)
    if not lines:
        if models:
            problems.append("-det: inconsistent, but there are answer sets %s" % [sorted(m) for m in models])
    else:
        try:
            if len(lines) != 1:
                raise ValueError("expected one line, got %r" % lines)
            det = braces(lines[0], "")
            # Without answer sets -det may still print: it need not find
            # every inconsistency.
            if models:
                common = set.intersection(*models)
                if not det <= common:
                    problems.append("-det: %s not in every answer set %s" %
                                    (sorted(det - common), [sorted(m) for m in models]))
            if not inconsistent and not true <= det:
                problems.append("-det: misses well-founded atoms %s" % sorted(true - det))
        except ValueError as e:
            problems.append("-det: %s" % e)
    return problems


def check_case(binary, case):
    i, _, text, g, extra = case
    with tempfile.TemporaryDirectory(prefix="zeko-wf-") as d:
        path = os.path.join(d, "p%d.dl" % i)
        with open(path, "w") as f:
            f.write(text)
        try:
            return check(binary, path, g, extra)
        except (ValueError, subprocess.TimeoutExpired) as e:
            return [str(e)]


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: wf_check.py <zeko> <count> [seed]")
    binary, count = sys.argv[1], scale.count(int(sys.argv[2]))
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    cases = []
    for i in range(count):
        family = FAMILIES[i % len(FAMILIES)]
        text, g = family(rng)
        # Every third program goes through the full grounder instead of the
        # propositional one.
        cases.append((i, family.__name__, text, g, ["-OGp-"] if i % 3 == 2 else []))

    failures = 0
    # The programs are tiny: running zeko dominates, so as many processes
    # as the test may run check them side by side.
    with concurrent.futures.ProcessPoolExecutor(scale.jobs()) as pool:
        checked = pool.map(functools.partial(check_case, binary), cases)
        for (i, name, text, _, extra), problems in zip(cases, checked):
            if problems:
                failures += 1
                if failures > 5:
                    continue
                print("MISMATCH in program %d (seed %d, %s%s):\n%s" %
                      (i, seed, name, " " + " ".join(extra) if extra else "", text))
                print("\n".join("  " + p for p in problems))
    print("%d/%d programs agree" % (count - failures, count))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
