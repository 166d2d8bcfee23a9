#!/usr/bin/env python3
"""Writes browser history databases (History.db) for the tests and the benchmark.

    make_history_db.py KIND OUT [--items N --visits M --seed S]

KIND is one of
    rules    a small history that exercises every rule of the rows (see RULE_ITEMS)
    wal      a history whose newest rows live only in History.db-wal (with -shm beside it),
             as a copy taken while the browser runs leaves it; OUT is a folder
    hot-journal
             rules, with the History.db-journal that a writer which died inside a transaction
             leaves: the file holds pages of the transaction, the journal the committed ones
    visits   sites whose visits are of every kind the Visits view tells apart: a redirect chain,
             a failed load, a POST, a made-up visit, synced visits, a visit of an origin not
             known, NULL and empty titles, visits at equal times (see VISITS)
    timeline visits, and more that a timeline must get right (see TIMELINE_VISITS)
    damaged  a file with the SQLite header whose schema page is garbage
    foreign  a database of another program
    large    N items with M visits in all, the same for the same seed (the benchmark's)
    visits-large
             N items with M visits of every kind, as years of use leave them (the timeline's
             benchmark; see visits_large)
    set      rules, wal, damaged and foreign, each as OUT/KIND/History.db (the Windows tests')

The schema is the browser's, reduced to the columns that matter.
"""
import argparse
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile

SCHEMA = """
CREATE TABLE history_items (id INTEGER PRIMARY KEY AUTOINCREMENT, url TEXT NOT NULL UNIQUE,
  domain_expansion TEXT NULL, visit_count INTEGER NOT NULL, daily_visit_counts BLOB NOT NULL,
  weekly_visit_counts BLOB NULL, autocomplete_triggers BLOB NULL,
  should_recompute_derived_visit_counts INTEGER NOT NULL, visit_count_score INTEGER NOT NULL);
CREATE TABLE history_visits (id INTEGER PRIMARY KEY AUTOINCREMENT, history_item INTEGER NOT
  NULL REFERENCES history_items(id) ON DELETE CASCADE, visit_time REAL NOT NULL, title TEXT
  NULL, load_successful BOOLEAN NOT NULL DEFAULT 1, http_non_get BOOLEAN NOT NULL DEFAULT 0,
  synthesized BOOLEAN NOT NULL DEFAULT 0, redirect_source INTEGER NULL UNIQUE,
  redirect_destination INTEGER NULL UNIQUE, origin INTEGER NOT NULL DEFAULT 0,
  generation INTEGER NOT NULL DEFAULT 0, attributes INTEGER NOT NULL DEFAULT 0,
  score INTEGER NOT NULL DEFAULT 0);
"""

LONG_URL = "http://long.example/?" + "&".join("k%d=v" % i for i in range(400))
LONG_TITLE = "\u00e9" * 700  # 1400 bytes of two-byte characters

# (id, url, visit_count, [(visit id, visit_time, title), ...]). Visit ids are given so that the
# tie rules can be shown.
RULE_ITEMS = [
    (1, "http://redirected.example/?a=1&b=<2>", 3,
     [(1, 600000000.25, "Before the redirect"), (2, 600000100.75, ""), (3, 600000050.0, None)]),
    (2, "http://changing.example/", 2, [(4, 10.5, "Old"), (5, 20.5, "New & <improved>")]),
    (3, "http://never.example/", 0, []),
    (4, "http://late-fraction.example/", 1, [(6, 700000000.9, "Nine tenths")]),
    (5, "http://early-fraction.example/", 1, [(7, 700000000.1, "One tenth")]),
    (6, "http://same-time.example/", 1, [(8, 700000000.1, "Same time, higher id")]),
    (7, "http://tie.example/", 2, [(10, 650000000.0, "Higher visit id"),
                                   (9, 650000000.0, "Lower visit id")]),
    (8, "http://text.example/\u00e9", 12,
     [(11, 640000000.5, "He said \"hi\", then left \u2014 caf\u00e9 \u65e5\u672c \U0001F600")]),
    (9, LONG_URL, 1, [(12, 630000000.0, LONG_TITLE)]),
    (10, "http://untitled.example/", 4, [(13, 620000000.0, None), (14, 610000000.0, "")]),
    (11, "http://before-2001.example/", 1, [(15, -1.5, "Negative")]),
    (12, "http://also-never.example/", 0, []),
]


def create(path, items, journal="delete"):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    db.execute("PRAGMA journal_mode=%s" % journal)
    insert(db, items)
    db.commit()
    return db


def insert(db, items):
    for item_id, url, count, visits in items:
        db.execute("INSERT INTO history_items (id, url, visit_count, daily_visit_counts, "
                   "should_recompute_derived_visit_counts, visit_count_score) "
                   "VALUES (?, ?, ?, x'00', 0, 0)", (item_id, url, count))
        for visit_id, when, title in visits:
            db.execute("INSERT INTO history_visits (id, history_item, visit_time, title) "
                       "VALUES (?, ?, ?, ?)", (visit_id, item_id, when, title))


def rules(out):
    create(out, RULE_ITEMS).close()


WAL_CHECKPOINTED = [(1, "http://in-the-file.example/", 1, [(1, 600000000.0, "In the file")])]
WAL_ONLY = [(2, "http://only-in-the-log.example/", 5, [(2, 600000500.0, "Only in the log")])]


def wal(out):
    """History.db, History.db-wal and History.db-shm as a running browser leaves them."""
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        live = os.path.join(scratch, "History.db")
        db = create(live, WAL_CHECKPOINTED, journal="wal")
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.execute("PRAGMA wal_autocheckpoint=0")
        insert(db, WAL_ONLY)
        db.commit()
        # Copied while the connection is open: closing it would move the log into the file.
        for suffix in ("", "-wal", "-shm"):
            shutil.copyfile(live + suffix, os.path.join(out, "History.db" + suffix))
        db.close()


# Run in a process of its own, which ends inside its transaction: the cache is kept small so
# that the transaction's pages spill into the file before it ends.
DYING_WRITER = """
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA cache_size=10")
db.execute("BEGIN")
db.execute("UPDATE history_visits SET title = 'Uncommitted'")
for i in range(800):
    db.execute("INSERT INTO history_items (url, visit_count, daily_visit_counts, "
               "should_recompute_derived_visit_counts, visit_count_score) "
               "VALUES (?, 1, x'00', 0, 0)", ("http://uncommitted.example/%d/" % i + "x" * 300,))
os._exit(0)
"""


def hot_journal(out):
    rules(out)
    subprocess.run([sys.executable, "-c", DYING_WRITER, out], check=True)
    if not os.path.exists(out + "-journal"):
        raise SystemExit("the writer left no journal")


# (id, url, visit_count) and (visit id, item, time, title, load_successful, http_non_get,
# synthesized, redirect_source, redirect_destination, origin).
VISIT_ITEMS = [(1, "http://start.example/", 1), (2, "http://middle.example/", 1),
               (3, "http://end.example/?a=1&b=<2>", 2), (4, "http://broken.example/", 1),
               (5, "http://form.example/post", 1), (6, "http://typed.example/", 1)]
VISITS = [
    # A redirect chain: start -> middle -> end; only the end has a title.
    (1, 1, 700000000.25, None, 1, 0, 0, None, 2, 0),
    (2, 2, 700000000.5, "", 1, 0, 0, 1, 3, 0),
    (3, 3, 700000001.0, "The end & <more>", 1, 0, 0, 2, None, 0),
    (4, 3, 600000000.0, "An older visit", 1, 0, 0, None, None, 1),
    (5, 4, 650000000.0, "Not found", 0, 0, 0, None, None, 0),
    (6, 5, 650000000.0, "Posted", 1, 1, 0, None, None, 7),
    (7, 6, 640000000.123456, None, 1, 0, 1, None, None, 1),
]


def visits(out, items=VISIT_ITEMS, rows=VISITS):
    db = create(out, [])
    for item in items:
        db.execute("INSERT INTO history_items (id, url, visit_count, daily_visit_counts, "
                   "should_recompute_derived_visit_counts, visit_count_score) "
                   "VALUES (?, ?, ?, x'00', 0, 0)", item)
    db.executemany("INSERT INTO history_visits (id, history_item, visit_time, title, "
                   "load_successful, http_non_get, synthesized, redirect_source, "
                   "redirect_destination, origin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()


# The visits, and what a timeline must get right besides: text that a cell would escape or cut,
# titles in several scripts for the search, visits at the edges of local days in a zone with
# summer time (Europe/Berlin: 15 July 2023, and 26 March 2023, the day its clocks went forward),
# a visit without a time, a visit of a site that is not there, and a redirect to a visit that is
# not there.
TIMELINE_ITEMS = VISIT_ITEMS + [
    (7, "http://caf\u00e9.example/menu?x=1,2", 1),
    (8, "http://search.example/?q=\u043f\u043e\u0438\u0441\u043a", 2),
    (9, LONG_URL, 1),
    (10, "http://edges.example/", 8),
]
TIMELINE_VISITS = VISITS + [
    (8, 7, 690000000.5, "Le caf\u00e9, \"chez nous\"\nR&D &amp; more", 1, 0, 0, None, 99, 0),
    (9, 8, 690000001.0, "\u043f\u043e\u0438\u0441\u043a \u2014 results", 1, 0, 0, None, None, 1),
    (10, 9, 690000002.0, LONG_TITLE, 1, 0, 0, None, None, 0),
    (11, 10, 711064799.999999, "Last moment of 14 July", 1, 0, 0, None, None, 0),
    (12, 10, 711064800.0, "First moment of 15 July", 1, 0, 0, None, None, 0),
    (13, 10, 711151199.999999, "Last moment of 15 July", 1, 0, 0, None, None, 0),
    (14, 10, 711151200.0, "First moment of 16 July", 1, 0, 0, None, None, 0),
    (15, 10, 701477999.5, "Last moment of 25 March", 1, 0, 0, None, None, 0),
    (16, 10, 701478000.0, "First moment of 26 March", 1, 0, 0, None, None, 0),
    (17, 10, 701560799.0, "Last second of 26 March", 1, 0, 0, None, None, 0),
    (18, 10, 701560800.0, "First moment of 27 March", 1, 0, 0, None, None, 0),
    (19, 8, "not a time", "Without a time", 1, 0, 0, None, None, 0),
    (20, 42, 690000003.0, "Of a site that is not there", 1, 0, 0, None, None, 0),
]


def timeline(out):
    visits(out, TIMELINE_ITEMS, TIMELINE_VISITS)


def damaged(out):
    rules(out)
    with open(out, "r+b") as f:
        f.seek(100)  # past the header, into the schema's page
        f.write(bytes(range(256)) * 8)


def foreign(out):
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    db.executescript("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                     "INSERT INTO notes (body) VALUES ('not a history');")
    db.close()


def large(out, items, visits, seed):
    rng = random.Random(seed)
    words = ["news", "mail", "maps", "docs", "shop", "blog", "wiki", "video", "photo", "music"]
    bits = ["Home", "Welcome", "R&D", "Caf\u00e9", "a < b", "\u65e5\u672c\u8a9e", "Q&A",
            "Emoji \U0001F600", "\"Quoted\"", "Sign in"]
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    db.executescript(SCHEMA)
    db.executemany(
        "INSERT INTO history_items (id, url, visit_count, daily_visit_counts, "
        "should_recompute_derived_visit_counts, visit_count_score) VALUES (?, ?, ?, x'00', 0, 0)",
        ((i, "https://www.%s%d.example/%s" % (rng.choice(words), i, rng.choice(words)),
          rng.randint(1, 500)) for i in range(1, items + 1)))

    def visit_rows():
        for v in range(1, visits + 1):
            item = v if v <= items else rng.randint(1, items)
            title = None if rng.random() < 0.05 else ("" if rng.random() < 0.1 else
                                                      " ".join(rng.sample(bits, 2)))
            yield (v, item, 600000000 + rng.random() * 120000000, title)

    db.executemany("INSERT INTO history_visits (id, history_item, visit_time, title) "
                   "VALUES (?, ?, ?, ?)", visit_rows())
    db.commit()
    db.close()


def visits_large(out, items, visits, seed):
    """N items and M visits as a browser's file holds them after years of use: visits in the
    order they were made (ids and times rising together), but for a tenth synced from other
    devices, which arrive later with earlier times; redirects in pairs, failed loads, POSTs,
    made-up visits; NULL and empty titles. The same for the same seed."""
    rng = random.Random(seed)
    words = ["news", "mail", "maps", "docs", "shop", "blog", "wiki", "video", "photo", "music"]
    bits = ["Home", "Welcome", "R&D", "Caf\u00e9", "a < b", "\u65e5\u672c\u8a9e", "Q&A",
            "Emoji \U0001F600", "\"Quoted\"", "Sign in", "\u041f\u043e\u0438\u0441\u043a"]
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    db.executescript(SCHEMA)
    db.executemany(
        "INSERT INTO history_items (id, url, visit_count, daily_visit_counts, "
        "should_recompute_derived_visit_counts, visit_count_score) VALUES (?, ?, ?, x'00', 0, 0)",
        ((i, "https://www.%s%d.example/%s?id=%d" % (rng.choice(words), i, rng.choice(words),
                                                    rng.randint(1, 99999)),
          rng.randint(1, 500)) for i in range(1, items + 1)))
    gap = 120000000.0 / visits

    def visit_rows():
        when = 600000000.0
        redirected_from = None
        for v in range(1, visits + 1):
            when += rng.expovariate(1 / gap)
            item = v if v <= items else rng.randint(1, items)
            title = None if rng.random() < 0.05 else ("" if rng.random() < 0.1 else
                                                      " ".join(rng.sample(bits, 2)))
            source, redirected_from = redirected_from, None
            destination = None
            if source is None and v < visits and rng.random() < 0.05:
                destination = v + 1
                redirected_from = v
            origin, at = 0, when
            if source is None and destination is None and rng.random() < 0.1:
                origin, at = 1, when - rng.random() * 30 * 86400
            yield (v, item, at, title, 0 if rng.random() < 0.02 else 1,
                   1 if rng.random() < 0.01 else 0, 1 if rng.random() < 0.01 else 0,
                   source, destination, origin)

    db.executemany("INSERT INTO history_visits (id, history_item, visit_time, title, "
                   "load_successful, http_non_get, synthesized, redirect_source, "
                   "redirect_destination, origin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   visit_rows())
    db.commit()
    db.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["rules", "wal", "hot-journal", "visits", "timeline",
                                         "damaged", "foreign", "large", "visits-large", "set"])
    parser.add_argument("out")
    parser.add_argument("--items", type=int, default=200000)
    parser.add_argument("--visits", type=int, default=400000)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    if args.kind == "large":
        large(args.out, args.items, args.visits, args.seed)
    elif args.kind == "visits-large":
        visits_large(args.out, args.items, args.visits, args.seed)
    elif args.kind == "set":
        wal(os.path.join(args.out, "wal"))
        for kind in (rules, visits, damaged, foreign):
            os.makedirs(os.path.join(args.out, kind.__name__), exist_ok=True)
            kind(os.path.join(args.out, kind.__name__, "History.db"))
    else:
        globals()[args.kind.replace("-", "_")](args.out)


if __name__ == "__main__":
    main()
