#!/usr/bin/env python3
"""Differential test of the SQL front-end against sqlite3: random schemas of
two to four relations of small integer columns, random facts (a .dl file for
zeko, INSERTs for sqlite3) and random queries (column lists, correlation
names, WHERE with = and AND, joins, UNION, EXCEPT, INTERSECT, subqueries in
FROM, WITH RECURSIVE reachability). The sets of rows must be equal. A second
random stream adds queries that reuse names: a WITH that hides a declared
relation, a later statement that redefines a WITH name (zeko answers the
first), sibling subqueries with WITH items of one name, and subqueries with
two columns of one name referenced through their other columns. A third
stream writes queries that both must refuse: a WITH item that reads itself
without RECURSIVE, and two items of one name in one WITH clause (zeko: a
counted input error that names the item, status 1).

usage: sql_diff.py <zeko> <count> [seed]
(count is multiplied by ZEKO_TEST_SCALE, see scale.py)
Exits 77 (skipped) when sqlite3 is not installed.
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
QUERIES_PER_SCHEMA = 6
NAMES_QUERIES_PER_SCHEMA = 3
REFUSED_QUERIES_PER_SCHEMA = 2
SEPARATOR = "=====#"


class Select:
    def __init__(self, width, items, columns, conditions):
        self.width = width
        self.items = items            # FROM items: (text for zeko, text for sqlite, correlation)
        self.columns = columns        # select list: qualified columns
        self.conditions = conditions  # pairs of qualified columns
        self.aliases = ["c%d" % i for i in range(width)]


class SetOp:
    def __init__(self, op, left, right):
        self.op, self.left, self.right = op, left, right
        self.width = left.width


class Table:
    def __init__(self, name, width):
        self.name, self.width = name, width


WITH_NAME = "w"


class Generator:
    def __init__(self, rng, relations, names=False, counter=None):
        self.rng = rng
        self.relations = relations  # name -> attribute names
        self.counter = counter or itertools.count(1)
        self.names = names          # subqueries may reuse names

    def correlation(self):
        return "t%d" % next(self.counter)

    def query(self, width, depth):
        r = self.rng.random()
        if depth > 0 and r < 0.35:
            op = self.rng.choice(["UNION", "EXCEPT", "INTERSECT"])
            return SetOp(op, self.query(width, depth - 1), self.query(width, depth - 1))
        same = [n for n, attrs in self.relations.items() if len(attrs) == width]
        if same and r < 0.45:
            return Table(self.rng.choice(same), width)
        return self.select(width, depth)

    # A compound query takes its column names from its first operand.
    def columns_of(self, q):
        while isinstance(q, SetOp):
            q = q.left
        return self.relations[q.name] if isinstance(q, Table) else q.aliases

    def select(self, width, depth):
        items = []  # (zeko text, sqlite text, correlation, attributes)
        for _ in range(self.rng.randint(1, 3)):
            k = self.correlation()
            if depth > 0 and self.rng.random() < 0.25:
                items.append(self.subquery_item(k, depth))
            else:
                name = self.rng.choice(sorted(self.relations))
                alias = " AS " if self.rng.random() < 0.5 else " "
                items.append((name + alias + k, name + " " + k, k, self.relations[name]))
        return self.assemble(width, items)

    def subquery_item(self, k, depth):
        if self.names and self.rng.random() < 0.4:
            return self.with_subquery_item(k, depth)
        if self.names and self.rng.random() < 0.3:
            sub = self.shared_names_select(depth - 1)
        else:
            sub = self.query(self.rng.randint(1, 3), depth - 1)
        return ("(%s) AS %s" % (zeko_text(sub, "set"), k), "(%s) AS %s" % (sqlite_text(sub), k), k,
                self.columns_of(sub))

    # A select whose columns share a name: only its other column can be referenced.
    def shared_names_select(self, depth):
        q = self.select(3, depth)
        first, second = self.rng.sample(range(3), 2)
        q.aliases[first] = q.aliases[second] = "d"
        return q

    # (WITH w(...) AS (...) query over w) AS k: every such subquery reuses the name w.
    def with_subquery_item(self, k, depth):
        cols = ["a", "b", "c"][:self.rng.randint(1, 3)]
        outside = {n: a for n, a in self.relations.items() if n != WITH_NAME}
        body = self.child(outside).query(len(cols), max(depth - 1, 0))
        inside = dict(self.relations)
        inside[WITH_NAME] = cols
        within = self.child(inside)
        sub = within.query(self.rng.randint(1, 3), depth - 1)
        head = "WITH %s(%s) AS " % (WITH_NAME, ", ".join(cols))
        return ("(%s(%s) %s) AS %s" % (head, zeko_text(body, "set"), zeko_text(sub, "set"), k),
                "(%s(%s) %s) AS %s" % (head, sqlite_text(body), sqlite_text(sub), k), k,
                within.columns_of(sub))

    # A generator over other relations whose correlation names go on from this one's.
    def child(self, relations):
        return Generator(self.rng, relations, self.names, self.counter)

    # A name that several columns of one item carry is never referenced.
    def assemble(self, width, items):
        every = [(k, a) for (_, _, k, attrs) in items for a in attrs if attrs.count(a) == 1]
        columns = [self.rng.choice(every) for _ in range(width)]
        conditions = []
        for _ in range(self.rng.randint(0, 2)):
            left = self.rng.choice(every)
            others = [c for c in every if c[0] != left[0]]
            conditions.append((left, self.rng.choice(others if others and self.rng.random() < 0.8 else every)))
        # A FROM item none of whose columns is used adds no body atom: use each one.
        used = {k for k, _ in columns} | {k for pair in conditions for k, _ in pair}
        for (_, _, k, attrs) in items:
            if k not in used:
                own = next(a for a in attrs if attrs.count(a) == 1)
                conditions.append(((k, own), (k, own)))
        self.rng.shuffle(conditions)
        # An attribute of a single FROM item may go unqualified.
        owners = {}
        for (_, _, k, attrs) in items:
            for a in set(attrs):
                owners[a] = owners.get(a, 0) + 1

        def unqualify(c):
            return (None, c[1]) if owners[c[1]] == 1 and self.rng.random() < 0.3 else c
        columns = [unqualify(c) for c in columns]
        conditions = [(unqualify(l), unqualify(r)) for l, r in conditions]
        return Select(width, [(z, s) for (z, s, _, _) in items], columns, conditions)


def column_text(c):
    k, a = c
    return a if k is None else k + "." + a


def select_text(q, zeko):
    cols = ", ".join("%s AS %s" % (column_text(c), alias) for c, alias in zip(q.columns, q.aliases))
    items = ", ".join(z if zeko else s for z, s in q.items)
    text = "SELECT %s FROM %s" % (cols, items)
    if q.conditions:
        text += " WHERE " + " AND ".join("%s = %s" % (column_text(l), column_text(r)) for l, r in q.conditions)
    return text


def zeko_text(q, context):
    """context: 'set' (any expression), 'term' (no UNION/EXCEPT) or 'primary'."""
    if isinstance(q, Table):
        return "TABLE " + q.name
    if isinstance(q, Select):
        return select_text(q, True)
    if q.op == "INTERSECT":
        text = "%s INTERSECT %s" % (zeko_text(q.left, "term"), zeko_text(q.right, "primary"))
        return "(%s)" % text if context == "primary" else text
    text = "%s %s %s" % (zeko_text(q.left, "set"), q.op, zeko_text(q.right, "term"))
    return "(%s)" % text if context != "set" else text


def sqlite_operand(q):
    if isinstance(q, SetOp):
        return "SELECT * FROM (%s)" % sqlite_text(q)
    return sqlite_text(q)


def sqlite_text(q):
    if isinstance(q, Table):
        return "SELECT * FROM " + q.name
    if isinstance(q, Select):
        return select_text(q, False)
    return "%s %s %s" % (sqlite_operand(q.left), q.op, sqlite_operand(q.right))


def make_case(rng):
    relations = {}
    for i in range(rng.randint(2, 4)):
        relations["r%d" % i] = ["a", "b", "c"][:rng.randint(1, 3)]
    if not any(len(a) >= 2 for a in relations.values()):
        relations["r0"] = ["a", "b"]
    facts = {}
    for name, attrs in relations.items():
        rows = {tuple(rng.randint(0, 3) for _ in attrs) for _ in range(rng.randint(0, 7))}
        facts[name] = sorted(rows)
    queries = []
    for _ in range(QUERIES_PER_SCHEMA):
        if rng.random() < 0.25:
            edge = rng.choice(sorted(n for n, a in relations.items() if len(a) >= 2))
            base = "SELECT e.a AS c0, e.b AS c1 FROM %s e" % edge
            step = "SELECT p.c0 AS c0, e.b AS c1 FROM reach p, %s e WHERE p.c1 = e.a" % edge
            head = "WITH RECURSIVE reach(c0, c1) AS (%s UNION %s) " % (base, step)
            inner = dict(relations)
            inner["reach"] = ["c0", "c1"]
            g = Generator(rng, inner)
            q = g.query(rng.randint(1, 2), 1)
            queries.append((head + zeko_text(q, "set"), head + "SELECT DISTINCT * FROM (%s)" % sqlite_text(q)))
        else:
            g = Generator(rng, relations)
            q = g.query(rng.randint(1, 3), 2)
            queries.append((zeko_text(q, "set"), "SELECT DISTINCT * FROM (%s)" % sqlite_text(q)))
    return relations, facts, queries


def with_text(name, cols, body, rest):
    head = "WITH %s(%s) AS " % (name, ", ".join(cols))
    return (head + "(%s) %s" % (zeko_text(body, "set"), zeko_text(rest, "set")),
            head + "(%s) SELECT DISTINCT * FROM (%s)" % (sqlite_text(body), sqlite_text(rest)))


def names_query(rng, relations):
    """One query that reuses a name, as (zeko text, sqlite text)."""
    shape = rng.randrange(4)
    cols = ["a", "b", "c"][:rng.randint(1, 3)]
    if shape == 0:
        # WITH hides the declared relation of its name.
        hidden = rng.choice(sorted(relations))
        body = Generator(rng, {n: a for n, a in relations.items() if n != hidden}, True).query(len(cols), 1)
        inside = dict(relations)
        inside[hidden] = cols
        return with_text(hidden, cols, body, Generator(rng, inside, True).query(rng.randint(1, 3), 1))
    if shape == 1:
        # A later statement defines the WITH name anew; only the first answers.
        texts = []
        for _ in range(2):
            body = Generator(rng, relations, True).query(len(cols), 1)
            inside = dict(relations)
            inside[WITH_NAME] = cols
            texts.append(with_text(WITH_NAME, cols, body, Generator(rng, inside, True).query(rng.randint(1, 3), 1)))
            cols = ["a", "b", "c"][:rng.randint(1, 3)]
        return texts[0][0] + ";\n" + texts[1][0], texts[0][1]
    g = Generator(rng, relations, True)
    if shape == 2:
        # Sibling subqueries, each with a WITH item of the name w.
        items = [g.with_subquery_item(g.correlation(), 1) for _ in range(rng.randint(2, 3))]
    else:
        # A subquery with two columns of one name.
        sub = g.shared_names_select(1)
        k = g.correlation()
        items = [("(%s) AS %s" % (zeko_text(sub, "set"), k), "(%s) AS %s" % (sqlite_text(sub), k), k, sub.aliases)]
        if rng.random() < 0.5:
            name = rng.choice(sorted(relations))
            k = g.correlation()
            items.append((name + " " + k, name + " " + k, k, relations[name]))
    q = g.assemble(rng.randint(1, 3), items)
    return zeko_text(q, "set"), "SELECT DISTINCT * FROM (%s)" % sqlite_text(q)


def reading(g, name, cols, width):
    """A select that reads the relation `name`: directly, through TABLE or in a
    subquery, maybe joined with one other relation of g."""
    rng = g.rng
    k = g.correlation()
    read = rng.randrange(3)
    if read == 0:
        item = (name + " " + k, name + " " + k, k, cols)
    else:
        if read == 1:
            sub = Table(name, len(cols))
        else:
            k2 = g.correlation()
            sub = g.assemble(rng.randint(1, 3), [(name + " " + k2, name + " " + k2, k2, cols)])
        item = ("(%s) AS %s" % (zeko_text(sub, "set"), k), "(%s) AS %s" % (sqlite_text(sub), k), k,
                g.columns_of(sub))
    items = [item]
    for other in rng.sample(sorted(n for n in g.relations if n != name), rng.randint(0, 1)):
        k = g.correlation()
        items.append((other + " " + k, other + " " + k, k, g.relations[other]))
    rng.shuffle(items)
    return g.assemble(width, items)


def refused_query(rng, relations):
    """A query that sqlite3 refuses, as (zeko text, sqlite text, zeko's message).
    The query after the WITH clause reads the item: sqlite3 checks only items in use."""
    name = rng.choice(sorted(relations) + [WITH_NAME])  # hiding a declared relation or not
    cols = ["a", "b", "c"][:rng.randint(1, 3)]
    inside = dict(relations)
    inside[name] = cols
    rest = reading(Generator(rng, inside, True), name, cols, rng.randint(1, 3))
    if rng.random() < 0.5:
        # The item's query reads the item.
        body = reading(Generator(rng, inside, True), name, cols, len(cols))
        zeko, sqlite = with_text(name, cols, body, rest)
        return zeko, sqlite, "WITH item '%s' refers to itself without RECURSIVE." % name
    # Two items of one name.
    bodies = [Generator(rng, {n: a for n, a in relations.items() if n != name}, True).query(len(cols), 1)
              for _ in range(2)]
    head = "WITH %s(%s) AS " % (name, ", ".join(cols))
    other = ", %s(%s) AS " % (name, ", ".join(cols))
    zeko = head + "(%s)%s(%s) %s" % (zeko_text(bodies[0], "set"), other, zeko_text(bodies[1], "set"),
                                     zeko_text(rest, "set"))
    sqlite = head + "(%s)%s(%s) SELECT DISTINCT * FROM (%s)" % (sqlite_text(bodies[0]), other,
                                                                sqlite_text(bodies[1]), sqlite_text(rest))
    return zeko, sqlite, "WITH item '%s' is already defined." % name


def rows_of(lines):
    return {tuple(v for v in line.split("\t") if v) for line in lines if line.strip()}


def run_sqlite(sqlite, script):
    return subprocess.run([sqlite, "-batch", "-separator", "\t", ":memory:"], input="\n".join(script),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)


def run_zeko(zeko, sql_path, dl_path, schema, text):
    with open(sql_path, "w") as f:
        f.write(schema + ";\n" + text + ";\n")
    return subprocess.run([zeko, "-silent", "-FS", sql_path, dl_path], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=60)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    zeko, count = sys.argv[1], scale.count(int(sys.argv[2]))
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    sqlite = shutil.which("sqlite3")
    if not sqlite:
        print("sqlite3 not installed: skipped")
        return SKIP
    rng = random.Random(seed)
    names_rng = random.Random(seed + 1000)  # a stream of its own leaves the other queries as they were
    refused_rng = random.Random(seed + 2000)
    failures = compared = 0
    with tempfile.TemporaryDirectory() as tmp:
        sql_path, dl_path = os.path.join(tmp, "q.sql"), os.path.join(tmp, "f.dl")
        for case in range(count):
            relations, facts, queries = make_case(rng)
            queries += [names_query(names_rng, relations) for _ in range(NAMES_QUERIES_PER_SCHEMA)]
            refusals = [refused_query(refused_rng, relations) for _ in range(REFUSED_QUERIES_PER_SCHEMA)]
            schema = "DATALOG SCHEMA " + ", ".join("%s(%s)" % (n, ", ".join(a)) for n, a in relations.items())
            with open(dl_path, "w") as f:
                for name, rows in facts.items():
                    for row in rows:
                        f.write("%s(%s).\n" % (name, ",".join(map(str, row))))
            script = ["CREATE TABLE %s(%s);" % (n, ", ".join(a + " INTEGER" for a in attrs))
                      for n, attrs in relations.items()]
            for name, rows in facts.items():
                script += ["INSERT INTO %s VALUES(%s);" % (name, ",".join(map(str, row))) for row in rows]
            for _, text in queries:
                script += ["SELECT '%s';" % SEPARATOR, text + ";"]
            tables = script[:len(relations)]
            for text, sqlite_query, message in refusals:
                compared += 1
                p = run_sqlite(sqlite, tables + [sqlite_query + ";"])
                z = run_zeko(zeko, sql_path, dl_path, schema, text)
                if p.returncode == 0 and not p.stderr:
                    failures += 1
                    print("case %d: sqlite3 does not refuse\n  schema: %s\n  query: %s" % (case, schema, sqlite_query))
                elif z.returncode != 1 or z.stdout or message not in z.stderr:
                    failures += 1
                    print("case %d: zeko does not refuse (status %d)\n  schema: %s\n  query: %s\n  expected: %s\n"
                          "  stdout: %s\n  stderr: %s" %
                          (case, z.returncode, schema, text, message, z.stdout.strip(), z.stderr.strip()))
            p = run_sqlite(sqlite, script)
            if p.returncode != 0 or p.stderr:
                print("case %d: sqlite3 failed: %s" % (case, p.stderr.strip()))
                failures += 1
                continue
            expected = p.stdout.split(SEPARATOR + "\n")[1:]
            for (text, _), want in zip(queries, expected):
                z = run_zeko(zeko, sql_path, dl_path, schema, text)
                compared += 1
                got = rows_of(z.stdout.splitlines())
                if z.returncode != 0 or got != rows_of(want.splitlines()):
                    failures += 1
                    print("case %d: mismatch (zeko status %d)\n  schema: %s\n  facts: %s\n  query: %s\n"
                          "  zeko: %s\n  sqlite3: %s\n  stderr: %s" %
                          (case, z.returncode, schema, facts, text, sorted(got),
                           sorted(rows_of(want.splitlines())), z.stderr.strip()))
                    if failures > 10:
                        return 1
    print("%d queries compared (%d refusals), %d mismatches" % (compared, count * REFUSED_QUERIES_PER_SCHEMA,
                                                                 failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
