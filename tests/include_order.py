#!/usr/bin/env python3
"""Fails when a layer folder depends on a folder that comes after it.

The layers form one order; each may include (and link) only the folders
before it and itself. Usage: include_order.py <source root>
"""
import os
import re
import sys

ORDER = ["core", "grounding", "parser", "rewrite", "check", "generate", "frontends", "driver"]
RANK = {folder: i for i, folder in enumerate(ORDER)}
# The libraries the build makes, by the folder they belong to.
LIBRARY_FOLDER = {"zeko_" + f: f for f in ORDER}
LIBRARY_FOLDER.update({"zeko_plan": "frontends", "zeko_diag": "frontends", "zeko_sql": "frontends"})
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".c", ".y", ".l")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
DEPS = re.compile(r"\bDEPS\b([^)]*)\)")


def files_of(root, folder, endings):
    for top, _, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith(endings):
                yield os.path.join(top, name)


def include_faults(root, folder, top_folders):
    faults, seen = [], 0
    for path in files_of(root, folder, SOURCE_ENDINGS):
        seen += 1
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1).replace("\\", "/")
                if target.startswith("../"):
                    faults.append(f"{os.path.relpath(path, root)}:{number}: relative include \"{target}\"")
                    continue
                first = target.split("/")[0] if "/" in target else None
                if first is None:
                    continue  # the folder's own or a generated header
                if first in RANK:
                    if RANK[first] > RANK[folder]:
                        faults.append(f"{os.path.relpath(path, root)}:{number}: {folder}/ includes {target}, "
                                      f"a later folder")
                elif first in top_folders:
                    faults.append(f"{os.path.relpath(path, root)}:{number}: {folder}/ includes {target}, "
                                  f"outside the layers")
    if seen == 0:
        faults.append(f"{folder}/: no source files found")
    return faults


def link_faults(root, folder):
    faults = []
    for path in files_of(root, folder, ("CMakeLists.txt",)):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in DEPS.finditer(text):
            for library in m.group(1).split():
                dep = LIBRARY_FOLDER.get(library)
                if dep is not None and RANK[dep] > RANK[folder]:
                    faults.append(f"{os.path.relpath(path, root)}: {folder}/ links {library}, a later folder")
    return faults


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = sys.argv[1]
    top_folders = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}
    faults = []
    for folder in ORDER:
        faults += include_faults(root, folder, top_folders)
        faults += link_faults(root, folder)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} dependencies against the order " + " < ".join(ORDER))
        return 1
    print("every layer depends only on the layers before it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
