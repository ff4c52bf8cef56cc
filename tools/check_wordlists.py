#!/usr/bin/env python3
"""Checks the bundled word-list sources (resources/wordlists/*.tsv).

Every list is UTF-8, tab-separated, with the header word/reading/note/pos.
What a learner relies on, checked for every entry:
  - four fields, none empty, none with blanks at either end;
  - no (word, reading) pair twice in a list, nor in two lists of one
    language that build on each other (N4 after N5, CET-6 after CET-4);
  - the meaning is Simplified Chinese (no character that OpenCC's
    Traditional-to-Simplified conversion would change);
  - the part of speech shows a Chinese name: a code of the program's table
    (1..21) for Japanese, a Chinese name (CJK and "/") for the others;
  - nothing longer than the program keeps: the part of speech fits its
    20 units, a bubble with every part ticked fits the balloon's 255 units;
  - each level holds at least the entries it promises;
  - with a program's dat folder: the default settings file (resources/dat)
    lists every level by its name, and each level's word file was built.

  check_wordlists.py <wordlists folder> [<built dat folder>]   exit 0 when all is well
"""
import os
import subprocess
import sys
import unicodedata

HEADER = ["word", "reading", "note", "pos"]
POS_UNITS = 20
BALLOON_UNITS = 255

# source name -> (level, minimum entries, the list it builds on)
LISTS = {
    "ja_n5": ("日语初级(JLPT N5)", 800, None),
    "ja_n4": ("日语(JLPT N4)", 600, "ja_n5"),
    "en_cet4": ("英语四级(CET-4)", 4000, None),
    "en_cet6": ("英语六级(CET-6)", 1500, "en_cet4"),
    "fr_basic": ("法语入门", 700, None),
    "de_basic": ("德语入门", 700, None),
    "ko_basic": ("韩语入门", 700, None),
}


def units(text):
    """Length in UTF-16 units, as the program counts."""
    return len(text.encode("utf-16-le")) // 2


def is_cjk(ch):
    return "CJK UNIFIED IDEOGRAPH" in unicodedata.name(ch, "")


def is_kana(ch):
    name = unicodedata.name(ch, "")
    return name.startswith(("HIRAGANA", "KATAKANA")) or ch in "ー・"


def read_list(path, errors):
    entries = []
    with open(path, encoding="utf-8", newline="") as f:
        data = f.read()
    if "\r" in data:
        errors.append(f"{path}: carriage returns; use LF line ends")
    lines = data.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0].split("\t") != HEADER:
        errors.append(f"{path}:1: header must be {' / '.join(HEADER)}")
        return entries
    for no, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        where = f"{path}:{no}"
        if len(fields) != 4:
            errors.append(f"{where}: {len(fields)} fields, want 4")
            continue
        if any(not f for f in fields):
            errors.append(f"{where}: empty field")
        if any(f != f.strip() for f in fields):
            errors.append(f"{where}: blanks at the start or end of a field")
        entries.append((where, *fields))
    return entries


def check_pos(name, where, pos, errors):
    if units(pos) > POS_UNITS:
        errors.append(f"{where}: part of speech longer than {POS_UNITS} units: {pos}")
    if name.startswith("ja_"):
        if not (pos.isdigit() and 1 <= int(pos) <= 21):
            errors.append(f"{where}: Japanese part of speech must be a code 1..21: {pos}")
    elif not pos or not all(is_cjk(c) or c == "/" for c in pos):
        errors.append(f"{where}: part of speech must be a Chinese name: {pos}")


def check_reading(name, where, reading, errors):
    if name.startswith("ja_"):
        if not all(is_kana(c) for c in reading):
            errors.append(f"{where}: Japanese reading must be kana: {reading}")
    elif name.startswith(("en_", "fr_", "de_")):
        if not (len(reading) > 2 and reading.startswith("/") and reading.endswith("/")):
            errors.append(f"{where}: reading must be IPA between slashes: {reading}")
    elif name.startswith("ko_"):
        if not all(c.isascii() and (c.islower() or c in " -'") for c in reading):
            errors.append(f"{where}: Korean reading must be romanised in lower case: {reading}")


def traditional_notes(entries):
    """Entries whose note OpenCC's t2s conversion would change."""
    notes = "\n".join(e[3] for e in entries) + "\n"
    out = subprocess.run(["opencc", "-c", "t2s"], input=notes, capture_output=True,
                         text=True, check=True).stdout
    converted = out.split("\n")
    return [(e, s) for e, s in zip(entries, converted) if e[3] != s]


def check_settings(dat, errors):
    """The default [Word] section names every level; each file was built."""
    path = os.path.join(os.path.dirname(__file__), "..", "resources", "dat", "Velmarind.ini")
    with open(path, encoding="utf-8") as f:
        values = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    count = int(values.get("Count", "0"))
    names = [values.get(f"WA{n}", "") for n in range(1, count + 1)]
    for n in range(1, count + 1):
        word_file = os.path.join(dat, values.get(f"WB{n}", ""))
        if not os.path.isfile(word_file):
            errors.append(f"{path}: level {n} ({names[n - 1]}): word file {word_file} missing")
    for level, _, _ in LISTS.values():
        if level not in names:
            errors.append(f"{path}: level {level} is not listed")
    if names and names[0] != LISTS["ja_n5"][0]:
        errors.append(f"{path}: the first level should be {LISTS['ja_n5'][0]}, not {names[0]}")


def main(folder, dat=None):
    errors = []
    if dat:
        check_settings(dat, errors)
    loaded = {}
    for name, (level, minimum, base) in LISTS.items():
        path = os.path.join(folder, name + ".tsv")
        if not os.path.exists(path):
            errors.append(f"{path}: missing (level {level})")
            continue
        entries = read_list(path, errors)
        loaded[name] = entries
        if len(entries) < minimum:
            errors.append(f"{path}: {len(entries)} entries, level {level} promises at least {minimum}")
        seen = {}
        for where, word, reading, note, pos in entries:
            key = (word, reading)
            if key in seen:
                errors.append(f"{where}: {word} {reading} already at {seen[key]}")
            seen[key] = where
            check_pos(name, where, pos, errors)
            check_reading(name, where, reading, errors)
            # The fullest bubble: word(reading), note and part of speech.
            bubble = f"{word}({reading})\n{note}\n{pos}"
            if units(bubble) > BALLOON_UNITS:
                errors.append(f"{where}: a bubble of this entry is longer than {BALLOON_UNITS} units")
        for (where, *_), simplified in traditional_notes(entries):
            errors.append(f"{where}: Traditional characters in the meaning (Simplified: {simplified})")
        print(f"{name}: {len(entries)} entries ({level})")
    for name, (_, _, base) in LISTS.items():
        if base and name in loaded and base in loaded:
            # "Arctic" in one level and "arctic" in the next is the same word.
            earlier = {(w.lower(), r): where for where, w, r, *_ in loaded[base]}
            for where, word, reading, *_ in loaded[name]:
                if (word.lower(), reading) in earlier:
                    errors.append(f"{where}: {word} {reading} is already in {earlier[(word.lower(), reading)]}")
    for e in errors:
        print(e, file=sys.stderr)
    print(f"{len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
