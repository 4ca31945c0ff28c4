#!/usr/bin/env python3
"""Differential test of diagnosis: random small theories, hypotheses and
observations; clingo decides for every subset of the hypotheses whether it
is a diagnosis, and the diagnoses that zeko prints in each mode must be
exactly the expected ones (as sets; repeats and order do not matter).

  abductive: the theory with the subset as facts has an answer set that
             agrees with every observation;
  Reiter:    the theory with the observations, the chosen abnormalities as
             facts and every other abnormality forbidden has an answer set.

-FD and -FR print every diagnosis, -FDmin and -FRmin the subset-minimal
ones, -FDsingle and -FRsingle those of one hypothesis, -FDmincost those of
least total weight (the weights of the hypotheses true in the answer set,
so a hypothesis that the theory derives anyway is paid for too).

usage: diag_diff.py <zeko> <count> [seed]
(count is multiplied by ZEKO_TEST_SCALE, see scale.py)
Exits 77 (skipped) when clingo is not installed.
"""
import itertools
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scale  # noqa: E402

SKIP = 77


def decide(text, directory, optimise):
    """Whether the program has an answer set, and its least cost."""
    path = os.path.join(directory, "check.lp")
    with open(path, "w") as f:
        f.write(text)
    args = ["clingo", "0", "--opt-mode=opt"] if optimise else ["clingo", "1"]
    p = subprocess.run(args + ["--verbose=0", path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=scale.timeout(60))
    # clingo: 10 satisfiable, 20 unsatisfiable, 30 satisfiable and exhausted.
    if p.returncode not in (10, 20, 30):
        raise RuntimeError("clingo status %d: %s\n%s" % (p.returncode, p.stderr, text))
    cost = 0
    for line in p.stdout.splitlines():
        if line.startswith("Optimization:"):
            cost = int(line.split()[1])
    return p.returncode != 20, cost


class Instance:
    """A theory as rules (head atoms, positive body, negative body)."""

    def __init__(self, reiter):
        self.reiter = reiter
        self.rules = []        # (head list, pos list, neg list)
        self.constraints = []  # (pos list, neg list)
        self.hyps = []         # atom texts
        self.weights = []
        self.obs = []          # (atom, negative)
        self.minimal_ok = True  # the theory suits -FDmin / -FRmin

    def rule_text(self, head, pos, neg, disj):
        body = pos + ["not " + a for a in neg]
        h = (" %s " % disj).join(head)
        return h + (" :- " + ", ".join(body) if body else "") + "."

    def theory(self, disj):
        lines = [self.rule_text(h, p, n, disj) for h, p, n in self.rules]
        lines += [":- " + ", ".join(p + ["not " + a for a in n]) + "." for p, n in self.constraints]
        return "\n".join(lines) + "\n"

    def zeko_files(self):
        hyp = "".join("%s.\n" % h for h in self.hyps)
        whyp = "".join("%s. [%d]\n" % (h, w) for h, w in zip(self.hyps, self.weights))
        obs = "".join(("not " if neg else "") + a + ".\n" for a, neg in self.obs)
        return self.theory("v"), hyp, whyp, obs

    def decide(self, subset, directory):
        """Whether the subset is a diagnosis, and its least cost: the
        weights of the hypotheses true in an answer set (the weak
        constraints of -FDmincost hold on the hypothesis atoms)."""
        text = self.theory("|")
        if self.reiter:
            for a, neg in self.obs:
                text += (":- %s.\n" % a) if neg else ("%s.\n" % a)
            for i, h in enumerate(self.hyps):
                text += ("%s.\n" % h) if i in subset else (":- %s.\n" % h)
            return decide(text, directory, False)
        text += "".join("%s.\n" % self.hyps[i] for i in subset)
        for a, neg in self.obs:
            text += (":- %s.\n" % a) if neg else (":- not %s.\n" % a)
        text += "".join(":~ %s. [%d@1,%d]\n" % (h, w, i) for i, (h, w) in enumerate(zip(self.hyps, self.weights)))
        return decide(text, directory, True)


def abductive(rng):
    kind = rng.choice(["positive", "positive", "normal", "disjunctive"])
    inst = Instance(False)
    n = rng.randint(1, 4)
    inst.hyps = ["h%d" % i for i in range(1, n + 1)]
    inst.weights = [rng.choice([0, 1, 2, 3, 5, 8, 1000]) for _ in inst.hyps]
    inter = ["p1", "p2", "p3"]
    obs_atoms = ["o1", "o2"]
    body_pool = inst.hyps + inter + obs_atoms
    for _ in range(rng.randint(2, 6)):
        heads = [rng.choice(inter + obs_atoms + inst.hyps[:1])]
        if kind == "disjunctive" and rng.random() < 0.4:
            heads.append(rng.choice([a for a in inter + obs_atoms if a != heads[0]]))
        if rng.random() < 0.15:
            inst.rules.append((heads[:1], [], []))  # a fact
            continue
        pos = rng.sample(body_pool, rng.randint(1, 2))
        neg = rng.sample(body_pool, 1) if kind != "positive" and rng.random() < 0.4 else []
        inst.rules.append((heads, pos, neg))
    if rng.random() < 0.4:
        pos = rng.sample(body_pool, rng.randint(1, 2))
        neg = rng.sample(body_pool, 1) if kind != "positive" and rng.random() < 0.5 else []
        inst.constraints.append((pos, neg))
    for a in rng.sample(obs_atoms + inter, rng.randint(1, 2)):
        inst.obs.append((a, kind != "positive" and rng.random() < 0.3))
    inst.minimal_ok = kind == "positive"
    return inst


def reiter(rng):
    inst = Instance(True)
    n = rng.randint(1, 4)
    comps = ["c%d" % i for i in range(1, n + 1)]
    inst.hyps = ["ab(%s)" % c for c in comps]
    inst.weights = [0] * n
    values = ["v1", "v2", "v3", "v4", "in"]
    plain_only = rng.random() < 0.2  # ab used positively: fine for -FR, refused by -FRmin
    for _ in range(rng.randint(2, 6)):
        head = rng.choice(values[:4])
        pos = rng.sample(values, rng.randint(0, 2))
        neg = ["ab(%s)" % rng.choice(comps)] if rng.random() < 0.7 else []
        if plain_only and rng.random() < 0.3:
            pos.append("ab(%s)" % rng.choice(comps))
        inst.rules.append(([head], pos, neg))
    for _ in range(rng.randint(0, 2)):
        pos = rng.sample(values, rng.randint(1, 2))
        neg = ["ab(%s)" % rng.choice(comps)] if rng.random() < 0.5 else []
        inst.constraints.append((pos, neg))
    for a in rng.sample(values, rng.randint(1, 2)):
        inst.obs.append((a, rng.random() < 0.5))
    inst.minimal_ok = not plain_only
    return inst


def zeko_diagnoses(binary, directory, mode, files):
    p = subprocess.run([binary, "-silent", mode] + files, cwd=directory, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=scale.timeout(60))
    if p.returncode != 0:
        raise RuntimeError("zeko %s status %d: %s" % (mode, p.returncode, p.stderr.strip()))
    found = set()
    for line in p.stdout.splitlines():
        if line.startswith("Diagnosis:"):
            found.add(frozenset(line[len("Diagnosis:"):].split()))
    return found


def expected(inst, costs):
    """costs: the least cost of every diagnosis."""
    names = lambda s: frozenset(inst.hyps[i] for i in s)  # noqa: E731
    out = {"all": {names(s) for s in costs}}
    out["min"] = {names(s) for s in costs if not any(t < s for t in costs)}
    out["single"] = {names(s) for s in costs if len(s) == 1}
    best = min(costs.values()) if costs else 0
    out["mincost"] = {names(s) for s, c in costs.items() if c == best}
    return out


def main():
    if len(sys.argv) < 3:
        raise SystemExit("usage: diag_diff.py <zeko> <count> [seed]")
    binary = os.path.abspath(sys.argv[1])
    count = scale.count(int(sys.argv[2]))
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    if not shutil.which("clingo"):
        print("clingo not installed: skipped")
        sys.exit(SKIP)
    rng = random.Random(seed)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="zeko-diag-") as d:
        for k in range(count):
            inst = reiter(rng) if k % 3 == 2 else abductive(rng)
            theory, hyp, whyp, obs = inst.zeko_files()
            for name, text in (("t.dl", theory), ("h.hyp", hyp), ("w.hyp", whyp), ("o.obs", obs)):
                with open(os.path.join(d, name), "w") as f:
                    f.write(text)
            costs = {}
            for r in range(len(inst.hyps) + 1):
                for s in itertools.combinations(range(len(inst.hyps)), r):
                    ok, cost = inst.decide(set(s), d)
                    if ok:
                        costs[frozenset(s)] = cost
            want = expected(inst, costs)
            if inst.reiter:
                modes = [("-FR", "all"), ("-FRsingle", "single")] + ([("-FRmin", "min")] if inst.minimal_ok else [])
            else:
                modes = [("-FD", "all"), ("-FDsingle", "single"), ("-FDmincost", "mincost")]
                if inst.minimal_ok:
                    modes.append(("-FDmin", "min"))
            for mode, key in modes:
                files = ["t.dl", "w.hyp" if mode == "-FDmincost" else "h.hyp", "o.obs"]
                got = zeko_diagnoses(binary, d, mode, files)
                if got != want[key]:
                    failures += 1
                    print("MISMATCH %s on instance %d (seed %d)" % (mode, k, seed))
                    print("theory:\n%shypotheses:\n%sobservations:\n%s" % (theory, whyp, obs))
                    print("expected: %s" % sorted(sorted(s) for s in want[key]))
                    print("zeko:     %s" % sorted(sorted(s) for s in got))
    print("%d instances, %d mismatches" % (count, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
