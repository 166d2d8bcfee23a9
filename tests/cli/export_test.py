#!/usr/bin/env python3
"""wayglean-export end to end, natively.

    export_test.py cli EXPORTER
        the command line and the failures that come before any conversion
    export_test.py convert EXPORTER REPORT_FIXTURE_WRITER
        real history files through the converter beside the exporter: every format, sorted and
        unsorted, compared byte for byte with the report writers fed the rows the file holds;
        skipped when no converter stands beside the exporter yet
    export_test.py database EXPORTER REPORT_FIXTURE_WRITER
        History.db databases: the reports against an independent reading of the rows and
        against those of a plist holding the same sites, the write-ahead log, the evidence
        left untouched, and the databases that cannot be read
"""
import datetime
import os
import plistlib
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

SKIP = 77
CSV_FAILED = ("Failed to create CSV file for exporting the history list.\n"
              "Make sure you have specified valid file path.")
NOT_FOUND = "Specified Safari History File is not found."
NOT_CONVERTED = "could not be converted"
FORMATS = ["html", "txt", "xml", "csv"]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


class Runner:
    def __init__(self, exporter, folder):
        self.exporter = exporter
        self.folder = folder
        # The exporter's own temp folder goes here, so a leftover shows.
        self.tmp = os.path.join(folder, "tmp")
        os.mkdir(self.tmp)

    def path(self, name):
        return os.path.join(self.folder, name)

    def run(self, *args, tz="UTC"):
        env = dict(os.environ, TMPDIR=self.tmp, TZ=tz)
        result = subprocess.run([self.exporter, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=300)
        check(os.listdir(self.tmp) == [], "temp files left by %r: %r" % (args, os.listdir(self.tmp)))
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def expect_failure(self, args, code, text, label):
        rc, _, err = self.run(*args)
        check(rc == code, "%s: exit %d, expected %d (%s)" % (label, rc, code, err.strip()))
        check(text in err, "%s: stderr %r lacks %r" % (label, err, text))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def test_command_line(r):
    rc, out, _ = r.run("--help")
    check(rc == 0 and out.startswith("Usage: wayglean-export"), "--help: %d %r" % (rc, out[:60]))
    history = r.path("History.plist")
    write(history, b"no plist needed: these runs stop before the converter")
    out = r.path("out.csv")
    for args, label in [
        ([], "no arguments"),
        (["--format", "pdf", "-o", out, history], "unknown format"),
        (["-o", out, history], "no format"),
        (["--format", "csv", history], "no output"),
        (["--format", "csv", "-o", out], "no history file"),
        (["--format", "csv", "-o", out, "--sort", "colour", history], "unknown sort column"),
        (["--format", "csv", "-o", out, "--descending", history], "--descending alone"),
        (["--format", "csv", "-o", out, "--bogus", history], "unknown option"),
        (["--format", "csv", "-o", out, history, history], "two history files"),
        (["--format", "jsonl", "-o", out, "--sort", "date", history], "--sort with a timeline"),
        (["--format", "csv", "-o", out, "--utc", "--sort", "url", history],
         "--sort with the timeline's CSV"),
        (["--format", "jsonl", "-o", out, "--from", "2023-02-29", history], "no such day"),
        (["--format", "html", "-o", out, "--to", "yesterday", history], "not a date"),
        (["--format", "html", "-o", out, history, "--search"], "--search without a text"),
    ]:
        r.expect_failure(args, 2, "--help", label)
    check(not os.path.exists(out), "a bad command line wrote a report")

    # A failed load leaves an existing report as it was.
    write(out, b"an earlier report")
    r.expect_failure(["--format", "csv", "-o", out, r.path("missing.plist")], 1, NOT_FOUND,
                     "missing history file")
    check(read(out) == b"an earlier report", "a failed load touched the report")

    # Nor over a file read with it, there or not: a database's log and journal.
    for target, label in [(history, "the history file"), (history + "-wal", "its log"),
                          (history + "-journal", "its journal")]:
        r.expect_failure(["--format", "csv", "-o", target, history], 1, "would replace",
                         "report over " + label)
    check(read(history).startswith(b"no plist needed"), "the history file was overwritten")
    check(not os.path.exists(history + "-wal"), "a report was written as the history's log")


# The rows the history file holds, as the table holds them: the converter escapes &, < and >,
# the date is the local time (UTC here) of the whole seconds since 2001.
def expected_rows(history_path):
    with open(history_path, "rb") as f:
        entries = plistlib.load(f)["WebHistoryDates"]

    def escape(text):
        return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")

    def date(e):
        if "lastVisitedDate" not in e:
            return ""
        seconds = int(e["lastVisitedDate"].split(".")[0])
        when = datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=seconds)
        return when.strftime("%d-%m-%Y  %H:%M:%S")

    return [(escape(e[""]), escape(e.get("title", "")), str(e.get("visitCount", "")), date(e))
            for e in entries]


def fixture_report(writer, folder, fmt, rows):
    def cell(text):
        return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace(
            "\r", "\\r")

    rows_path = os.path.join(folder, "rows.tsv")
    with open(rows_path, "w", encoding="utf-8", newline="\n") as f:
        for row in rows:
            f.write("\t".join(cell(c) for c in row) + "\n")
    out = os.path.join(folder, "expected." + fmt)
    subprocess.run([writer, fmt, out, rows_path], check=True)
    return read(out)


def check_every_format(r, writer, history, rows, label):
    """The exporter's report of each format is the writer's for `rows`."""
    for fmt in FORMATS:
        out = r.path("%s.%s" % (label, fmt))
        rc, _, err = r.run("--format", fmt, "-o", out, history)
        check(rc == 0 and err == "", "%s %s: exit %d %r" % (label, fmt, rc, err))
        check(read(out) == fixture_report(writer, r.folder, fmt, rows),
              "%s %s report differs from the writer's for the file's rows" % (label, fmt))


# The list's comparisons: text case-blind on bytes (A-Z folded), numbers by value, dates by
# year, month and day. Python's sort is stable also in reverse, as the table's is.
SORT_KEYS = {
    "url": lambda row: row[0].encode().lower(),
    "title": lambda row: row[1].encode().lower(),
    "visits": lambda row: int(row[2]),
    "date": lambda row: (int(row[3][6:10]), int(row[3][3:5]), int(row[3][0:2])),
}


def test_conversion(r, writer, gen_history):
    history = r.path("History.plist")
    subprocess.run([sys.executable, gen_history, history, "--entries", "120", "--seed", "7"],
                   check=True)
    rows = expected_rows(history)
    check_every_format(r, writer, history, rows, "plist")

    for column, key in SORT_KEYS.items():
        for descending in (False, True):
            label = "--sort %s%s" % (column, " --descending" if descending else "")
            out = r.path("sorted.csv")
            args = ["--format", "csv", "-o", out, "--sort", column] + (
                ["--descending"] if descending else []) + [history]
            rc, _, err = r.run(*args)
            check(rc == 0, "%s: exit %d %r" % (label, rc, err))
            want = sorted(rows, key=key, reverse=descending)
            check(read(out) == fixture_report(writer, r.folder, "csv", want), label + ": order")

    out = r.path("sorted.html")
    rc, _, _ = r.run("--format", "html", "-o", out, "--sort", "title", history)
    check(rc == 0 and read(out) == fixture_report(
        writer, r.folder, "html", sorted(rows, key=SORT_KEYS["title"])), "sorted html")

    # The XML form converts too.
    xml_history = r.path("History.xml.plist")
    subprocess.run([sys.executable, gen_history, xml_history, "--entries", "5", "--xml"],
                   check=True)
    rc, _, err = r.run("--format", "txt", "-o", r.path("x.txt"), xml_history)
    check(rc == 0 and read(r.path("x.txt")) == fixture_report(
        writer, r.folder, "txt", expected_rows(xml_history)), "XML history: %d %r" % (rc, err))

    # Real files leave keys out: a redirect has no title, and an entry may lack its date.
    # Every cell the entry has is shown.
    partial = r.path("Partial.plist")
    with open(partial, "wb") as f:
        plistlib.dump({"WebHistoryDates": [
            {"": "http://redirect.example/", "D": [1], "lastVisitedDate": "600000000.5",
             "redirectURLs": ["http://to.example/"], "visitCount": 1},
            {"": "http://nodate.example/", "title": "No date", "visitCount": 3},
            {"": "http://full.example/", "lastVisitedDate": "0", "title": "Full", "visitCount": 2},
        ], "WebHistoryFileVersion": 1}, f, fmt=plistlib.FMT_BINARY)
    out = r.path("partial.csv")
    rc, _, err = r.run("--format", "csv", "-o", out, partial)
    check(rc == 0 and read(out) == fixture_report(writer, r.folder, "csv", expected_rows(partial)),
          "entries without some keys: %d %r" % (rc, err))

    empty = r.path("Empty.plist")
    with open(empty, "wb") as f:
        plistlib.dump({"WebHistoryDates": [], "WebHistoryFileVersion": 1}, f,
                      fmt=plistlib.FMT_BINARY)
    out = r.path("empty.csv")
    rc, _, err = r.run("--format", "csv", "-o", out, empty)
    check(rc == 0 and read(out) == b"Visit Count,Visited Date, Website Title, Website URL\r\n",
          "empty history: %d" % rc)
    check("No website data found" in err, "empty history: stderr %r" % err)

    # Failures leave no report, and leave an earlier one untouched.
    bad = r.path("notes.plist")
    write(bad, b"these are notes, not a property list\n")
    out = r.path("bad.csv")
    write(out, b"an earlier report")
    r.expect_failure(["--format", "csv", "-o", out, bad], 1, NOT_CONVERTED, "unconvertible file")
    check(read(out) == b"an earlier report", "a failed conversion touched the report")
    # A folder is searched for histories; the report may not go into it.
    r.expect_failure(["--format", "csv", "-o", r.path("folder.csv"), r.folder], 1,
                     "inside the folder that is read", "a report into the folder read")
    check(not os.path.exists(r.path("folder.csv")), "a refused export left a report")
    empty = r.path("no histories")
    os.mkdir(empty)
    r.expect_failure(["--format", "csv", "-o", r.path("folder.csv"), empty], 1,
                     "No Safari history was found in the folder", "a folder without histories")
    check(not os.path.exists(r.path("folder.csv")), "a folder without histories left a report")

    test_odd_surroundings(r, history, rows, writer)

    missing_folder = r.path("no/such/folder/report.csv")
    r.expect_failure(["--format", "csv", "-o", missing_folder, history], 1, CSV_FAILED,
                     "output in a missing folder")
    check(not os.path.exists(r.path("no")), "a report in a missing folder appeared")
    folder_in_the_way = r.path("taken.csv")
    os.mkdir(folder_in_the_way)
    r.expect_failure(["--format", "csv", "-o", folder_in_the_way, history], 1, CSV_FAILED,
                     "output over a folder")
    check(os.listdir(folder_in_the_way) == [], "something was written into the folder")


def test_odd_surroundings(r, history, rows, writer):
    """The load where the system is unusual: no private temp folder, SIGCHLD ignored."""
    # Without its private temp folder the exporter refuses; a file of the temp file's name in
    # the current folder is neither replaced nor deleted.
    cwd = r.path("cwd")
    os.mkdir(cwd)
    write(os.path.join(cwd, "historytest.tmp"), b"precious")
    out = r.path("notemp.csv")
    result = subprocess.run([r.exporter, "--format", "csv", "-o", out, history], cwd=cwd,
                            stderr=subprocess.PIPE, timeout=60,
                            env=dict(os.environ, TMPDIR=r.path("no-such-folder"), TZ="UTC"))
    check(result.returncode == 1 and NOT_CONVERTED in result.stderr.decode(),
          "no temp folder: exit %d %r" % (result.returncode, result.stderr))
    check(os.listdir(cwd) == ["historytest.tmp"] and
          read(os.path.join(cwd, "historytest.tmp")) == b"precious",
          "no temp folder: the current folder changed: %r" % os.listdir(cwd))
    check(not os.path.exists(out), "no temp folder: a report was written")

    # A caller that ignores SIGCHLD (the child is reaped by the system): the load still ends.
    out = r.path("sigchld.csv")
    try:
        result = subprocess.run(
            [r.exporter, "--format", "csv", "-o", out, history], stderr=subprocess.PIPE,
            timeout=60, env=dict(os.environ, TMPDIR=r.tmp, TZ="UTC"),
            preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
        check(result.returncode == 0 and read(out) == fixture_report(writer, r.folder, "csv", rows),
              "SIGCHLD ignored: exit %d %r" % (result.returncode, result.stderr))
    except subprocess.TimeoutExpired:
        check(False, "SIGCHLD ignored: the exporter never ended")
    check(os.listdir(r.tmp) == [], "SIGCHLD ignored: temp files left: %r" % os.listdir(r.tmp))


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def cell(text):
    """The escaped text cut as a cell is: at most 999 bytes, not inside a character or an
    XML reference."""
    data = text.encode()
    if len(data) <= 999:
        return text
    cut = 999
    while cut > 0 and data[cut] & 0xC0 == 0x80:
        cut -= 1
    tail = data[max(0, cut - 12):cut]
    amp, semi = tail.rfind(b"&"), tail.rfind(b";")
    if amp >= 0 and amp > semi:
        cut -= len(tail) - amp
    return data[:cut].decode()


def utc_date(seconds):
    when = datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=seconds)
    return when.strftime("%d-%m-%Y  %H:%M:%S")


def database_sites(path):
    """The rows of a History.db as the rule reads them, with the raw texts kept for a plist:
    (url, title, visit count, latest visit time or None), most recent first."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    items = db.execute("SELECT id, url, visit_count FROM history_items").fetchall()
    latest, titled = {}, {}
    for visit_id, item, when, title in db.execute(
            "SELECT id, history_item, visit_time, title FROM history_visits"):
        latest[item] = max(latest.get(item, when), when)
        if title and (when, visit_id) > titled.get(item, (when, -1, ""))[:2]:
            titled[item] = (when, visit_id, title)
    db.close()
    items.sort(key=lambda i: (0, -latest[i[0]], i[0]) if i[0] in latest else (1, 0, i[0]))
    return [(url, titled.get(i, (0, 0, ""))[2], count, latest.get(i)) for i, url, count in items]


def database_rows(path):
    return [(cell(escape(url)), cell(escape(title)), str(count),
             "" if when is None else utc_date(int(when)))
            for url, title, count, when in database_sites(path)]


def snapshot(folder):
    return {name: (read(os.path.join(folder, name)), os.stat(os.path.join(folder, name)).st_mtime_ns)
            for name in sorted(os.listdir(folder))}


def test_database(r, writer, make_db, have_converter):
    rules = r.path("rules/History.db")
    os.mkdir(os.path.dirname(rules))
    subprocess.run([sys.executable, make_db, "rules", rules], check=True)
    rows = database_rows(rules)
    check(len(rows) == 12, "the rules fixture has %d rows" % len(rows))
    check_every_format(r, writer, rules, rows, "database")
    out = r.path("db-sorted.csv")
    rc, _, _ = r.run("--format", "csv", "-o", out, "--sort", "title", rules)
    check(rc == 0 and read(out) == fixture_report(
        writer, r.folder, "csv", sorted(rows, key=SORT_KEYS["title"])), "database sorted by title")

    if have_converter:
        # The same sites in a plist, in the order the database gives: the same reports.
        plist = r.path("Same.plist")
        entries = []
        for url, title, count, when in database_sites(rules):
            entry = {"": url, "visitCount": count, "D": [count]}
            if when is not None:
                entry["lastVisitedDate"] = repr(when)
            if title:
                entry["title"] = title
            entries.append(entry)
        with open(plist, "wb") as f:
            plistlib.dump({"WebHistoryDates": entries, "WebHistoryFileVersion": 1}, f,
                          fmt=plistlib.FMT_BINARY)
        for fmt in FORMATS:
            from_db, from_plist = r.path("same-db." + fmt), r.path("same-plist." + fmt)
            r.run("--format", fmt, "-o", from_db, rules)
            rc, _, err = r.run("--format", fmt, "-o", from_plist, plist)
            check(rc == 0 and read(from_db) == read(from_plist),
                  "%s: the database's report differs from the plist's (%d %r)" % (fmt, rc, err))

    # Rows only in the write-ahead log are read; the evidence stays as it was, and nothing
    # appears beside it.
    evidence = r.path("evidence")
    subprocess.run([sys.executable, make_db, "wal", evidence], check=True)
    before = snapshot(evidence)
    out = r.path("wal.csv")
    rc, _, err = r.run("--format", "csv", "-o", out, os.path.join(evidence, "History.db"))
    check(rc == 0 and read(out) == fixture_report(writer, r.folder, "csv", [
        ("http://only-in-the-log.example/", "Only in the log", "5", utc_date(600000500)),
        ("http://in-the-file.example/", "In the file", "1", utc_date(600000000))]),
        "rows in the log: %d %r" % (rc, err))
    check(snapshot(evidence) == before, "the evidence folder changed")
    # A report over the log, or over a journal that is not there, is refused.
    for companion in ["History.db-wal", "History.db-journal", "HISTORY.DB-WAL" if os.name == "nt"
                      else "History.db-shm"]:
        r.expect_failure(["--format", "csv", "-o", os.path.join(evidence, companion),
                          os.path.join(evidence, "History.db")], 1, "would replace", companion)
    check(snapshot(evidence) == before, "a report replaced a file of the evidence")

    # Databases that cannot be read: a message, exit 1, no report, an earlier one untouched.
    for kind, text in [("damaged", "is a damaged database"),
                       ("foreign", "is a database, but not a Safari history database")]:
        path = r.path(kind + ".db")
        subprocess.run([sys.executable, make_db, kind, path], check=True)
        out = r.path(kind + ".csv")
        r.expect_failure(["--format", "csv", "-o", out, path], 1, text, kind)
        check(not os.path.exists(out), kind + ": a report was written")
        write(out, b"an earlier report")
        r.expect_failure(["--format", "csv", "-o", out, path], 1, text, kind)
        check(read(out) == b"an earlier report", kind + ": the earlier report changed")

    # Without a folder for the private copy the database is not read.
    out = r.path("nocopy.csv")
    result = subprocess.run([r.exporter, "--format", "csv", "-o", out, rules], timeout=60,
                            stderr=subprocess.PIPE,
                            env=dict(os.environ, TMPDIR=r.path("no-such-folder"), TZ="UTC"))
    check(result.returncode == 1 and b"could not be copied for reading" in result.stderr,
          "no temp folder: exit %d %r" % (result.returncode, result.stderr))
    check(not os.path.exists(out), "no temp folder: a report was written")


def main():
    mode, exporter = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory(prefix="wg-export-") as folder:
        r = Runner(exporter, folder)
        if mode == "cli":
            test_command_line(r)
        elif mode == "database":
            make_db = os.path.join(os.environ["WG_SOURCE_DIR"], "tests", "history",
                                   "make_history_db.py")
            have_converter = os.path.exists(os.path.join(os.path.dirname(exporter), "plutil"))
            test_database(r, os.path.abspath(sys.argv[3]), make_db, have_converter)
        else:
            if not os.path.exists(os.path.join(os.path.dirname(exporter), "plutil")):
                print("SKIP: no converter beside the exporter")
                sys.exit(SKIP)
            gen_history = os.path.join(os.environ["WG_SOURCE_DIR"], "bench", "gen_history.py")
            test_conversion(r, os.path.abspath(sys.argv[3]), gen_history)
    if failures:
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    main()
