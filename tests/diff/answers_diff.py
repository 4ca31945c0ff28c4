#!/usr/bin/env python3
"""Brave and cautious queries with variables on random programs that have
many answer sets: reachability over uncertain edges, colourings, disjunctive
guesses with head cycles, each sometimes with weak constraints. The search
looks only for answer sets that change the answers collected so far; the
answers must still be the brave and cautious consequences of the query.

usage: answers_diff.py <zeko> <count> [seed] [--reference <other zeko>]
(count is multiplied by ZEKO_TEST_SCALE, see scale.py)

Against clingo (skipped with status 77 where clingo is not installed): the
answers with magic sets on and off and under further options (no
heuristics, --pospts; -wctrace and -costbound= with weak constraints) are
compared with clingo's brave and cautious consequences of the query as a
rule, over the optimal answer sets (or those within the bound) where weak
constraints are present. With --reference, the whole output (standard
output, standard error and exit status) of both builds is compared
instead, also under -n= and --print-model; that needs no clingo.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import randprog  # noqa: E402
import run_diff  # noqa: E402
import scale  # noqa: E402


def _graph(rng, nodes, edges):
    edges = min(edges, nodes * (nodes - 1))
    pairs = set()
    while len(pairs) < edges:
        a, b = rng.sample(range(1, nodes + 1), 2)
        pairs.add((a, b))
    pairs = sorted(pairs)
    rng.shuffle(pairs)
    return pairs


def reachability(rng):
    """Paths over certain and uncertain edges; sometimes a constraint that
    keeps answer sets without a cycle through node 1 out."""
    p = randprog.Program()
    nodes = rng.randint(4, 9)
    pairs = _graph(rng, nodes, rng.randint(nodes, 2 * nodes))
    certain = rng.randint(1, len(pairs) // 2)
    p.add("node(1..%d)." % nodes)
    p.add(" ".join("edge(%d,%d)." % e for e in pairs[:certain]))
    p.add(" ".join("maybe(%d,%d)." % e for e in pairs[certain:]))
    p.add("edge(X,Y) v cut(X,Y) :- maybe(X,Y).", "edge(X,Y) ; cut(X,Y) :- maybe(X,Y).")
    p.add("reach(X,Y) :- edge(X,Y).")
    p.add("reach(X,Z) :- reach(X,Y), edge(Y,Z).")
    if rng.random() < 0.2:
        p.add(":- reach(1,X), not reach(X,1), node(X).")
    s, t = rng.randint(1, nodes), rng.randint(1, nodes)
    p.query = rng.choice([
        (["reach(%d,X)" % s], ["X"]),
        (["reach(X,%d)" % t], ["X"]),
        (["reach(X,Y)"], ["X", "Y"]),
        (["reach(%d,X)" % s, "not reach(X,%d)" % s], ["X"]),
        (["reach(X,Y)", "cut(Y,X)"], ["X", "Y"]),
    ])
    return p


def colouring(rng):
    """Colourings of a small graph, some colours fixed; answers about one
    node's colour, pairs of nodes of the same colour, or every colour."""
    p = randprog.Program()
    nodes, colours = rng.randint(3, 7), rng.randint(2, 3)
    pairs = _graph(rng, nodes, rng.randint(nodes - 1, 2 * nodes - 2))
    p.add("node(1..%d)." % nodes)
    p.add(" ".join("edge(%d,%d)." % e for e in pairs))
    heads = ["col(X,c%d)" % c for c in range(colours)]
    p.add(" v ".join(heads) + " :- node(X).", " ; ".join(heads) + " :- node(X).")
    p.add(":- edge(X,Y), col(X,C), col(Y,C).")
    if rng.random() < 0.3:
        p.add(":- col(1,c0), not col(2,c1).")
    p.add("same(X,Y) :- col(X,C), col(Y,C), node(X), node(Y), X < Y.")
    n = rng.randint(1, nodes)
    p.query = rng.choice([
        (["col(X,C)"], ["X", "C"]),
        (["col(%d,C)" % n], ["C"]),
        (["col(X,c0)"], ["X"]),
        (["same(X,Y)"], ["X", "Y"]),
        (["same(%d,Y)" % n, "not col(Y,c1)"], ["Y"]),
    ])
    return p


def guesses(rng):
    """Disjunctive guesses whose atoms support each other (head cycles),
    with negation between the guessed predicates."""
    p = randprog.Program()
    size = rng.randint(2, 5)
    p.add("d(1..%d)." % size)
    p.add(" ".join("e(%d,%d)." % e for e in _graph(rng, size, rng.randint(1, 2 * size))))
    preds = ["p", "q", "r"]
    p.add("p(X) v q(X) :- d(X).", "p(X) ; q(X) :- d(X).")
    for _ in range(rng.randint(2, 5)):
        heads = rng.sample(preds, rng.randint(1, 2))
        body = ["e(X,Y)"] + [("not " if rng.random() < 0.3 else "") + "%s(%s)" % (rng.choice(preds), "Y")
                             for _ in range(rng.randint(1, 2))]
        head = ["%s(X)" % h for h in heads]
        p.add("%s :- %s." % (" v ".join(head), ", ".join(body)), "%s :- %s." % (" ; ".join(head), ", ".join(body)))
    if rng.random() < 0.3:
        p.add(":- p(%d), q(%d)." % (rng.randint(1, size), rng.randint(1, size)))
    p.add("both(X,Y) :- p(X), r(Y).")
    pred = rng.choice(preds)
    p.query = rng.choice([
        (["%s(X)" % pred], ["X"]),
        (["both(X,Y)"], ["X", "Y"]),
        (["%s(X)" % pred, "not r(X)"], ["X"]),
    ])
    return p


def _weak(rng, p, bodies):
    """Weak constraints over the guessed atoms, each ground instance counted
    on its own (clingo counts a tuple once: the tuple names the instance)."""
    levels = rng.randint(1, 2)
    for k in range(rng.randint(1, 3)):
        body = rng.choice(bodies)
        variables = ",".join(v for v in ("X", "Y") if v in body)
        w, level = rng.randint(1, 3), rng.randint(1, levels)
        p.add(":~ %s. [%d:%d]" % (body, w, level), ":~ %s. [%d@%d,%d,%s]" % (body, w, level, k, variables))
    # Every level costs something, so both systems know them all.
    p.add("zero.")
    for level in range(1, levels + 1):
        p.add(":~ zero. [1:%d]" % level, ":~ zero. [1@%d,level]" % level)
    return levels


# Each family with the bodies of its weak constraints.
FAMILIES = [
    (reachability, ["edge(X,Y)", "cut(X,Y)", "reach(X,X)"]),
    (colouring, ["col(X,c0), node(X)", "col(X,c1), node(X)", "same(X,Y)"]),
    (guesses, ["p(X), d(X)", "q(X), d(X)", "r(X), not p(X), d(X)"]),
]


def program(rng, index):
    """(program, levels of its weak constraints or 0)."""
    make, bodies = FAMILIES[index % len(FAMILIES)]
    p = make(rng)
    levels = _weak(rng, p, bodies) if rng.random() < 0.3 else 0
    return p, levels


def queried(rng):
    """A program of any family, with its query (for other tests)."""
    return program(rng, rng.randrange(len(FAMILIES)))[0]


def clingo_costed(path):
    """Every answer set of the clingo program with its cost, highest
    priority first."""
    out = subprocess.run(["clingo", "0", "--opt-mode=enum", "--verbose=0", path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=120).stdout
    found = []
    for line in out.splitlines():
        if line.startswith(("SATISFIABLE", "UNSATISFIABLE", "OPTIMUM FOUND", "UNKNOWN")):
            break
        if line.startswith("Optimization:"):
            found[-1] = (found[-1][0], tuple(int(x) for x in line.split()[1:]))
        else:
            found.append((frozenset(line.split()), ()))
    return found


def consequences(models, mode):
    """The answer tuples over the models (None for no answer set)."""
    if not models:
        return None
    answers = [{tuple(a[len("query__("):-1].split(",")) for a in m if a.startswith("query__(")} for m in models]
    if mode == "brave":
        return set().union(*answers)
    return set.intersection(*answers)


def expected(cpath, mode, levels, bound):
    """clingo's answers: its brave or cautious consequences, over the
    optimal answer sets with weak constraints, or over those within the
    bound (levels from the highest down, compared as zeko compares costs)."""
    if not levels:
        return run_diff.clingo_answer(cpath, mode, False)
    found = clingo_costed(cpath)
    if bound is None:
        best = optimum(found)
        return consequences([m for m, c in found if c == best], mode)
    return consequences([m for m, c in found if c <= bound], mode)


def optimum(found):
    return min((c for _, c in found), default=None)


def option_sets(index, levels, rng, best=None):
    """(options, bound from the highest level down or None) for one program;
    the bound lies a little above the optimum `best` when it is given (below
    the cost of the facts alone, the run ends with status 1)."""
    sets = [([], None), (["-OMS-"], None)]
    extra = [["-OH-"], ["--pospts"], ["--ptcache=1", "--nocomplpt"]]
    sets.append((extra[index % len(extra)], None))
    if levels:
        sets.append((["-wctrace"], None))
        if best is None:
            bound = tuple(rng.randint(1, 6) for _ in range(levels))
        else:
            bound = tuple(c + rng.randint(0, 3) for c in best)
        sets.append((["-costbound=" + ",".join(map(str, reversed(bound)))], bound))
    return sets


def clingo_count(path):
    out = subprocess.run(["clingo", "0", "-q", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         timeout=120).stdout
    for line in out.splitlines():
        if line.startswith("Models"):
            return int(line.split(":")[1].strip().rstrip("+"))
    return None


def computed(binary, path, options):
    """The answer sets that zeko's search handed to the answer callback."""
    out = subprocess.run([binary, "-silent", "-stats++"] + options + [path], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=scale.timeout(60)).stdout
    for line in out.splitlines():
        if line.startswith("Answer sets computed"):
            return int(line.split(":")[1])
    return None


def against_clingo(binary, count, seed):
    """The mismatches, and how many runs handed fewer answer sets to the
    callback than the program has."""
    failures = fewer = 0
    with tempfile.TemporaryDirectory(prefix="zeko-answers-") as d:
        zpath, cpath = os.path.join(d, "p.dl"), os.path.join(d, "p.lp")
        for i in range(count):
            rng = random.Random(seed * 100003 + i)
            prog, levels = program(rng, i)
            ztext, ctext = run_diff.query_texts(prog)
            run_diff.write_pair(zpath, ztext, cpath, ctext)
            if not levels:
                # Without magic sets, which keep only the rules the query
                # needs; cautious reasoning stops by itself once no
                # candidate is left.
                models, n = clingo_count(cpath), computed(binary, zpath, ["-brave", "-OMS-"])
                fewer += n is not None and models is not None and n < models
            best = optimum(clingo_costed(cpath)) if levels else None
            for options, bound in option_sets(i, levels, rng, best):
                for mode in ("brave", "cautious"):
                    theirs = expected(cpath, mode, levels, bound)
                    try:
                        mine, _ = run_diff.zeko_answer(binary, zpath, "-" + mode, options)
                    except Exception as e:  # noqa: BLE001
                        mine = str(e)
                    if mine != theirs:
                        failures += 1
                        print("MISMATCH in program %d (seed %d), -%s %s:\n%s" % (i, seed, mode, " ".join(options),
                                                                                 ztext))
                        print("zeko:   %s" % (sorted(mine) if isinstance(mine, set) else mine))
                        print("clingo: %s" % (sorted(theirs) if isinstance(theirs, set) else theirs))
                        if failures >= 5:
                            print("stopped after 5 mismatches")
                            return failures, fewer
    return failures, fewer


def whole_output(binary, path, options):
    p = subprocess.run([binary] + options + [path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=scale.timeout(60))
    return p.returncode, p.stdout, p.stderr


def against_reference(binary, reference, count, seed):
    failures = 0
    with tempfile.TemporaryDirectory(prefix="zeko-answers-") as d:
        path = os.path.join(d, "p.dl")
        for i in range(count):
            rng = random.Random(seed * 100003 + i)
            prog, levels = program(rng, i)
            text = run_diff.query_texts(prog)[0]
            with open(path, "w") as f:
                f.write(text)
            sets = [options for options, _ in option_sets(i, levels, rng)] + [["-n=1"], ["-n=2"], ["--print-model"]]
            for options in sets:
                for mode in ("-brave", "-cautious"):
                    mine = whole_output(binary, path, [mode] + options)
                    theirs = whole_output(reference, path, [mode] + options)
                    if mine != theirs:
                        failures += 1
                        print("DIFFERENT OUTPUT in program %d (seed %d), %s %s:\n%s" % (i, seed, mode,
                                                                                      " ".join(options), text))
                        print("this build:\n%s%s" % (mine[1].decode(), mine[2].decode()))
                        print("reference:\n%s%s" % (theirs[1].decode(), theirs[2].decode()))
                        if failures >= 5:
                            print("stopped after 5 differences")
                            return failures
    return failures


def main():
    argv = sys.argv[1:]
    reference = None
    if "--reference" in argv:
        at = argv.index("--reference")
        reference = argv[at + 1]
        del argv[at:at + 2]
    binary, count = argv[0], scale.count(int(argv[1]))
    seed = int(argv[2]) if len(argv) > 2 else 1
    if reference:
        failures = against_reference(binary, reference, count, seed)
        against = "the reference"
    else:
        if not shutil.which("clingo"):
            print("clingo not installed: skipped")
            sys.exit(77)
        failures, fewer = against_clingo(binary, count, seed)
        against = "clingo"
        print("%d runs handed fewer answer sets to the callback than the program has" % fewer)
        if fewer == 0 and not failures:
            print("no run left an answer set out: the narrowing of the search is not exercised")
            failures = 1
    print("%d programs: %s" % (count, "%d mismatches" % failures if failures else "answers agree with " + against))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
