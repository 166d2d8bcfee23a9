#!/usr/bin/env python3
"""wayglean-export's timeline and its search, date range and zone options, natively.

    timeline_test.py EXPORTER REPORT_FIXTURE_WRITER

The JSON Lines are read back by Python's json and compared field by field with the database
read on its own by Python's sqlite3, and with the plist read by plistlib (skipped when no
converter stands beside the exporter); the CSV is read back by Python's csv. Ranges are tried
at the edges of local days in Europe/Berlin, which has summer time.
"""
import csv
import datetime
import io
import json
import math
import os
import plistlib
import sqlite3
import subprocess
import sys
import tempfile
import zoneinfo
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_test as ex  # noqa: E402

check = ex.check
read = ex.read
BERLIN = "Europe/Berlin"
EPOCH_2001 = 978307200
COMMON = ["datetime", "timestamp", "timestamp_desc", "message", "url", "title", "visit_count",
          "data_type", "source_file", "source"]
VISIT = COMMON + ["visit_id", "item_id", "load_successful", "http_non_get", "synthesized",
                  "origin", "redirect_source_url", "redirect_destination_url"]
PLIST = COMMON + ["load_successful", "http_non_get", "redirect_urls"]


class Exporter(ex.Runner):
    def run(self, *args, tz="UTC"):
        rc, _, err = super().run(*args, tz=tz)
        return rc, err

    def export(self, label, *args, tz="UTC", err=""):
        """Runs an export that must succeed and say `err` (or nothing); gives the output's bytes."""
        out = self.path("out")
        if os.path.exists(out):
            os.remove(out)
        rc, text = self.run("-o", out, *args, tz=tz)
        check(rc == 0, "%s: exit %d %r" % (label, rc, text))
        check(err in text if err else text == "", "%s: stderr %r" % (label, text))
        return read(out) if rc == 0 else b""


def micros(seconds):
    """The browser's seconds since 2001 (a float, or decimal text) as microseconds since 1970,
    exactly, rounded to the nearest (a half towards the later)."""
    return math.floor((Fraction(seconds) + EPOCH_2001) * 10**6 + Fraction(1, 2))


def iso(us, zone=None):
    when = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + \
        datetime.timedelta(microseconds=us)
    if zone is None:
        return when.strftime("%Y-%m-%dT%H:%M:%S.%fZ")
    return when.astimezone(zoneinfo.ZoneInfo(zone)).isoformat(timespec="microseconds")


def message(url, title):
    return (url or "") + (" (%s)" % title if title else "")


def text(value):
    return value if isinstance(value, str) else None


def integer(value):
    return value if isinstance(value, int) else None


def lines(data):
    check(data.endswith(b"\n") or not data, "the last line has no line feed")
    return [json.loads(line) for line in data.decode("utf-8").splitlines()]


def database_visits(path, source):
    """Every visit the Visits view shows, as the timeline gives it, and how many lack a time."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    items = {i: (url, count) for i, url, count in
             db.execute("SELECT id, url, visit_count FROM history_items")}
    visits = {row[0]: row for row in db.execute(
        "SELECT id, history_item, visit_time, title, load_successful, http_non_get, synthesized, "
        "redirect_source, redirect_destination, origin FROM history_visits")}
    db.close()

    def url_of_visit(visit_id):
        other = visits.get(visit_id)
        return text(items[other[1]][0]) if other and other[1] in items else None

    entries, without_time = [], 0
    for (visit_id, item, when, title, loaded, non_get, made_up, source_visit, destination,
         origin) in visits.values():
        if item not in items:
            continue
        if not isinstance(when, (int, float)):
            without_time += 1
            continue
        url, count = items[item]
        us = micros(when)
        entries.append({
            "datetime": iso(us), "timestamp": us, "timestamp_desc": "Visit Time",
            "message": message(text(url), text(title)), "url": text(url), "title": text(title),
            "visit_count": integer(count), "data_type": "safari:history:visit",
            "source_file": source, "source": os.path.basename(source), "visit_id": visit_id,
            "item_id": item,
            "load_successful": loaded != 0, "http_non_get": non_get == 1,
            "synthesized": made_up == 1, "origin": integer(origin),
            "redirect_source_url": url_of_visit(source_visit),
            "redirect_destination_url": url_of_visit(destination)})
    entries.sort(key=lambda e: (e["timestamp"], e["visit_id"]))
    return entries, without_time


def database_sites(path, source):
    """Every site at its latest visit (by number: a time held as text is no time), titled by its
    latest visit with a title (times that are not numbers after every number; then the higher
    visit id)."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    items = db.execute("SELECT id, url, visit_count FROM history_items").fetchall()
    latest, titled = {}, {}
    for visit_id, item, when, title in db.execute(
            "SELECT id, history_item, visit_time, title FROM history_visits"):
        number = isinstance(when, (int, float))
        if number:
            latest[item] = max(latest.get(item, when), when)
        if isinstance(title, str) and title:
            key = (0 if when is None else 1 if number else 2, when if number else 0, visit_id)
            if item not in titled or key > titled[item][0]:
                titled[item] = (key, title)
    db.close()
    entries = []
    for item, url, count in items:
        if item not in latest:
            continue
        us = micros(latest[item])
        title = titled.get(item, (None, None))[1]
        entries.append({
            "datetime": iso(us), "timestamp": us, "timestamp_desc": "Last Visited Time",
            "message": message(text(url), title), "url": text(url), "title": title,
            "visit_count": integer(count), "data_type": "safari:history:item",
            "source_file": source, "source": os.path.basename(source), "_id": item})
    entries.sort(key=lambda e: (e["timestamp"], e.pop("_id")))
    return entries, len(items) - len(entries)


def compare(label, got, want):
    check(len(got) == len(want), "%s: %d lines, expected %d" % (label, len(got), len(want)))
    for g, w in zip(got, want):
        check(list(g.keys()) == list(w.keys()), "%s: fields %r" % (label, list(g.keys())))
        for field in w:
            check(g.get(field) == w[field], "%s: %s of %s is %r, expected %r" % (
                label, field, w.get("visit_id", w["url"]), g.get(field), w[field]))


def csv_rows(data, label):
    """The CSV's rows under its header, as dictionaries; every line ends in CR LF."""
    body = data.decode("utf-8")
    check(body.endswith("\r\n"), label + ": the last line has no CR LF")
    rows = list(csv.reader(io.StringIO(body, newline="")))
    return rows[0], [dict(zip(rows[0], row)) for row in rows[1:]]


def as_csv(entry, zone):
    """What the CSV holds of a JSON line's fields: no value for null, words for booleans, the
    redirect URLs one after another, and the time in `zone` (None: UTC)."""
    row = {}
    for field, value in entry.items():
        if value is None:
            value = ""
        elif isinstance(value, bool):
            value = "true" if value else "false"
        elif isinstance(value, list):
            value = " ".join(value)
        row[field] = str(value)
    row["datetime"] = iso(entry["timestamp"], zone)
    return row


def test_database(e, make_db):
    db = e.path("History.db")
    subprocess.run([sys.executable, make_db, "timeline", db], check=True)
    source = os.path.abspath(db)
    visits, without_time = database_visits(db, source)
    check(without_time == 1 and len(visits) == 18, "the fixture: %d, %d" % (without_time,
                                                                             len(visits)))
    told = "1 row without a time was left out of the timeline."

    # Every visit, exactly; the JSON's times are UTC whatever the zone and --utc.
    data = e.export("visits", "--format", "jsonl", "--visits", db, err=told)
    compare("visits", lines(data), visits)
    check(e.export("visits in Berlin", "--format", "jsonl", "--visits", db, tz=BERLIN,
                   err=told) == data, "the JSON Lines depend on the zone")
    check(e.export("visits --utc", "--format", "jsonl", "--visits", "--utc", db,
                   err=told) == data, "--utc changed the JSON Lines")
    long_title = [v for v in lines(data) if v["visit_id"] == 10][0]
    check(len(long_title["title"].encode()) == 1400 and len(long_title["url"]) > 999,
          "the long values were cut")

    # The sites, each at its latest visit.
    sites, never = database_sites(db, source)
    told_sites = "%d rows without a time" % never if never else ""
    compare("sites", lines(e.export("sites", "--format", "jsonl", db, err=told_sites)), sites)

    # CSV: the same fields as columns, quoted where they must be (a title with a comma, quotes
    # and a line break), times in local time with their offset, or in UTC with --utc.
    for zone, args in [(BERLIN, []), (None, ["--utc"])]:
        label = "CSV in " + (zone or "UTC")
        header, rows = csv_rows(e.export(label, "--format", "csv", "--visits", *args, db,
                                         tz=BERLIN, err=told), label)
        check(header == VISIT, label + ": header %r" % header)
        check(rows == [as_csv(v, zone) for v in visits], label + ": rows differ")
    check(e.export("CSV of sites", "--format", "csv", "--utc", db, err=told_sites).startswith(
        (",".join(COMMON) + "\r\n").encode()), "CSV of sites: header")

    # The search, case-blind in every script, on the URL and the title as the file holds them.
    def ids(*args, tz="UTC"):
        return [v["visit_id"] for v in lines(e.export(
            "ids of %r" % (args,), "--format", "jsonl", "--visits", *args, db, tz=tz,
            err="row"))]
    for needle, want in [("CAFÉ", [8]), ("ПОИСК", [9]), ("r&d", [8]), ("&amp;", [8]),
                         ("<MORE>", [3]), ("chez nous\"\nr", [8]), ("  END.example ", [4, 3])]:
        check(ids("--search", needle) == want, "search %r: %r" % (needle, ids("--search", needle)))

    # Ranges at the edges of local days: a date takes in the whole local day; summer time
    # makes 26 March 2023 a day of 23 hours in Berlin.
    for args, tz, want in [
        (["--from", "2023-07-15", "--to", "2023-07-15"], BERLIN, [12, 13]),
        (["--from", "2023-07-15", "--to", "2023-07-15", "--utc"], BERLIN, [13, 14]),
        (["--from", "2023-07-15", "--to", "2023-07-15"], "UTC", [13, 14]),
        (["--from", "2023-07-15T00:00+02:00", "--to", "2023-07-15T23:59:59.999999+02:00"],
         "UTC", [12, 13]),
        (["--from", "2023-07-14T21:59:59.999999Z", "--to", "2023-07-14T22:00Z"], BERLIN,
         [11, 12]),
        (["--from", "2023-07-15T00:00:00.0000001"], BERLIN, [13, 14]),
        (["--from", "2023-03-26", "--to", "2023-03-26"], BERLIN, [16, 17]),
        (["--from", "2023-03-26T02:30", "--to", "2023-03-26T23:59:58"], BERLIN, []),
        (["--to", "2021-04-13"], BERLIN, [4, 7]),
    ]:
        check(ids(*args, tz=tz) == want, "range %r in %s: %r" % (args, tz, ids(*args, tz=tz)))
    # With nothing in the range, an empty file and a word why.
    e.export("nothing in range", "--format", "jsonl", "--visits", "--to", "2000-01-01", db,
             err="No row matches the search or the date range.")


def report_rows_of_visits(path):
    """The Visits view's rows in a report's four columns, newest first (visits without a time
    last): URL, title (the visit's own, else its site's), the site's visit count, the date in
    UTC, as cells are."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    items = {i: (url, count) for i, url, count in
             db.execute("SELECT id, url, visit_count FROM history_items")}
    visits = db.execute("SELECT id, history_item, visit_time, title FROM history_visits "
                        "WHERE history_item IN (SELECT id FROM history_items)").fetchall()
    db.close()
    titles = {}
    for visit_id, item, when, title in visits:
        # Times as SQLite orders them: numbers before text.
        key = (2, when) if isinstance(when, str) else (1, when)
        if title and (item not in titles or (key, visit_id) > titles[item][:2]):
            titles[item] = (key, visit_id, title)
    timed = sorted((v for v in visits if isinstance(v[2], float)), key=lambda v: (v[2], v[0]),
                   reverse=True)
    rows = []
    for visit_id, item, when, title in timed + [v for v in visits if isinstance(v[2], str)]:
        url, count = items[item]
        shown = title or titles.get(item, (0, 0, ""))[2]
        rows.append((ex.cell(ex.escape(url)), ex.cell(ex.escape(shown)), str(count),
                     ex.utc_date(int(when)) if isinstance(when, float) else ""))
    return rows


def test_reports(e, writer, make_db):
    """The four reports: one row per visit with --visits, the rows that pass the search and the
    range, dates in UTC with --utc; today's bytes otherwise."""
    db = e.path("Reports.db")
    subprocess.run([sys.executable, make_db, "timeline", db], check=True)
    rows = report_rows_of_visits(db)
    for fmt in ("txt", "xml", "html"):
        check(e.export("%s of visits" % fmt, "--format", fmt, "--visits", db) ==
              ex.fixture_report(writer, e.folder, fmt, rows), "%s of visits" % fmt)

    plain = e.export("sites", "--format", "txt", db)
    check(e.export("sites --utc in Berlin", "--format", "txt", "--utc", db, tz=BERLIN) == plain,
          "--utc in Berlin differs from the report in UTC")
    check(e.export("sites in Berlin", "--format", "txt", db, tz=BERLIN) != plain,
          "the local dates were not local")

    # Today's CSV, only the sites that pass: those whose URL or title holds the text, and those
    # last visited in the range (a date to take in its whole day).
    data = e.export("csv searched", "--format", "csv", "--search", "CAFÉ", db)
    check(data.decode("utf-8").splitlines()[1:] == [
        '1,13-11-2022  02:40:00,"Le café, "chez nous"', 'R&amp;D &amp;amp; more",'
        'http://café.example/menu?x=1,2'], "csv searched: %r" % data)
    data = e.export("csv in range", "--format", "csv", "--from", "2023-07-16", "--to",
                    "2023-07-16", db, tz=BERLIN)
    check(data.decode().splitlines()[1:] == [
        '8,16-07-2023  00:00:00,"First moment of 16 July",http://edges.example/'],
        "csv in range: %r" % data)


def plist_entries(path, source):
    with open(path, "rb") as f:
        entries = plistlib.load(f)["WebHistoryDates"]
    out, without_time = [], 0
    for index, entry in enumerate(entries):
        if "lastVisitedDate" not in entry:
            without_time += 1
            continue
        us = micros(entry["lastVisitedDate"])
        out.append((us, index, {
            "datetime": iso(us), "timestamp": us, "timestamp_desc": "Last Visited Time",
            "message": message(entry[""], entry.get("title")), "url": entry[""],
            "title": entry.get("title"), "visit_count": entry.get("visitCount"),
            "data_type": "safari:history:item", "source_file": source,
            "source": os.path.basename(source),
            "load_successful": not entry.get("lastVisitWasFailure", False),
            "http_non_get": entry.get("lastVisitWasHTTPNonGet", False),
            "redirect_urls": entry.get("redirectURLs", [])}))
    return [entry for _, _, entry in sorted(out, key=lambda x: x[:2])], without_time


def test_plist(e):
    history = e.path("History.plist")
    with open(history, "wb") as f:
        plistlib.dump({"WebHistoryDates": [
            {"": "http://redirect.example/?a=1&b=2", "D": [1], "lastVisitedDate": "600000000.5",
             "redirectURLs": ["http://to.example/", "http://then.example/x,y"], "visitCount": 1,
             "lastVisitWasFailure": True},
            {"": "http://nodate.example/", "title": "No date", "visitCount": 3},
            {"": "http://post.example/", "lastVisitedDate": "600000000.5",
             "title": "Posted\nform, \"quoted\" & <b> \u00e9\u00e9\u00e9" + "x" * 1200,
             "visitCount": 2, "lastVisitWasHTTPNonGet": True},
            {"": "http://early.example/", "lastVisitedDate": "-1.2500005", "title": "",
             "visitCount": 7},
            {"": "http://caf\u00e9.example/", "lastVisitedDate": "600000000.4999996",
             "title": "CAF\u00c9", "visitCount": 1},
        ], "WebHistoryFileVersion": 1}, f, fmt=plistlib.FMT_BINARY)
    want, without_time = plist_entries(history, os.path.abspath(history))
    check(without_time == 1, "plist fixture")
    told = "1 row without a time was left out of the timeline."
    data = e.export("plist", "--format", "jsonl", history, err=told)
    compare("plist", lines(data), want)
    check(e.export("plist --visits", "--format", "jsonl", "--visits", history, err=told) == data,
          "--visits changed a plist's timeline")
    header, rows = csv_rows(e.export("plist csv", "--format", "csv", "--utc", history, err=told),
                            "plist csv")
    check(header == PLIST and rows == [as_csv(w, None) for w in want], "plist csv rows")
    found = lines(e.export("plist search", "--format", "jsonl", "--search", "café", history,
                           err=told))
    check([f["url"] for f in found] == ["http://caf\u00e9.example/"], "plist search: %r" % found)


def test_failures(e, make_db):
    db = e.path("Failures.db")
    subprocess.run([sys.executable, make_db, "timeline", db], check=True)
    # A timeline that cannot be written: a message, exit 1, no file.
    out = e.path("no/such/folder/t.jsonl")
    rc, err = e.run("--format", "jsonl", "-o", out, db)
    check(rc == 1 and "Failed to create file" in err, "unwritable: %d %r" % (rc, err))
    check(not os.path.exists(e.path("no")), "unwritable: a folder appeared")
    # A database that cannot be read leaves an earlier timeline as it was.
    damaged = e.path("damaged.db")
    subprocess.run([sys.executable, make_db, "damaged", damaged], check=True)
    out = e.path("earlier.jsonl")
    ex.write(out, b"an earlier timeline")
    rc, err = e.run("--format", "jsonl", "--visits", "-o", out, damaged)
    check(rc == 1 and "damaged database" in err, "damaged: %d %r" % (rc, err))
    check(read(out) == b"an earlier timeline", "damaged: the earlier timeline changed")
    # A value too long for any history is met while the lines are written: what was written
    # goes.
    db2 = sqlite3.connect(db)
    db2.execute("UPDATE history_visits SET title = CAST(zeroblob(17000000) AS TEXT) WHERE id = 3")
    db2.commit()
    db2.close()
    out = e.path("too-long.jsonl")
    rc, err = e.run("--format", "jsonl", "--visits", "-o", out, db)
    check(rc == 1 and "longer than any history holds" in err and "Failed" not in err,
          "too long: %d %r" % (rc, err))
    check(not os.path.exists(out), "too long: a part of the timeline was left")


def main():
    exporter, writer = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    make_db = os.path.join(os.environ["WG_SOURCE_DIR"], "tests", "history", "make_history_db.py")
    if iso(0, BERLIN) != "1970-01-01T01:00:00.000000+01:00":
        sys.exit("the zone %s is not installed (tzdata)" % BERLIN)
    with tempfile.TemporaryDirectory(prefix="wg-timeline-") as folder:
        e = Exporter(exporter, folder)
        test_database(e, make_db)
        test_reports(e, writer, make_db)
        test_failures(e, make_db)
        if os.path.exists(os.path.join(os.path.dirname(exporter), "plutil")):
            test_plist(e)
        else:
            print("plist: skipped, no converter beside the exporter")
    if ex.failures:
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    main()
