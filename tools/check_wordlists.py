#!/usr/bin/env python3
"""Checks the bundled word-list sources (resources/wordlists/*.tsv).

Every list is UTF-8, tab-separated, with the header number/word/reading/
note/pos. What a learner relies on, checked for every entry:
  - five fields, none empty, none with blanks at either end;
  - the number is the entry's for good, since progress files mark entries
    by number: a positive whole number, once in its list, never one that
    retired.tsv lists as given up by that list (a removed or moved entry);
  - no (word, reading) pair twice in a list, nor in two lists of one
    language that build on each other (N4 after N5); no English word in two
    English levels;
  - the meaning is Simplified Chinese (no character that OpenCC's
    Traditional-to-Simplified conversion would change);
  - the part of speech: a code of the program's table (1..21) for Japanese,
    else names from the language's own set joined by "/";
  - one convention per list: "…" for an omission (never "……" or "..."),
    greetings and courtesy formulas named 寒暄语 (never 感叹词); English
    headwords in American spelling, British IPA between slashes with no
    linking (r) and secondary stress only before the main one; German modal
    verbs named 情态动词, only main stress marked; Korean romanised in lower
    case, forms of address said to be used by men or women (男性用语,
    女性用语);
  - nothing longer than the program keeps: the part of speech fits its
    20 units, a bubble with every part ticked fits the balloon's 255 units;
  - each level holds the entries it promises (CET-6 no more than band 6
    adds);
  - every word of the band table (en_bands.tsv) is in the English level of
    its band, and in no other;
  - every move of moves.tsv leaves a number its old list gave up for an
    entry of the same word in its new list, each old place moved once;
  - each level's name makes the program label its check boxes for its
    language;
  - with a program's dat folder: the default settings file (resources/dat)
    lists every level by its name, and each level's word file was built.

  check_wordlists.py <wordlists folder> [<built dat folder>]   exit 0 when all is well
"""
import os
import re
import subprocess
import sys
import unicodedata

HEADER = ["number", "word", "reading", "note", "pos"]
RETIRED = "retired.tsv"
RETIRED_HEADER = ["list", "number", "word"]
POS_UNITS = 20
BALLOON_UNITS = 255

# source name -> (level, minimum entries, maximum entries, the list it builds on)
LISTS = {
    "ja_n5": ("日语初级(JLPT N5)", 830, None, None),
    "ja_n4": ("日语(JLPT N4)", 670, None, "ja_n5"),
    "en_cet4": ("英语四级(CET-4)", 5000, None, None),
    # Only what band 6 adds to band 4: the syllabus adds about 1,500 to
    # 2,000 words.
    "en_cet6": ("英语六级(CET-6)", 1500, 2000, None),
    "fr_basic": ("法语入门", 1000, None, None),
    "de_basic": ("德语入门", 1000, None, None),
    "ko_basic": ("韩语入门", 1150, None, None),
    "en_advanced": ("英语考研/雅思词汇", 2100, None, None),
    "en_gre": ("英语GRE词汇", 380, None, None),
}
# Levels of one language that a learner takes one after the other: a word
# belongs to one of them only.
ENGLISH_LEVELS = ("en_cet4", "en_cet6", "en_advanced", "en_gre")

# The English bands as judged word by word (docs/english-bands.md tells
# how): each word the table names belongs to its band's level.
BANDS = "en_bands.tsv"
BANDS_HEADER = ["word", "band", "basis"]
BAND_LEVELS = {"cet4": "en_cet4", "cet6": "en_cet6", "advanced": "en_advanced", "gre": "en_gre"}

# Entries that moved to another list: the old place (given up) and the new.
MOVES = "moves.tsv"
MOVES_HEADER = ["list", "number", "word", "new list", "new number"]

# The program labels a level's check boxes by the first of these words its
# name holds (英文/音标 for 英语 ...), and as Japanese when it holds none.
LABEL_WORDS = {"en": "英语", "fr": "法语", "de": "德语", "ko": "韩语"}

COMMON_POS = {"名词", "动词", "形容词", "副词", "代词", "数词", "介词", "连词", "感叹词", "寒暄语", "词组"}
POS_NAMES = {
    "en": COMMON_POS | {"冠词", "情态动词", "助动词"},
    "fr": COMMON_POS | {"冠词"},
    "de": COMMON_POS | {"冠词", "情态动词"},
    "ko": COMMON_POS | {"冠形词", "助词", "量词"},
}

# What a greeting or a courtesy formula means; such an entry is a 寒暄语.
GREETING_NOTE = re.compile("你好|您好|早上好|晚上好|晚安|再见|谢谢|感谢|欢迎|对不起|祝贺|恭喜|不客气|幸会|劳驾|喂（打电话")

GERMAN_MODALS = {"dürfen", "können", "mögen", "möchten", "müssen", "sollen", "wollen"}

# British spellings of words the English lists hold, with the American form.
BRITISH = {
    "aeroplane": "airplane", "aluminium": "aluminum", "anaesthetic": "anesthetic", "appal": "appall",
    "artefact": "artifact", "calibre": "caliber", "catalogue": "catalog", "centre": "center",
    "cheque": "check", "defence": "defense", "diarrhoea": "diarrhea", "distil": "distill",
    "encyclopaedia": "encyclopedia", "enrol": "enroll", "enrolment": "enrollment", "enthral": "enthrall",
    "fibre": "fiber", "foetus": "fetus", "fulfil": "fulfill", "fulfilment": "fulfillment",
    "grey": "gray", "gruelling": "grueling", "instil": "instill", "jewellery": "jewelry",
    "lacklustre": "lackluster", "licence": "license", "litre": "liter", "lustre": "luster",
    "manoeuvre": "maneuver", "meagre": "meager", "metre": "meter", "mould": "mold", "moustache": "mustache",
    "offence": "offense", "palaeontology": "paleontology", "plough": "plow", "pretence": "pretense",
    "programme": "program", "pyjamas": "pajamas", "sceptic": "skeptic", "sceptical": "skeptical",
    "scepticism": "skepticism", "sombre": "somber", "speciality": "specialty", "spectre": "specter",
    "spoilt": "spoiled", "storey": "story", "theatre": "theater", "tranquillity": "tranquility",
    "tranquillizer": "tranquilizer", "travelled": "traveled", "tyre": "tire", "wilful": "willful",
    "woollen": "woolen",
}
# Words ending in -our or -ise that American English spells so too, and the
# words made with them (downpour, disguise, imprecise).
OUR_WORDS = {"our", "four", "hour", "your", "pour", "sour", "flour", "tour", "detour", "devour", "contour",
             "scour", "dour", "glamour", "paramour", "velour", "troubadour", "amour"}
OUR_ENDS = tuple(w for w in OUR_WORDS if w != "our")
ISE_WORDS = {"advertise", "advise", "arise", "chastise", "circumcise", "clockwise", "compromise", "concise",
             "demise", "despise", "devise", "disguise", "enterprise", "excise", "exercise", "expertise",
             "franchise", "improvise", "likewise", "merchandise", "noise", "otherwise", "paradise", "poise",
             "praise", "precise", "premise", "promise", "raise", "revise", "rise", "supervise", "surmise",
             "surprise", "televise", "treatise", "wise", "cruise", "bruise", "anise", "reprise", "counterclockwise",
             "apprise", "comprise", "incise", "guise"}


def units(text):
    """Length in UTF-16 units, as the program counts."""
    return len(text.encode("utf-16-le")) // 2


def is_cjk(ch):
    return "CJK UNIFIED IDEOGRAPH" in unicodedata.name(ch, "")


def is_kana(ch):
    name = unicodedata.name(ch, "")
    return name.startswith(("HIRAGANA", "KATAKANA")) or ch in "ー・"


def read_table(path, header, errors):
    """The rows of a tab-separated file with the given header, each with its place."""
    rows = []
    with open(path, encoding="utf-8", newline="") as f:
        data = f.read()
    if "\r" in data:
        errors.append(f"{path}: carriage returns; use LF line ends")
    lines = data.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0].split("\t") != header:
        errors.append(f"{path}:1: header must be {' / '.join(header)}")
        return rows
    for no, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        where = f"{path}:{no}"
        if len(fields) != len(header):
            errors.append(f"{where}: {len(fields)} fields, want {len(header)}")
            continue
        if any(not f for f in fields):
            errors.append(f"{where}: empty field")
        if any(f != f.strip() for f in fields):
            errors.append(f"{where}: blanks at the start or end of a field")
        rows.append((where, *fields))
    return rows


def entry_number(text):
    return int(text) if text.isdigit() and not text.startswith("0") else None


def read_retired(folder, errors):
    """list name -> {number: where} of the numbers each list gave up."""
    retired = {}
    path = os.path.join(folder, RETIRED)
    if not os.path.exists(path):
        return retired
    for where, name, number, _word in read_table(path, RETIRED_HEADER, errors):
        n = entry_number(number)
        if name not in LISTS or n is None:
            errors.append(f"{where}: not a list name and an entry number: {name} {number}")
            continue
        retired.setdefault(name, {})[n] = where
    return retired


def check_numbers(entries, retired, errors):
    seen = {}
    for where, number, word, *_ in entries:
        n = entry_number(number)
        if n is None:
            errors.append(f"{where}: entry number must be a positive whole number: {number}")
            continue
        if n in seen:
            errors.append(f"{where}: number {n} already at {seen[n]}")
        elif n in retired:
            errors.append(f"{where}: number {n} was given up ({retired[n]}); a new entry takes a number above the highest used")
        seen[n] = where


def check_pos(lang, where, pos, errors):
    if units(pos) > POS_UNITS:
        errors.append(f"{where}: part of speech longer than {POS_UNITS} units: {pos}")
    if lang == "ja":
        if not (pos.isdigit() and 1 <= int(pos) <= 21):
            errors.append(f"{where}: Japanese part of speech must be a code 1..21: {pos}")
        return
    names = pos.split("/")
    unknown = [n for n in names if n not in POS_NAMES[lang]]
    if unknown or len(set(names)) != len(names):
        errors.append(f"{where}: part of speech must be names of {sorted(POS_NAMES[lang])} joined by '/': {pos}")


def check_reading(lang, where, reading, errors):
    if lang == "ja":
        if not all(is_kana(c) for c in reading):
            errors.append(f"{where}: Japanese reading must be kana: {reading}")
    elif lang in ("en", "fr", "de"):
        if not (len(reading) > 2 and reading.startswith("/") and reading.endswith("/")):
            errors.append(f"{where}: reading must be IPA between slashes: {reading}")
    elif lang == "ko":
        if not all(c.isascii() and (c.islower() or c in " -'") for c in reading):
            errors.append(f"{where}: Korean reading must be romanised in lower case: {reading}")


def british_spelling(word):
    """The American form when a token of the headword is spelt the British way."""
    for token in re.findall(r"[a-z]+", word.lower()):
        if token in BRITISH:
            return BRITISH[token]
        if token.endswith("our") and token not in OUR_WORDS and not token.endswith(OUR_ENDS):
            return token[:-3] + "or"
        if token.endswith(("isation", "ise", "ised", "ising")) and not re.sub(r"(isation|ised|ising)$", "ise", token).endswith(tuple(ISE_WORDS)):
            return re.sub(r"is(ation|e|ed|ing)$", r"iz\1", token)
        if token.endswith("yse"):
            return token[:-3] + "yze"
    return None


def check_conventions(lang, where, word, reading, note, pos, errors):
    if "……" in note or "..." in note:
        errors.append(f"{where}: write an omission as one '…': {note}")
    names = pos.split("/")
    if lang != "ja" and "感叹词" in names and GREETING_NOTE.search(note):
        errors.append(f"{where}: a greeting or courtesy formula is a 寒暄语, not a 感叹词: {word}")
    if lang == "en":
        if "(r)" in reading:
            errors.append(f"{where}: no linking (r) in the IPA: {reading}")
        if "ˌ" in reading.split("ˈ")[-1]:
            errors.append(f"{where}: secondary stress is marked only before the main stress: {reading}")
        american = british_spelling(word)
        if american:
            errors.append(f"{where}: British spelling {word}; the headwords are American ({american})")
    elif lang == "de":
        if "ˌ" in reading:
            errors.append(f"{where}: only the main stress is marked in the German IPA: {reading}")
        if word in GERMAN_MODALS and "情态动词" not in names:
            errors.append(f"{where}: the modal verb {word} is a 情态动词, not {pos}")
        if word not in GERMAN_MODALS and "情态动词" in names:
            errors.append(f"{where}: {word} is no modal verb")
    elif lang == "ko":
        if "性称呼" in note:
            errors.append(f"{where}: say who uses a form of address (男性用语, 女性用语): {note}")


def traditional_notes(entries):
    """Entries whose note OpenCC's t2s conversion would change."""
    notes = "\n".join(e[4] for e in entries) + "\n"
    out = subprocess.run(["opencc", "-c", "t2s"], input=notes, capture_output=True,
                         text=True, check=True).stdout
    converted = out.split("\n")
    return [(e, s) for e, s in zip(entries, converted) if e[4] != s]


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
    for level, *_ in LISTS.values():
        if level not in names:
            errors.append(f"{path}: level {level} is not listed")
    if names and names[0] != LISTS["ja_n5"][0]:
        errors.append(f"{path}: the first level should be {LISTS['ja_n5'][0]}, not {names[0]}")


def check_level_names(errors):
    """Each level's name makes the program label it as its own language."""
    for name, (level, *_) in LISTS.items():
        own = LABEL_WORDS.get(name.split("_")[0])
        others = [w for w in LABEL_WORDS.values() if w != own and w in level]
        if (own and own not in level) or others:
            errors.append(f"level {level} ({name}): its name must hold {own or 'none of ' + ', '.join(LABEL_WORDS.values())}"
                          f" and no other language's name, so that its check boxes are labelled for its language")


def check_bands(folder, loaded, errors):
    """Each word of the band table sits in its band's level."""
    path = os.path.join(folder, BANDS)
    if not os.path.exists(path):
        return
    where_is = {}
    for name in ENGLISH_LEVELS:
        for where, _n, word, *_ in loaded.get(name, []):
            where_is.setdefault(word.lower(), (name, where))
    for where, word, band, basis in read_table(path, BANDS_HEADER, errors):
        level = BAND_LEVELS.get(band)
        if level is None:
            errors.append(f"{where}: band must be one of {', '.join(BAND_LEVELS)}: {band}")
            continue
        found = where_is.get(word.lower())
        if found is None:
            errors.append(f"{where}: {word} ({band}, {basis}) is in no English level; it belongs to {level}")
        elif found[0] != level:
            errors.append(f"{found[1]}: {word} is a {band} word ({where}, {basis}); it belongs to {level}, not {found[0]}")


def check_moves(folder, loaded, retired, errors):
    """Each move leaves a given-up number for an entry of the same word."""
    path = os.path.join(folder, MOVES)
    if not os.path.exists(path):
        return
    numbers = {name: {int(n): w for _where, n, w, *_ in entries if entry_number(n)} for name, entries in loaded.items()}
    seen = {}
    for where, old, number, word, new, new_number in read_table(path, MOVES_HEADER, errors):
        n, m = entry_number(number), entry_number(new_number)
        if old not in LISTS or new not in LISTS or n is None or m is None:
            errors.append(f"{where}: not two list names and entry numbers: {old} {number} {new} {new_number}")
            continue
        if (old, n) in seen:
            errors.append(f"{where}: {old} {n} already moved at {seen[(old, n)]}")
        seen[(old, n)] = where
        if n not in retired.get(old, {}):
            errors.append(f"{where}: {old} {n} moved but not given up in {RETIRED}")
        if new in numbers and numbers[new].get(m) != word:
            errors.append(f"{where}: {new} has no entry {m} {word} for the move")


def main(folder, dat=None):
    errors = []
    check_level_names(errors)
    if dat:
        check_settings(dat, errors)
    retired = read_retired(folder, errors)
    loaded = {}
    for name, (level, minimum, maximum, _base) in LISTS.items():
        path = os.path.join(folder, name + ".tsv")
        if not os.path.exists(path):
            errors.append(f"{path}: missing (level {level})")
            continue
        lang = name.split("_")[0]
        entries = read_table(path, HEADER, errors)
        loaded[name] = entries
        if len(entries) < minimum:
            errors.append(f"{path}: {len(entries)} entries, level {level} promises at least {minimum}")
        if maximum and len(entries) > maximum:
            errors.append(f"{path}: {len(entries)} entries, level {level} promises at most {maximum}")
        check_numbers(entries, retired.get(name, {}), errors)
        seen = {}
        for where, _number, word, reading, note, pos in entries:
            key = (word, reading)
            if key in seen:
                errors.append(f"{where}: {word} {reading} already at {seen[key]}")
            seen[key] = where
            check_pos(lang, where, pos, errors)
            check_reading(lang, where, reading, errors)
            check_conventions(lang, where, word, reading, note, pos, errors)
            # The fullest bubble: word(reading), note and part of speech.
            bubble = f"{word}({reading})\n{note}\n{pos}"
            if units(bubble) > BALLOON_UNITS:
                errors.append(f"{where}: a bubble of this entry is longer than {BALLOON_UNITS} units")
        print(f"{name}: {len(entries)} entries ({level})")
    for (where, *_), simplified in traditional_notes([e for entries in loaded.values() for e in entries]):
        errors.append(f"{where}: Traditional characters in the meaning (Simplified: {simplified})")
    for name, (*_, base) in LISTS.items():
        if base and name in loaded and base in loaded:
            earlier = {(w, r): where for where, _n, w, r, *_ in loaded[base]}
            for where, _n, word, reading, *_ in loaded[name]:
                if (word, reading) in earlier:
                    errors.append(f"{where}: {word} {reading} is already in {earlier[(word, reading)]}")
    # "Arctic" in one level and "arctic" in another is the same word.
    first_level = {}
    for name in ENGLISH_LEVELS:
        for where, _n, word, *_ in loaded.get(name, []):
            earlier = first_level.setdefault(word.lower(), (name, where))
            if earlier[0] != name:
                errors.append(f"{where}: {word} is already in {earlier[1]}; a word belongs to one English level")
    check_bands(folder, loaded, errors)
    check_moves(folder, loaded, retired, errors)
    for e in errors:
        print(e, file=sys.stderr)
    print(f"{len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
