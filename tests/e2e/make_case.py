#!/usr/bin/env python3
"""Prints a case block for the e2e runner from a real run, for review before
it goes into a group file: make_case.py <zeko> "<name>" "<args>" file[=name]...

Input files are given as paths; "-" as the last argument reads standard input
for the case from this script's standard input. The banner line is replaced
by its pattern. Never paste a block without checking every line of it.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

BANNER = re.compile(r"^(% )?ZEKO \[build .*\]$")


def main():
    binary, name, args = sys.argv[1], sys.argv[2], sys.argv[3]
    files = sys.argv[4:]
    stdin = None
    if files and files[-1] == "-":
        stdin = sys.stdin.read()
        files = files[:-1]
    with tempfile.TemporaryDirectory() as d:
        shown = []
        for f in files:
            src, _, dst = f.partition("=")
            dst = dst or os.path.basename(src)
            with open(src) as fh:
                text = fh.read()
            with open(os.path.join(d, dst), "w") as fh:
                fh.write(text)
            shown.append((dst, text))
        argv = ["zeko"] + shlex.split(args)
        p = subprocess.run(argv, executable=os.path.abspath(binary), cwd=d, input=(stdin or "").encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = ["=== " + name, "$ " + " ".join(argv)]
    for dst, text in shown:
        out.append("--- file " + dst + ("" if text.endswith("\n") or not text else " noeol"))
        out.extend(text.rstrip("\n").split("\n") if text else [])
    if stdin is not None:
        out.append("--- stdin")
        out.extend(stdin.rstrip("\n").split("\n"))
    for label, data in (("stdout", p.stdout), ("stderr", p.stderr)):
        text = data.decode()
        if not text:
            continue
        out.append("--- " + label + ("" if text.endswith("\n") else " noeol"))
        for line in text[:-1].split("\n") if text.endswith("\n") else text.split("\n"):
            if BANNER.match(line):
                line = "~~ " + re.escape(line.split("ZEKO")[0]).replace("\\ ", " ") + r"ZEKO \[build .*\]"
            out.append(line)
    out.append("--- status %d" % p.returncode)
    print("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
