#!/usr/bin/env python3
"""Runs the examples of README.md so that the README cannot drift from the program.

In every fenced code block (between two lines starting with three backquotes),
a line "$ <command>" is run from the directory of the README (the repository
root), and its standard output must be exactly the lines that follow it, up
to the next "$ " line or the end of the block (no lines: no output). Two
commands are known:

    $ ./build/zeko <arguments>   run with the binary under test
    $ cat <file>...              the files' contents

A zeko run must end with status 0 and write nothing on standard error. A
"$ " line outside a fenced block, or any other command, is an error, so no
example stays unchecked.

usage: readme.py <zeko binary> <README.md>
"""

import os
import shlex
import subprocess
import sys

BINARY = "./build/zeko"


def examples(path):
    """(line number, argv, expected output) of every "$ " line."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, fenced, current = [], False, None
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            fenced = not fenced
            current = None
            continue
        if line.lstrip().startswith("$ ") and not fenced:
            raise SystemExit(f"{path}:{number}: a command outside a fenced block: {line!r}")
        if not fenced:
            continue
        if line.startswith("$ "):
            current = (number, shlex.split(line[2:]), [])
            found.append(current)
        elif current is not None:
            current[2].append(line)
    if fenced:
        raise SystemExit(f"{path}: a fenced block is not closed")
    return [(n, argv, "".join(l + "\n" for l in out)) for n, argv, out in found]


def run(binary, root, argv):
    """(stdout, problems) of one command."""
    if argv[:1] == ["cat"] and len(argv) > 1:
        text = ""
        for name in argv[1:]:
            with open(os.path.join(root, name), encoding="utf-8", newline="") as f:
                text += f.read()
        return text, []
    if argv[:1] != [BINARY]:
        return "", [f"  unknown command {argv[:1]}: use {BINARY} or cat"]
    try:
        p = subprocess.run([binary] + argv[1:], cwd=root, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    except subprocess.TimeoutExpired:
        return "", ["  timed out after 120 s"]
    problems = []
    if p.returncode != 0:
        problems.append(f"  status {p.returncode}")
    if p.stderr:
        problems.append("  standard error:\n" + p.stderr.decode("utf-8", "replace"))
    return p.stdout.decode("utf-8", "replace"), problems


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__.rsplit("\n\n", 1)[-1].strip())
    binary, readme = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = os.path.dirname(readme)
    cases = examples(readme)
    failed = 0
    for number, argv, expected in cases:
        actual, problems = run(binary, root, argv)
        if actual != expected:
            problems.append("  expected:\n" + "".join("    |" + l + "\n" for l in expected.splitlines())
                            + "  actual:\n" + "".join("    |" + l + "\n" for l in actual.splitlines()))
        if problems:
            failed += 1
            print(f"FAIL README.md:{number}: $ {shlex.join(argv)}")
            print("\n".join(problems))
    print(f"{len(cases) - failed}/{len(cases)} README commands agree")
    sys.exit(1 if failed or not cases else 0)


if __name__ == "__main__":
    main()
