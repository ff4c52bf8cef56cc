#!/usr/bin/env python3
"""Moves entries of the bundled English lists to another list, by word.

Each entry of the given words (every entry of a word read two ways) leaves
its list and is appended to the target list with its content unchanged and
a new number, one above the highest the target ever used; its old number is
given up for good (retired.tsv) and the move is appended to moves.tsv, from
which an update carries the entry's mastered flag to its new place.

  move_entries.py <wordlists folder> <target list> <word> ...
  move_entries.py <wordlists folder> <target list> --file <file of words, one a line>

A word already in the target list is left where it is; a word in no English
list is reported and the run fails, with nothing written.
"""
import os
import sys

ENGLISH = ("en_cet4", "en_cet6", "en_advanced", "en_gre")
MOVES_HEADER = "list\tnumber\tword\tnew list\tnew number\n"


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")[:-1]


def write_lines(path, lines):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)


def highest_number(rows, retired, name):
    used = [int(r.split("\t")[0]) for r in rows[1:]]
    used += [int(r.split("\t")[1]) for r in retired[1:] if r.split("\t")[0] == name]
    return max(used, default=0)


def move(folder, target, words):
    lists = {}
    for name in ENGLISH:
        path = os.path.join(folder, name + ".tsv")
        lists[name] = read_lines(path) if os.path.exists(path) else ["number\tword\treading\tnote\tpos"]
    retired_path = os.path.join(folder, "retired.tsv")
    moves_path = os.path.join(folder, "moves.tsv")
    retired = read_lines(retired_path)
    moves = read_lines(moves_path) if os.path.exists(moves_path) else [MOVES_HEADER.rstrip("\n")]
    wanted = {w.strip().lower() for w in words if w.strip()}
    found = set()
    moved = 0
    next_number = highest_number(lists[target], retired, target) + 1
    for name in ENGLISH:
        if name == target:
            found |= {r.split("\t")[1].lower() for r in lists[name][1:]} & wanted
            continue
        kept = [lists[name][0]]
        for row in lists[name][1:]:
            number, word, *content = row.split("\t")
            if word.lower() not in wanted:
                kept.append(row)
                continue
            found.add(word.lower())
            lists[target].append("\t".join([str(next_number), word, *content]))
            retired.append(f"{name}\t{number}\t{word}")
            moves.append(f"{name}\t{number}\t{word}\t{target}\t{next_number}")
            next_number += 1
            moved += 1
        lists[name] = kept
    missing = sorted(wanted - found)
    if missing:
        print("in no English list: " + " ".join(missing), file=sys.stderr)
        return 1
    for name in ENGLISH:
        if len(lists[name]) > 1 or os.path.exists(os.path.join(folder, name + ".tsv")):
            write_lines(os.path.join(folder, name + ".tsv"), lists[name])
    write_lines(retired_path, retired)
    write_lines(moves_path, moves)
    print(f"{moved} entries moved to {target}")
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) < 3 or args[1] not in ENGLISH:
        print(__doc__.strip().splitlines()[-5].strip(), file=sys.stderr)
        sys.exit(2)
    folder, target, rest = args[0], args[1], args[2:]
    if rest[0] == "--file":
        with open(rest[1], encoding="utf-8") as f:
            rest = f.read().split()
    sys.exit(move(folder, target, rest))
