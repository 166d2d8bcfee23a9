#!/usr/bin/env python3
"""Writes browser history databases from which history was cleared, for the recovery's tests.

    make_safari_db.py SCENARIO OUT

OUT is a folder; it gets History.db (with History.db-wal or History.db-journal when the
scenario leaves one) and expected.txt, which lists every row the scenario deleted or changed
and every row still live:

    deleted TABLE ID SURVIVES VALUE...   a deleted row; SURVIVES is 1 when its record's bytes
                                         are still somewhere in the files
    updated TABLE ID SURVIVES VALUE...   the values a row had before an update
    live TABLE ID VALUE...               a row SQLite shows

Each VALUE is n (NULL), i:DECIMAL, r:HEX (the double's 8 bytes, big-endian), t:HEX (UTF-8) or
b:HEX. SCENARIO is one of

    wal_uncheckpointed  a range of history cleared in a log never checkpointed: the rows are
                        live in the database file's own pages, gone from the log's
    wal_reused          a clear, a checkpoint, and a new transaction that reused the log: the
                        clear's frames lie past the new ones, from the log's earlier use
    secure_delete       a clear with secure_delete on, in rollback-journal mode: the deleted
                        cells are zeroed (nothing may be reported that is not there)
    plain_delete        the same clear with secure_delete off
    clear_all           everything cleared and checkpointed: whole pages on the free list
    long_titles         visits whose titles run onto overflow pages, some deleted
    update              titles changed in the log: the older versions are superseded rows
    journal             a clear in a persistent rollback journal, whose page records keep
                        the pages as they were
    tombstones          clears of one site each, its URL stored as text or (as the browser
                        stores it when it encrypts) as a blob, and a tombstone removed after
                        (as a sync does), in rollback-journal mode with secure_delete off
    utf16               a small table in a UTF-16le database, a row deleted

The tables are the browser's: history_items, history_visits, history_tombstones, metadata.
"""
import os
import random
import shutil
import sqlite3
import struct
import sys
import tempfile

SCHEMA = """
CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE,
  domain_expansion TEXT NULL, visit_count INTEGER NOT NULL, daily_visit_counts BLOB NOT NULL,
  weekly_visit_counts BLOB NULL, autocomplete_triggers BLOB NULL,
  should_recompute_derived_visit_counts INTEGER NOT NULL, visit_count_score INTEGER NOT NULL,
  status_code INTEGER NOT NULL DEFAULT 0);
CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT, history_item INTEGER NOT
  NULL REFERENCES history_items(id) ON DELETE CASCADE, visit_time REAL NOT NULL, title TEXT
  NULL, load_successful BOOLEAN NOT NULL DEFAULT 1, http_non_get BOOLEAN NOT NULL DEFAULT 0,
  synthesized BOOLEAN NOT NULL DEFAULT 0, redirect_source INTEGER NULL UNIQUE REFERENCES
  history_visits(id) ON DELETE CASCADE, redirect_destination INTEGER NULL UNIQUE REFERENCES
  history_visits(id) ON DELETE CASCADE, origin INTEGER NOT NULL DEFAULT 0, generation INTEGER
  NOT NULL DEFAULT 0, attributes INTEGER NOT NULL DEFAULT 0, score INTEGER NOT NULL DEFAULT 0);
CREATE TABLE history_tombstones (id INTEGER PRIMARY KEY AUTOINCREMENT, start_time REAL NOT
  NULL, end_time REAL NOT NULL, url TEXT, generation INTEGER NOT NULL DEFAULT 0);
CREATE TABLE metadata (key TEXT NOT NULL UNIQUE, value);
CREATE INDEX history_items__domain_expansion ON history_items (domain_expansion);
CREATE INDEX history_visits__last_visit ON history_visits (history_item, visit_time DESC,
  synthesized ASC);
CREATE INDEX history_visits__origin ON history_visits (origin, generation);
CREATE INDEX history_tombstones__generation ON history_tombstones (generation);
"""

BASE_TIME = 700000000.0  # seconds since 2001 (the browser's clock)
WORDS = ["news", "mail", "maps", "docs", "shop", "blog", "wiki", "video", "photo", "music",
         "caf\u00e9", "\u65e5\u672c"]
TABLES = ("history_items", "history_visits", "history_tombstones", "metadata")


def connect(path, journal):
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA foreign_keys=ON")
    db.execute("PRAGMA journal_mode=%s" % journal)
    return db


def fill(db, items, visits_per_item, seed=7, title_size=None):
    rng = random.Random(seed)
    db.execute("BEGIN")
    visit = 0
    for item in range(1, items + 1):
        word = rng.choice(WORDS)
        db.execute("INSERT INTO history_items (id, url, domain_expansion, visit_count, "
                   "daily_visit_counts, should_recompute_derived_visit_counts, "
                   "visit_count_score) VALUES (?, ?, ?, ?, ?, 0, ?)",
                   (item, "https://www.%s%d.example/%s?q=%d" % (word, item, word, item),
                    word, visits_per_item, bytes([visits_per_item, 0, 0, 1]),
                    rng.randint(0, 1000)))
        for _ in range(visits_per_item):
            visit += 1
            if title_size:
                title = ("%s %d " % (word, visit)) * (title_size // 8)
            else:
                title = "%s page %d \u2014 %s" % (word.title(), visit, rng.choice(WORDS))
            db.execute("INSERT INTO history_visits (id, history_item, visit_time, title, origin, "
                       "generation, score) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       (visit, item, BASE_TIME + visit * 60.5, title, rng.randint(0, 1),
                        rng.randint(0, 3), rng.randint(0, 100)))
    db.execute("INSERT INTO metadata (key, value) VALUES ('version', 20)")
    db.execute("INSERT INTO metadata (key, value) VALUES ('sync_generation', 1)")
    db.execute("COMMIT")


def clear_range(db, start, end, item=None, site=None):
    """What the browser does for "clear history" over [start, end) (of one item's site when
    given): the visits go, then the items left without visits, and a tombstone records the
    range, with `site` as its url."""
    db.execute("BEGIN")
    if item is None:
        db.execute("DELETE FROM history_visits WHERE visit_time >= ? AND visit_time < ?",
                   (start, end))
    else:
        db.execute("DELETE FROM history_visits WHERE visit_time >= ? AND visit_time < ? AND "
                   "history_item = ?", (start, end, item))
    db.execute("DELETE FROM history_items WHERE id NOT IN "
               "(SELECT history_item FROM history_visits)")
    db.execute("INSERT INTO history_tombstones (start_time, end_time, url, generation) "
               "VALUES (?, ?, ?, 2)", (start, end, site))
    db.execute("UPDATE metadata SET value = value + 1 WHERE key = 'sync_generation'")
    db.execute("COMMIT")


def snapshot(db):
    rows = {}
    for table in TABLES:
        key = "rowid" if table == "metadata" else "id"
        rows[table] = {r[0]: tuple(r[1:]) for r in
                       db.execute("SELECT %s, * FROM %s" % (key, table))}
    return rows


def encode(value):
    if value is None:
        return "n"
    if isinstance(value, int):
        return "i:%d" % value
    if isinstance(value, float):
        return "r:" + struct.pack(">d", value).hex()
    if isinstance(value, str):
        return "t:" + value.encode("utf-8").hex()
    return "b:" + bytes(value).hex()


def serial(value, encoding):
    """(serial type, bytes) as SQLite stores the value."""
    if value is None:
        return 0, b""
    if isinstance(value, int):
        if value in (0, 1):
            return 8 + value, b""
        for serial_type, size in ((1, 1), (2, 2), (3, 3), (4, 4), (5, 6), (6, 8)):
            if -(1 << (8 * size - 1)) <= value < (1 << (8 * size - 1)):
                return serial_type, value.to_bytes(size, "big", signed=True)
    if isinstance(value, float):
        # A whole number in a column of REAL affinity is stored as an integer.
        if value == int(value) and abs(value) < 2 ** 51:
            return serial(int(value), encoding)
        return 7, struct.pack(">d", value)
    if isinstance(value, str):
        data = value.encode(encoding)
        return 13 + 2 * len(data), data
    return 12 + 2 * len(value), bytes(value)


def survives(values, files, usable, encoding="utf-8"):
    """The record body's pieces (the part on the page and each overflow page's part) are all
    somewhere in the files. The INTEGER PRIMARY KEY column is stored as NULL."""
    stored = [serial(v, encoding) for v in values]
    header = 1 + sum(len(bytes([t])) if t < 128 else 2 for t, _ in stored)
    body = b"".join(b for _, b in stored)
    payload = header + len(body)
    max_local, min_local = usable - 35, (usable - 12) * 32 // 255 - 23
    local = payload
    if payload > max_local:
        local = min_local + (payload - min_local) % (usable - 4)
        local = local if local <= max_local else min_local
    first = body[:max(0, local - header)]
    rest = body[len(first):]
    pieces = [p for p in [first] + [rest[i:i + usable - 4]
                                    for i in range(0, len(rest), usable - 4)] if p]
    return all(any(p in f for f in files) for p in pieces)


def write_expected(out, before, after, updated=(), usable=4096, encoding="utf-8"):
    files = []
    for name in os.listdir(out):
        if name.startswith("History.db"):
            with open(os.path.join(out, name), "rb") as f:
                files.append(f.read())
    with open(os.path.join(out, "expected.txt"), "w") as f:
        for table in TABLES:
            aliased = table != "metadata"
            for rowid, values in sorted(before[table].items()):
                stored = (None,) + values[1:] if aliased else values
                kind = None
                if rowid not in after[table]:
                    kind = "deleted"
                elif (table, rowid) in updated and after[table][rowid] != values:
                    kind = "updated"
                if kind:
                    f.write("%s %s %d %d %s\n" % (kind, table, rowid,
                                                  survives(stored, files, usable, encoding),
                                                  " ".join(encode(v) for v in values)))
            for rowid, values in sorted(after[table].items()):
                f.write("live %s %d %s\n" % (table, rowid, " ".join(encode(v) for v in values)))


def copy_open(live, out):
    """Copies the database and its companions while the connection is open, as a copy taken
    while the browser runs finds them (closing would checkpoint the log into the file)."""
    for suffix in ("", "-wal", "-journal"):
        if os.path.exists(live + suffix):
            shutil.copyfile(live + suffix, os.path.join(out, "History.db" + suffix))


def scenario(name, out):
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        os.remove(os.path.join(out, old))
    with tempfile.TemporaryDirectory() as scratch:
        live = os.path.join(scratch, "History.db")
        journal = "wal" if name in ("wal_uncheckpointed", "wal_reused", "clear_all",
                                    "long_titles", "update") else \
            "persist" if name == "journal" else "delete"
        db = connect(live, journal)
        db.executescript(SCHEMA)
        # Debian builds SQLite with secure_delete on by default; the browser's SQLite leaves
        # deleted bytes where they were unless asked.
        db.execute("PRAGMA secure_delete=%s" % ("ON" if name == "secure_delete" else "OFF"))
        fill(db, 40 if name != "long_titles" else 12, 3 if name != "long_titles" else 2,
             title_size=6000 if name == "long_titles" else None)
        updated = set()
        if journal == "wal":
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            db.execute("PRAGMA wal_autocheckpoint=0")
        before = snapshot(db)
        if name == "clear_all":
            db.execute("BEGIN")
            db.execute("DELETE FROM history_visits")
            db.execute("DELETE FROM history_items")
            db.execute("INSERT INTO history_tombstones (start_time, end_time, generation) "
                       "VALUES (-63114076800.0, ?, 3)", (BASE_TIME + 10 ** 6,))
            db.execute("COMMIT")
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        elif name == "long_titles":
            clear_range(db, BASE_TIME + 60 * 5, BASE_TIME + 60 * 15)
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        elif name == "update":
            db.execute("BEGIN")
            for visit in (3, 17, 42):
                db.execute("UPDATE history_visits SET title = ? WHERE id = ?",
                           ("Renamed %d" % visit, visit))
                updated.add(("history_visits", visit))
            db.execute("UPDATE history_items SET visit_count = visit_count + 5 WHERE id = 9")
            updated.add(("history_items", 9))
            db.execute("COMMIT")
        elif name == "tombstones":
            url = db.execute("SELECT url FROM history_items WHERE id = 4").fetchone()[0]
            clear_range(db, BASE_TIME, BASE_TIME + 10 ** 6, item=4, site=url)
            clear_range(db, BASE_TIME, BASE_TIME + 10 ** 6, item=7, site=b"\x8a\x01\xfe\x00")
            clear_range(db, BASE_TIME + 60 * 20, BASE_TIME + 60 * 30)
            db.execute("DELETE FROM history_tombstones WHERE id = 3")
        elif name == "wal_reused":
            clear_range(db, BASE_TIME + 60 * 20, BASE_TIME + 60 * 50)
            db.execute("PRAGMA wal_checkpoint(PASSIVE)")
            # The next transaction starts the log over from its first frame, with new salts.
            db.execute("INSERT INTO metadata (key, value) VALUES ('after_checkpoint', 1)")
        else:
            clear_range(db, BASE_TIME + 60 * 20, BASE_TIME + 60 * 50)
        after = snapshot(db)
        copy_open(live, out)
        db.close()
    write_expected(out, before, after, updated)


def utf16(out):
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        os.remove(os.path.join(out, old))
    path = os.path.join(out, "History.db")
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA encoding='UTF-16le'")
    db.execute("PRAGMA secure_delete=OFF")
    db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL, n REAL)")
    for i, body in enumerate(["caf\u00e9 \u65e5\u672c", "emoji \U0001F600 here", "plain",
                              "\u00e9\u00e8\u00ea" * 20], start=1):
        db.execute("INSERT INTO notes VALUES (?, ?, ?)", (i, body, i * 1.25))
    before = {r[0]: r[1:] for r in db.execute("SELECT id, * FROM notes")}
    db.execute("DELETE FROM notes WHERE id IN (2, 4)")
    after = {r[0]: r[1:] for r in db.execute("SELECT id, * FROM notes")}
    db.close()
    with open(path, "rb") as f:
        data = f.read()
    with open(os.path.join(out, "expected.txt"), "w") as f:
        for rowid, values in sorted(before.items()):
            if rowid not in after:
                f.write("deleted notes %d %d %s\n" % (
                    rowid, survives((None,) + values[1:], [data], 4096, "utf-16-le"),
                    " ".join(encode(v) for v in values)))
        for rowid, values in sorted(after.items()):
            f.write("live notes %d %s\n" % (rowid, " ".join(encode(v) for v in values)))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    name, out = sys.argv[1:]
    if name == "utf16":
        utf16(out)
    else:
        scenario(name, out)


if __name__ == "__main__":
    main()
