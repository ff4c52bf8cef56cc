#!/usr/bin/env python3
"""Checks the README's pictures against what ships.

Usage: scripts/check_screenshots.py [checkout, default: this one]

docs/screenshots/made-with.txt, written by scripts/make_screenshots.sh,
names each picture with its SHA-256 and the word files whose entry counts
the pictures show. The check fails when:
  - a picture is of one colour (a black capture, say), or is missing;
  - a picture is not the one the list names (changed by other means);
  - a count differs from the bundled list's (resources/wordlists/*.tsv):
    the pictures were made from another build or before the lists changed;
  - a setting the main dialog shows (waits, batch size, display boxes)
    differs from the shipped settings file (resources/dat/Velmarind.ini).
"""

import hashlib
import os
import re
import subprocess
import sys


def colours(path):
    out = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, check=True)
    return int(out.stdout.strip())


def bundled_counts(root):
    """Entries of each bundled word file, from its source: data rows after
    the header line, blank rows skipped (as the import counts them)."""
    with open(os.path.join(root, "resources/CMakeLists.txt"), encoding="utf-8") as f:
        pairs = re.findall(r'^\s*"([a-z0-9_]+)\|([A-Za-z0-9_.]+)"', f.read(), re.M)
    counts = {}
    for src, name in pairs:
        with open(os.path.join(root, "resources/wordlists", src + ".tsv"), encoding="utf-8") as f:
            rows = f.read().splitlines()[1:]
        counts[name] = sum(1 for r in rows if r.strip())
    return counts


def check(root):
    shots = os.path.join(root, "docs/screenshots")
    listing = os.path.join(shots, "made-with.txt")
    problems = []
    if not os.path.exists(listing):
        return [f"{listing} is missing: run scripts/make_screenshots.sh"]
    pictures, counts, settings = {}, {}, {}
    with open(listing, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "picture":
                pictures[parts[1]] = parts[2]
            elif len(parts) == 3 and parts[0] == "entries":
                counts[parts[1]] = int(parts[2])
            elif len(parts) == 3 and parts[0] == "setting":
                settings[parts[1]] = parts[2]
    on_disk = sorted(p for p in os.listdir(shots) if p.endswith(".png"))
    if sorted(pictures) != on_disk:
        problems.append(f"pictures {on_disk} but made-with.txt lists {sorted(pictures)}")
    for name, digest in sorted(pictures.items()):
        path = os.path.join(shots, name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != digest:
                problems.append(f"{name} is not the picture scripts/make_screenshots.sh made")
        if colours(path) < 2:
            problems.append(f"{name} is of one colour")
    if not counts:
        problems.append("made-with.txt names no word file the pictures show")
    bundled = bundled_counts(root)
    for name, n in sorted(counts.items()):
        if name not in bundled:
            problems.append(f"the pictures show {name}, which is not bundled")
        elif bundled[name] != n:
            problems.append(f"the pictures show {n} entries of {name}; the bundled list has {bundled[name]}")
    shipped = shipped_settings(root)
    for key in ("Time1", "Time2", "MaxWord", "Flag1", "Flag2"):
        if settings.get(key) != shipped.get(key):
            problems.append(f"the pictures show {key}={settings.get(key)}; the shipped settings have {shipped.get(key)}")
    return problems


def shipped_settings(root):
    values, section = {}, None
    with open(os.path.join(root, "resources/dat/Velmarind.ini"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]").lower()
            elif section == "setting" and "=" in line:
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
    return values


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print("screenshots: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
