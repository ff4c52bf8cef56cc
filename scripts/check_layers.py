#!/usr/bin/env python3
"""Fails on an #include that runs against the program's layers.

Usage: scripts/check_layers.py [source root, default: the checkout]

The rules:
  - Logic (<folder>/*.h, *.cpp) is plain C++: no Qt, no X11 or xcb, and no
    header from a qt/ or x11/ folder.
  - Windows (<folder>/qt/) use Qt but never Xlib or xcb: X11 lives in
    platform/x11/ alone, which in turn uses no Qt. Only the platform's own
    Qt glue (platform/qt/) picks its X11 back end; every other window goes
    through the desktop interface (platform/desktop.h).
  - A folder includes only itself and the folders below it (DEPENDS, the same
    graph as the libraries in CMakeLists.txt): never a sibling, never a folder
    above it.
Tests, fuzzers and benchmarks may include anything.
"""

import os
import re
import sys

# Each folder and the folders it is built on directly.
DEPENDS = {
    "core": [],
    "platform": ["core"],
    "words": ["platform"],
    "review": ["words"],
    "tray": ["platform"],
    "skins": ["platform"],
    "about": ["platform"],
    "typing": ["review", "skins"],
    "app": ["review", "tray", "typing", "skins", "about"],
    "tools": ["words", "app"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$")
X11_HEADER = re.compile(r"^(X11|xcb)/")


def below(folder):
    """The folders folder may include: itself and everything it is built on."""
    seen, todo = set(), [folder]
    while todo:
        f = todo.pop()
        if f in seen:
            continue
        seen.add(f)
        todo.extend(DEPENDS[f])
    return seen


def kind_of(parts):
    """'qt', 'x11' or 'logic' for a path split into its parts (folder first)."""
    if len(parts) > 2 and parts[1] in ("qt", "x11"):
        return parts[1]
    return "logic"


def check_file(root, rel):
    parts = rel.split("/")
    folder, kind = parts[0], kind_of(parts)
    allowed = below(folder)
    problems = []
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, header = m.groups()
            where = f"{rel}:{number}: {header}"
            if bracket == "<":
                if QT_HEADER.match(header) and kind != "qt":
                    problems.append(f"{where}: Qt in {kind} code")
                elif X11_HEADER.match(header) and kind != "x11":
                    problems.append(f"{where}: X11 outside platform/x11")
                continue
            hparts = header.split("/")
            if hparts[0] not in DEPENDS:
                continue  # a header beside the file, or a generated one
            if hparts[0] not in allowed:
                problems.append(f"{where}: {folder} may not include {hparts[0]}")
            hkind = kind_of(hparts)
            if kind == "logic" and hkind != "logic":
                problems.append(f"{where}: logic includes {hkind} code")
            elif kind == "x11" and hkind == "qt":
                problems.append(f"{where}: X11 code includes Qt code")
            elif kind == "qt" and hkind == "x11" and folder != "platform":
                problems.append(f"{where}: windows include X11 code (use the desktop interface)")
    return problems


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    root = argv[1] if len(argv) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems, checked = [], 0
    for folder in DEPENDS:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            print(f"check_layers: no folder {base}", file=sys.stderr)
            return 2
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                    problems.extend(check_file(root, rel))
                    checked += 1
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layers", file=sys.stderr)
        return 1
    print(f"check_layers: {checked} files keep to their layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
