"""Answer sets by the definition, for arbitrating a disagreement with the peer.

Reads the ground program that `gringo --text` prints for a small program with
disjunctive heads, default and true negation and constraints, and returns
every set M that satisfies the program, is consistent, and is a minimal model
of the reduct of the program by M. Returns None for anything else (weak
constraints, aggregates, too many atoms), where it cannot judge.
"""
import itertools
import re
import subprocess

ATOM = re.compile(r"-?[a-z_][A-Za-z0-9_]*(?:\([A-Za-z0-9_,\"]*\))?")
MAX_ATOMS = 16


def _atoms(text):
    text = text.strip()
    if not text:
        return []
    parts = [p.strip() for p in re.split(r"[;,](?![^()]*\))", text)]
    if not all(ATOM.fullmatch(p) for p in parts):
        raise ValueError(text)
    return parts


def parse(ground_text):
    rules = []  # (head, positive body, negative body)
    for line in ground_text.splitlines():
        line = line.strip()
        if not line:
            continue
        if not line.endswith(".") or any(c in line for c in "#{}=<>@~"):
            return None
        head, _, body = line[:-1].partition(":-")
        try:
            hs = _atoms(head)
            pos, neg = [], []
            for lit in (re.split(r",(?![^()]*\))", body) if body.strip() else []):
                lit = lit.strip()
                if lit.startswith("not "):
                    neg += _atoms(lit[4:])
                else:
                    pos += _atoms(lit)
        except ValueError:
            return None
        rules.append((frozenset(hs), frozenset(pos), frozenset(neg)))
    return rules


def _is_model(m, rules):
    return all(head & m or not pos <= m for head, pos in rules)


def answer_sets(ground_text):
    rules = parse(ground_text)
    if rules is None:
        return None
    facts = set()
    for head, pos, neg in rules:
        if len(head) == 1 and not pos and not neg:
            facts |= head
    atoms = sorted({a for r in rules for part in r for a in part} - facts)
    if len(atoms) > MAX_ATOMS:
        return None
    found = set()
    for k in range(len(atoms) + 1):
        for chosen in itertools.combinations(atoms, k):
            m = facts | set(chosen)
            if any(a.startswith("-") and a[1:] in m for a in m):
                continue
            reduct = [(h, p) for h, p, n in rules if not n & m]
            if not _is_model(m, reduct):
                continue
            # Minimal: no smaller model of the reduct; facts are in every model.
            if any(_is_model(facts | set(sub), reduct) for j in range(k) for sub in itertools.combinations(chosen, j)):
                continue
            found.add(frozenset(m))
    return found


def ground(path):
    p = subprocess.run(["gringo", "--text", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                       timeout=60)
    return p.stdout if p.returncode in (0, 10, 20, 30) else None
