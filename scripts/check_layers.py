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
  - A folder includes only itself and the folders below it in the layer
    graph: never a sibling, never a folder above it. The graph is read from
    layers.txt in the source root, the file CMakeLists.txt links the
    libraries by.
Tests, fuzzers and benchmarks may include anything. But every test is
built: the test binaries are made for the folders of layers.txt (one per
tests/<folder>), so a tests/<folder> holding sources must be a folder of
layers.txt, or one of the test folders built otherwise (TESTS_BUILT_OTHERWISE).
"""

import os
import re
import sys

LAYER_LINE = re.compile(r"^([a-z0-9_]+):([a-z0-9_ \t]*)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9]*|Qt[A-Za-z0-9]*/.*)$")
X11_HEADER = re.compile(r"^(X11|xcb)/")
# Test folders that are no folder of the graph: the window tests
# (cmake/Ui.cmake) and the helpers compiled into every test binary.
TESTS_BUILT_OTHERWISE = ("ui", "support")


class GraphError(Exception):
    pass


def read_graph(path):
    """Each folder of layers.txt and the folders it is built on directly."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise GraphError(f"cannot read the layer graph {path}: {e.strerror}")
    graph = {}
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        m = LAYER_LINE.match(line)
        if not m or m.group(1) in graph:
            raise GraphError(f"{path}:{number}: not a layer line of a new folder: {line!r}")
        graph[m.group(1)] = m.group(2).split()
    for folder, built_on in graph.items():
        for b in built_on:
            if b not in graph:
                raise GraphError(f"{path}: {folder} is built on {b}, which has no line")
    return graph


def below(graph, folder):
    """The folders folder may include: itself and everything it is built on."""
    seen, todo = set(), [folder]
    while todo:
        f = todo.pop()
        if f in seen:
            continue
        seen.add(f)
        todo.extend(graph[f])
    return seen


def kind_of(parts):
    """'qt', 'x11' or 'logic' for a path split into its parts (folder first)."""
    if len(parts) > 2 and parts[1] in ("qt", "x11"):
        return parts[1]
    return "logic"


def check_file(graph, root, rel):
    parts = rel.split("/")
    folder, kind = parts[0], kind_of(parts)
    allowed = below(graph, folder)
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
            if hparts[0] not in graph:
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


def unbuilt_tests(graph, root):
    """The test sources in a tests/<folder> that no test binary is made for."""
    problems = []
    tests = os.path.join(root, "tests")
    if not os.path.isdir(tests):
        return problems
    for folder in sorted(os.listdir(tests)):
        if folder in graph or folder in TESTS_BUILT_OTHERWISE:
            continue
        base = os.path.join(tests, folder)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if name.endswith(".cpp"):
                problems.append(f"tests/{folder}/{name}: never built: {folder} has no line in layers.txt")
    return problems


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    root = argv[1] if len(argv) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        graph = read_graph(os.path.join(root, "layers.txt"))
    except GraphError as e:
        print(f"check_layers: {e}", file=sys.stderr)
        return 2
    problems, checked = [], 0
    for folder in graph:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            print(f"check_layers: no folder {base}", file=sys.stderr)
            return 2
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                    problems.extend(check_file(graph, root, rel))
                    checked += 1
    unbuilt = unbuilt_tests(graph, root)
    for p in problems + unbuilt:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_layers: {len(problems)} include(s) against the layers", file=sys.stderr)
    if unbuilt:
        print(f"check_layers: {len(unbuilt)} test file(s) that no test binary builds", file=sys.stderr)
    if problems or unbuilt:
        return 1
    print(f"check_layers: {checked} files keep to their layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
