#!/usr/bin/env python3
"""Makes small Anki packages for the import tests, from Anki's documented
collection schema: the older one (col.models and col.decks as JSON) and the
newer one (notetypes, fields and decks tables; the collection compressed with
zstd as collection.anki21b).

    make_decks.py FOLDER

writes old.apkg, new.colpkg, bomb.apkg and notzip.apkg into FOLDER."""
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

OLD_SCHEMA = """
CREATE TABLE col (id integer PRIMARY KEY, crt integer NOT NULL, mod integer NOT NULL, scm integer NOT NULL,
  ver integer NOT NULL, dty integer NOT NULL, usn integer NOT NULL, ls integer NOT NULL, conf text NOT NULL,
  models text NOT NULL, decks text NOT NULL, dconf text NOT NULL, tags text NOT NULL);
CREATE TABLE notes (id integer PRIMARY KEY, guid text NOT NULL, mid integer NOT NULL, mod integer NOT NULL,
  usn integer NOT NULL, tags text NOT NULL, flds text NOT NULL, sfld integer NOT NULL, csum integer NOT NULL,
  flags integer NOT NULL, data text NOT NULL);
CREATE TABLE cards (id integer PRIMARY KEY, nid integer NOT NULL, did integer NOT NULL, ord integer NOT NULL,
  mod integer NOT NULL, usn integer NOT NULL, type integer NOT NULL, queue integer NOT NULL, due integer NOT NULL,
  ivl integer NOT NULL, factor integer NOT NULL, reps integer NOT NULL, lapses integer NOT NULL, left integer NOT NULL,
  odue integer NOT NULL, odid integer NOT NULL, flags integer NOT NULL, data text NOT NULL);
CREATE INDEX ix_cards_nid ON cards (nid);
"""

NEW_TABLES = """
CREATE TABLE notetypes (id integer NOT NULL PRIMARY KEY, name text NOT NULL COLLATE unicase,
  mtime_secs integer NOT NULL, usn integer NOT NULL, config blob NOT NULL);
CREATE TABLE fields (ntid integer NOT NULL, ord integer NOT NULL, name text NOT NULL COLLATE unicase,
  config blob NOT NULL, PRIMARY KEY (ntid, ord)) without rowid;
CREATE TABLE decks (id integer PRIMARY KEY NOT NULL, name text NOT NULL COLLATE unicase,
  mtime_secs integer NOT NULL, usn integer NOT NULL, common blob NOT NULL, kind blob NOT NULL);
"""

# Two note types: a vocabulary type and a cloze type; two decks.
VOCAB = (1001, "日语词汇", ["Expression", "Reading", "Meaning"])
CLOZE = (1002, "Cloze", ["Text", "Back Extra"])
DECKS = [(1, "Default"), (2001, "日语::N5")]
NOTES = [
    # (id, type, deck, fields)
    (1, VOCAB[0], 2001, ["<b>猫</b>", "ねこ", "猫; cat&nbsp;<br>[sound:neko.mp3]"]),
    (2, VOCAB[0], 2001, ["<div>犬</div>", "いぬ", "狗 &amp; dog<img src=\"inu.jpg\">"]),
    (3, CLOZE[0], 1, ["{{c1::Paris}} is the capital of {{c2::France::country}}", "巴黎"]),
]


def fill(db, new_schema):
    db.executescript(OLD_SCHEMA)
    models, decks = {}, {}
    if new_schema:
        db.create_collation("unicase", lambda a, b: (a.lower() > b.lower()) - (a.lower() < b.lower()))
        db.executescript(NEW_TABLES)
        for mid, name, fields in (VOCAB, CLOZE):
            db.execute("INSERT INTO notetypes VALUES (?, ?, 0, 0, x'')", (mid, name))
            for ord_, f in enumerate(fields):
                db.execute("INSERT INTO fields VALUES (?, ?, ?, x'')", (mid, ord_, f))
        for did, name in DECKS:
            db.execute("INSERT INTO decks VALUES (?, ?, 0, 0, x'', x'')", (did, name.replace("::", "\x1f")))
    else:
        for mid, name, fields in (VOCAB, CLOZE):
            models[str(mid)] = {"id": mid, "name": name, "type": 1 if name == "Cloze" else 0,
                                "flds": [{"name": f, "ord": i} for i, f in reversed(list(enumerate(fields)))]}
        for did, name in DECKS:
            decks[str(did)] = {"id": did, "name": name}
    db.execute("INSERT INTO col VALUES (1, 0, 0, 0, ?, 0, 0, 0, '{}', ?, ?, '{}', '{}')",
               (18 if new_schema else 11, json.dumps(models) if models else "", json.dumps(decks) if decks else ""))
    for nid, mid, did, fields in NOTES:
        db.execute("INSERT INTO notes VALUES (?, ?, ?, 0, 0, '', ?, '', 0, 0, '')",
                   (nid, "g%d" % nid, mid, "\x1f".join(fields)))
        # The cloze note has two cards; the first decides its deck.
        for ord_ in range(2 if mid == CLOZE[0] else 1):
            db.execute("INSERT INTO cards VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '')",
                       (nid * 10 + ord_, nid, did if ord_ == 0 else 2001, ord_))
    db.commit()


def collection(path, new_schema):
    db = sqlite3.connect(path)
    fill(db, new_schema)
    if new_schema:
        # Left in WAL mode, as a collection copied while Anki had it open.
        db.execute("PRAGMA journal_mode=WAL")
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    with open(path, "rb") as f:
        return f.read()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        old = collection(os.path.join(tmp, "old.anki2"), False)
        new = collection(os.path.join(tmp, "new.anki2"), True)
        subprocess.run(["zstd", "-q", "-f", os.path.join(tmp, "new.anki2"), "-o", os.path.join(tmp, "new.zst")],
                       check=True)
        with open(os.path.join(tmp, "new.zst"), "rb") as f:
            compressed = f.read()
    with zipfile.ZipFile(os.path.join(folder, "old.apkg"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("collection.anki2", old)
        z.writestr("media", json.dumps({"0": "neko.mp3", "1": "inu.jpg"}))
        z.writestr("0", b"ID3 not really a sound")
        z.writestr("1", b"not really a picture")
    with zipfile.ZipFile(os.path.join(folder, "new.colpkg"), "w", zipfile.ZIP_STORED) as z:
        # A current package keeps an old collection that only asks for an update.
        z.writestr("collection.anki2", old)
        z.writestr("collection.anki21b", compressed)
        z.writestr("media", b"")
    # A zip bomb: 600 MiB of zeros compress to well under a megabyte.
    with zipfile.ZipFile(os.path.join(folder, "bomb.apkg"), "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("collection.anki2", "w", force_zip64=True) as f:
            block = bytes(1 << 20)
            for _ in range(600):
                f.write(block)
    with open(os.path.join(folder, "notzip.apkg"), "wb") as f:
        f.write(b"just text\n")


if __name__ == "__main__":
    main(sys.argv[1])
