#!/usr/bin/env python3
"""Scores wayglean-carve on the SQLite forensic corpus, beside SQLite's own .recover.

    bench/score_recovery.py [--corpus DIR] [--carve PROGRAM] [--no-peer] [--details]

DIR is the corpus folder (default ../shared/data/sqlite-forensic-corpus from the repository's
root), PROGRAM the carver (default build/bin/wayglean-carve). Every database of version 1.0
(categories 01..0E) and every crafted file of version 2.0 (11..19) is carved; each answer key
(NN-MM.xml) says which rows were deleted (a row marked deleted="1", or every row of a table
marked deleted). Counted per category and overall:

- deleted rows (where a key of version 1.0 calls a row live that SQLite no longer shows, the
  row is counted as deleted: 09-01's key lists every row it inserted as live); those whose
  bytes are still in the file: the row's record body as SQLite stores it, cut where SQLite
  cuts a record that runs onto overflow pages, every piece found in the file (databases made
  with secure_delete on zero deleted cells; pages given back by auto-vacuum are gone);
- deleted rows recovered whole (a record whose every value equals the row's), recall over all
  deleted rows and over those whose bytes survive;
- records reported, records that match no deleted row (false positives) and, among them and
  counted apart as the worst error, records that equal a live row; precision (records that
  match a deleted row, whole or with values marked unknown, over records reported). A record
  is matched with a row by its values; one that names another table than the row's is also
  counted apart (a dropped table's rows left in a page that a table of the same columns took
  over can be told only while the dropped table's schema record survives). Records of the
  schema table are counted apart: the keys describe only the tables' rows.

The peer is SQLite's own `.recover`, run by the SQLite 3.41 shell inside Debian's `fossil`
package (`fossil sql --no-repository`; Debian's sqlite3 3.40 cannot run it): its output is
replayed into a scratch database, and every row of the key's tables there that is not a live
row of the key, and every row of its lost_and_found, counts as a record it reported. Without
fossil the peer is skipped, with a note of how to install it (apt-get install fossil).

The crafted files of version 2.0 must each be read to the end: a crash, a hang (60 s) or a live
row reported as deleted makes the script exit 1.
"""
import argparse
import html
import json
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TIMEOUT = 60


# ---------------------------------------------------------------------------------------------
# The answer keys. Two of them are not well-formed XML (a table named with a line feed, an
# element left open), so they are read by their tags rather than by an XML parser.

def read_key(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    tables = []
    for element in re.findall(r"<element>(.*?)</element>", text, re.S):
        meta = re.search(r"<meta>(.*?)</meta>", element, re.S)
        meta = meta.group(1) if meta else ""
        kind = re.search(r"<type>(.*?)</type>", meta, re.S)
        if not kind or kind.group(1).strip().lower() != "table":
            continue
        name = re.search(r"<name>(.*?)</name>", meta, re.S)
        dropped = re.search(r"<deleted>\s*True\s*</deleted>", meta) is not None
        types = [t.strip().upper() for t in
                 re.findall(r"<columnTypeName>(.*?)</columnTypeName>", element, re.S)]
        rows = []
        for flag, body in re.findall(r"<row( deleted=\"1\")?>(.*?)</row>", element, re.S):
            values = []
            for column in re.findall(r"<column>(.*?)</column>", body, re.S):
                content = re.search(r"<content>(.*?)</content>", column, re.S)
                values.append(html.unescape(content.group(1)) if content else None)
            rows.append({"values": values, "deleted": dropped or bool(flag)})
        tables.append({"name": html.unescape(name.group(1)) if name else "",
                       "types": types, "rows": rows})
    return tables


def sql_settings(path):
    """The text encoding and whether secure_delete was on when the first row was deleted."""
    encoding, secure, at_delete = "UTF-8", False, None
    if not os.path.exists(path):
        return encoding, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"\s*PRAGMA\s+encoding\s*=\s*['\"]?([\w-]+)", line, re.I)
            if m:
                encoding = m.group(1).upper()
            m = re.match(r"\s*PRAGMA\s+secure_delete\s*=\s*(\w+)", line, re.I)
            if m:
                secure = m.group(1).lower() in ("1", "on", "true")
            if at_delete is None and re.match(r"\s*(DELETE|DROP|UPDATE|INSERT\s+OR\s+REPLACE)\b",
                                              line, re.I):
                at_delete = secure
    return encoding, at_delete


def norm(v):
    if v is None:
        return None
    if isinstance(v, (bytes, bytearray)):
        return v.hex()
    if isinstance(v, str):
        for convert in (int, float):
            try:
                return repr(convert(v))
            except ValueError:
                pass
        return v
    if isinstance(v, float) and v == int(v):
        return repr(int(v)) if abs(v) < 2 ** 53 else repr(v)
    return repr(v)


def correct_key(db, tables):
    """A key that calls a row live when SQLite no longer shows it (09-01's lists every row it
    inserted as live, though a quarter were deleted) has that row counted as deleted. Only
    tables where SQLite holds fewer rows than the key says are live are looked at. Gives the
    number of rows corrected."""
    try:
        con = sqlite3.connect("file:%s?mode=ro&immutable=1" % db, uri=True)
    except sqlite3.Error:
        return 0
    corrected = 0
    for t in tables:
        live = [r for r in t["rows"] if not r["deleted"]]
        try:
            rows = con.execute('SELECT * FROM "%s"' % t["name"].replace('"', '""')).fetchall()
        except sqlite3.Error:
            continue
        if len(rows) >= len(live):
            continue
        present = {tuple(norm(v) for v in row) for row in rows}
        for r in live:
            if tuple(norm(v) for v in r["values"]) not in present:
                r["deleted"] = True
                corrected += 1
    con.close()
    return corrected


# ---------------------------------------------------------------------------------------------
# Which deleted rows still have their bytes in the file: the record body (each value as SQLite
# stores it, one after another) is searched for in the database's bytes.

def stored_value(content, column_type, encoding):
    """(serial type, bytes) of a key's value as SQLite stores it in a column of that type."""
    if content is None:
        return 0, b""

    def integer(v):
        if v in (0, 1):
            return 8 + v, b""
        for serial, size in ((1, 1), (2, 2), (3, 3), (4, 4), (5, 6), (6, 8)):
            if -(1 << (8 * size - 1)) <= v < (1 << (8 * size - 1)):
                return serial, v.to_bytes(size, "big", signed=True)
        return 6, v.to_bytes(8, "big", signed=True)
    if column_type in ("INTEGER", "REAL", "NUMERIC"):
        try:
            return integer(int(content))
        except ValueError:
            pass
        try:
            d = float(content)
            if d == int(d) and abs(d) < 2 ** 51:
                return integer(int(d))
            return 7, struct.pack(">d", d)
        except (ValueError, OverflowError):
            pass
    codec = {"UTF-16LE": "utf-16-le", "UTF-16BE": "utf-16-be", "UTF-16": "utf-16-le"}
    data = content.encode(codec.get(encoding, "utf-8"))
    return 13 + 2 * len(data), data


def varint(v):
    out = [v & 0x7f]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7f))
        v >>= 7
    return bytes(reversed(out))


def bytes_survive(row, table, encoding, data, usable):
    """Every piece of the row's record body is in the file: the part on its page and, for a
    record that overflows, each overflow page's part, split where SQLite splits it."""
    stored = [stored_value(v, t, encoding)
              for v, t in zip(row["values"], table["types"] + [""] * len(row["values"]))]
    types = b"".join(varint(t) for t, _ in stored)
    header = len(types) + 1
    if header + 1 > 127:
        header += 1
    body = b"".join(b for _, b in stored)
    payload = header + len(body)
    max_local = usable - 35
    min_local = (usable - 12) * 32 // 255 - 23
    local = payload
    if payload > max_local:
        local = min_local + (payload - min_local) % (usable - 4)
        if local > max_local:
            local = min_local
    pieces = [body[:max(0, local - header)]]
    rest = body[len(pieces[0]):]
    pieces += [rest[i:i + usable - 4] for i in range(0, len(rest), usable - 4)]
    pieces = [p for p in pieces if p]
    if sum(len(p) for p in pieces) < 6:
        return True  # too short to tell; counted as there
    return all(p in data for p in pieces)


# ---------------------------------------------------------------------------------------------
# Comparing what a tool reported with the key.

UNKNOWN = object()


def same(key, got):
    """True, False, or UNKNOWN when the tool marked the value unreadable."""
    if isinstance(got, dict):
        if got.get("unknown"):
            return UNKNOWN
        blob = bytes.fromhex(got.get("blob", ""))
        return key is not None and (key.lower() == blob.hex() or
                                    key == blob.decode("utf-8", "replace"))
    if isinstance(got, (bytes, bytearray)):
        return key is not None and (key.lower() == got.hex() or
                                    key == got.decode("utf-8", "replace"))
    if got is None:
        return key is None or key == "" or key.upper() == "NULL"
    if key is None:
        return False
    if isinstance(got, bool):
        got = int(got)
    if isinstance(got, int):
        try:
            return int(key) == got
        except ValueError:
            try:
                return float(key) == got
            except ValueError:
                return key == str(got)
    if isinstance(got, float):
        try:
            k = float(key)
        except ValueError:
            return False
        return k == got or abs(k - got) <= 1e-9 * max(abs(k), abs(got))
    return key == got


def match(values, row):
    """'whole', 'partial' (every readable value equal) or None."""
    if len(values) != len(row["values"]):
        return None
    unknown = False
    for got, key in zip(values, row["values"]):
        s = same(key, got)
        if s is UNKNOWN:
            unknown = True
        elif not s:
            return None
    return "partial" if unknown else "whole"


def score(records, tables):
    """records: (table name or None, values). Gives the counts of one database. A record is
    matched with a row by its values; one that names another table than the row's is counted
    apart (told wrong), as the table of a dropped table's rows can be told only while its
    schema record survives."""
    deleted = [(t, r) for t in tables for r in t["rows"] if r["deleted"]]
    live = [(t, r) for t in tables for r in t["rows"] if not r["deleted"]]
    found_whole = set()
    counts = {"reported": 0, "false": 0, "live": 0, "matched": 0, "wrong_table": 0}

    def named(t, name):
        return name is None or t["name"] == name or t["name"].lower() == name.lower()
    for name, values in records:
        counts["reported"] += 1
        hit, right_table = None, False
        for t, r in deleted:
            m = match(values, r)
            if m:
                hit = "whole" if m == "whole" or hit == "whole" else m
                right_table |= named(t, name)
                if m == "whole":
                    found_whole.add(id(r))
        if hit:
            counts["matched"] += 1
            counts["wrong_table"] += not right_table
        elif any(match(values, r) for t, r in live if named(t, name)):
            counts["live"] += 1
            counts["false"] += 1
        else:
            counts["false"] += 1
    counts["deleted"] = len(deleted)
    counts["whole"] = len(found_whole)
    counts["whole_ids"] = found_whole
    return counts


# ---------------------------------------------------------------------------------------------
# The two tools.

def run_carver(carver, db):
    start = time.monotonic()
    try:
        p = subprocess.run([carver, db], capture_output=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, "hang", TIMEOUT
    elapsed = time.monotonic() - start
    if p.returncode < 0 or p.returncode > 2:
        return None, "crash (exit %d)" % p.returncode, elapsed
    records, schema = [], 0
    for line in p.stdout.decode("utf-8", "replace").splitlines():
        r = json.loads(line)
        if r["table"] == "sqlite_schema":
            schema += 1
            continue
        records.append((r["table"], r["values"]))
    return (records, schema), ("ok" if p.returncode == 0 else "refused"), elapsed


def run_peer(fossil, db, tables):
    """The rows .recover gives that are not live rows of the key: its lost_and_found, and rows
    of its tables that the key does not hold live."""
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home)
        try:
            p = subprocess.run([fossil, "sql", "--no-repository"],
                               input=(".open --readonly '%s'\n.recover\n" % db).encode(),
                               capture_output=True, timeout=TIMEOUT, env=env, cwd=home)
        except subprocess.TimeoutExpired:
            return None
    script = p.stdout.decode("utf-8", "replace")
    out = sqlite3.connect(":memory:")
    try:
        out.executescript(script)
    except sqlite3.DatabaseError:
        # Replay statement by statement, keeping what can be kept.
        for statement in script.split(";\n"):
            try:
                out.execute(statement)
            except sqlite3.DatabaseError:
                pass
    live = {t["name"].lower(): [] for t in tables}
    for t in tables:
        for r in t["rows"]:
            if not r["deleted"]:
                live[t["name"].lower()].append(r)
    records = []
    names = [n for (n,) in out.execute("SELECT name FROM sqlite_schema WHERE type = 'table'")]
    for name in names:
        try:
            rows = out.execute('SELECT * FROM "%s"' % name.replace('"', '""')).fetchall()
        except sqlite3.DatabaseError:
            continue
        if name.startswith("lost_and_found"):
            for row in rows:
                nfield = row[2] if isinstance(row[2], int) else len(row) - 4
                records.append((None, list(row[4:4 + nfield])))
            continue
        # Only the key's tables: the shadow tables of virtual tables and the like hold rows
        # that no key lists.
        if name.lower() not in live:
            continue
        for row in rows:
            values = list(row)
            if any(match(values, r) == "whole" for r in live[name.lower()]):
                continue
            records.append((name, values))
    return records


# ---------------------------------------------------------------------------------------------

def corpus_files(corpus):
    v1 = os.path.join(corpus, "sqlite_forensic_corpus_v1.0")
    v2 = os.path.join(corpus, "sqlite_forensic_corpus_v2.0")
    files = []
    for folder in (v1, v2):
        if not os.path.isdir(folder):
            continue
        for category in sorted(os.listdir(folder)):
            path = os.path.join(folder, category)
            if not os.path.isdir(path):
                continue
            for name in sorted(os.listdir(path)):
                if name.endswith(".db") or name.endswith("_antifor.db"):
                    base = name[:-len("_antifor.db")] if name.endswith("_antifor.db") else name[:-3]
                    files.append((category, os.path.join(path, name),
                                  os.path.join(path, base + ".xml"),
                                  os.path.join(path, base + ".sql")))
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "data",
                                                         "sqlite-forensic-corpus"))
    parser.add_argument("--carve", default=os.path.join(ROOT, "build", "bin", "wayglean-carve"))
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--details", action="store_true", help="a line for each database")
    args = parser.parse_args()

    if not os.path.isfile(args.carve):
        sys.exit("score: no carver at %s (build it, or give --carve)" % args.carve)
    files = corpus_files(args.corpus)
    if not files:
        sys.exit("score: no corpus in %s" % args.corpus)
    fossil = None if args.no_peer else shutil.which("fossil")
    if not args.no_peer and not fossil:
        print("score: the peer needs the SQLite shell inside fossil: apt-get install fossil "
              "(or give --no-peer); scoring wayglean-carve alone\n")

    fields = ("deleted", "recoverable", "whole", "whole_recoverable", "reported", "false", "live",
              "matched", "wrong_table", "schema")
    totals = {}
    problems = []
    notes = []
    slowest = (0, "")
    for category, db, key, sql in files:
        tables = read_key(key) if os.path.exists(key) else []
        corrected = correct_key(db, tables) if category < "10" else 0
        if corrected:
            notes.append("%s: %d rows the key calls live are not in the database; counted as "
                         "deleted" % (os.path.relpath(db, args.corpus), corrected))
        encoding, secure = sql_settings(sql)
        with open(db, "rb") as f:
            data = f.read()
        page_size = struct.unpack(">H", data[16:18])[0] if len(data) >= 100 else 4096
        page_size = 65536 if page_size == 1 else page_size
        usable = page_size - (data[20] if len(data) >= 100 else 0)
        recoverable = {id(r) for t in tables for r in t["rows"]
                       if r["deleted"] and bytes_survive(r, t, encoding, data, usable)}
        got, status, elapsed = run_carver(args.carve, db)
        slowest = max(slowest, (elapsed, db))
        if got is None:
            problems.append("%s: %s" % (db, status))
            continue
        records, schema = got
        ours = score(records, tables)
        ours["schema"] = schema
        ours["recoverable"] = len(recoverable)
        ours["whole_recoverable"] = len(ours["whole_ids"] & recoverable)
        if category >= "10" and ours["live"]:
            problems.append("%s: %d live rows reported as deleted" % (db, ours["live"]))
        rows = {"ours": ours}
        if fossil:
            peer_records = run_peer(fossil, db, tables)
            if peer_records is not None:
                peer = score(peer_records, tables)
                peer["schema"] = 0
                peer["recoverable"] = len(recoverable)
                peer["whole_recoverable"] = len(peer["whole_ids"] & recoverable)
                rows["peer"] = peer
        for tool, counts in rows.items():
            groups = [category, "all v1" if category < "10" else "all v2"]
            if "0A" <= category <= "0E":
                groups.append("0A-0E")
            for group in groups:
                bucket = totals.setdefault((tool, group), {f: 0 for f in fields})
                bucket.setdefault("files", 0)
                bucket["files"] += 1
                for f in fields:
                    bucket[f] += counts.get(f, 0)
        if args.details:
            o = rows["ours"]
            print("%-60s %-8s deleted %3d recoverable %3d whole %3d reported %3d false %2d "
                  "live %d secure_delete %s" % (os.path.relpath(db, args.corpus), status,
                                                o["deleted"], o["recoverable"], o["whole"],
                                                o["reported"], o["false"], o["live"], secure))

    def ratio(a, b):
        return "%.3f" % (a / b) if b else "-"

    tools = [("ours", "wayglean-carve")] + ([("peer", ".recover")] if fossil else [])
    groups = sorted({g for _, g in totals},
                    key=lambda g: (g.startswith("all") or "-" in g, g != "0A-0E", g))
    print("| category | files | deleted | bytes survive | tool | recovered whole | recall | "
          "recall (bytes survive) | reported | false | live as deleted | table told wrong | "
          "precision |")
    print("|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for g in groups:
        for tool, label in tools:
            b = totals.get((tool, g))
            if not b:
                continue
            print("| %s | %d | %d | %d | %s | %d | %s | %s | %d | %d | %d | %d | %s |" % (
                g, b["files"], b["deleted"], b["recoverable"], label, b["whole"],
                ratio(b["whole"], b["deleted"]), ratio(b["whole_recoverable"], b["recoverable"]),
                b["reported"], b["false"], b["live"], b["wrong_table"],
                ratio(b["matched"], b["reported"])))
    ours_all = [totals.get(("ours", g)) for g in ("all v1", "all v2")]
    schema = sum(b["schema"] for b in ours_all if b)
    print("\nRecords of the schema table (dropped tables' CREATE statements), not in the keys: %d"
          % schema)
    print("Slowest file: %.2f s (%s)" % slowest)
    for n in notes:
        print("Key: " + n)
    for p in problems:
        print("PROBLEM: " + p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
