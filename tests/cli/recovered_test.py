#!/usr/bin/env python3
"""wayglean-export --recovered on databases from which history was cleared, natively.

    recovered_test.py EXPORTER

The databases are made by tests/recovery/make_safari_db.py, which writes down every row it
deleted and whether its bytes survive. The timeline's recovered lines are compared with those
rows: every surviving deleted visit is there with its place, every recovered line is a row the
script deleted or changed (never a live one), the live lines are those of the export without
the option, the lines are in the order of time, and the files read are left as they were.
"""
import csv
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_test as ex  # noqa: E402
from timeline_test import micros  # noqa: E402

check = ex.check
read = ex.read
NO_ROWS = "No website data found in the specified Safari history file."
SCENARIOS = ["wal_uncheckpointed", "wal_reused", "secure_delete", "plain_delete", "clear_all",
             "long_titles", "update", "journal", "tombstones"]


def value(word):
    if word == "n":
        return None
    kind, data = word[0], word[2:]
    if kind == "i":
        return int(data)
    if kind == "r":
        return struct.unpack(">d", bytes.fromhex(data))[0]
    if kind == "t":
        return bytes.fromhex(data).decode("utf-8")
    return bytes.fromhex(data)


def expected_rows(folder):
    """{kind: [(table, id, survives, values)]} as the script wrote them down."""
    rows = {"deleted": [], "updated": [], "live": []}
    with open(os.path.join(folder, "expected.txt")) as f:
        for line in f:
            words = line.split()
            kind, table, rowid = words[0], words[1], int(words[2])
            survives = kind == "live" or words[3] == "1"
            values = [value(w) for w in words[3 if kind == "live" else 4:]]
            rows[kind].append((table, rowid, survives, values))
    return rows


def files_of(folder):
    return {name: read(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


def lines_of(data):
    return [json.loads(line) for line in data.decode("utf-8").splitlines()]


def visit_matches(line, values):
    """A recovered line is the visit row `values` (id, item, time, title, ...): every value the
    line could read is the row's."""
    return ((line["visit_id"] is None or line["visit_id"] == values[0]) and
            (line["item_id"] is None or line["item_id"] == values[1]) and
            line["timestamp"] == micros(values[2]) and line["title"] == values[3])


def test_scenario(r, make_db, scenario):
    folder = r.path(scenario)
    subprocess.run([sys.executable, make_db, scenario, folder], check=True)
    rows = expected_rows(folder)
    before = files_of(folder)
    history = os.path.join(folder, "History.db")
    out, live_out = r.path(scenario + ".jsonl"), r.path(scenario + "-live.jsonl")
    rc, _, err = r.run("--recovered", "--format", "jsonl", "--visits", "-o", out, history)
    check(rc == 0, "%s: exit %d %r" % (scenario, rc, err))
    rc, _, live_err = r.run("--format", "jsonl", "--visits", "-o", live_out, history)
    # A clear of everything leaves no live row.
    check(rc == 0 and live_err in ("", "wayglean-export: %s\n" % NO_ROWS),
          "%s without --recovered: %d %r" % (scenario, rc, live_err))
    check(files_of(folder) == before, "%s: the files read were changed" % scenario)

    data = read(out)
    lines = lines_of(data)
    recovered = [line for line in lines if line.get("recovered")]
    # The live lines are byte for byte those of the export without the option.
    live_lines = [text for text in data.decode("utf-8").splitlines(keepends=True)
                  if '"recovered":true' not in text]
    check("".join(live_lines).encode("utf-8") == read(live_out),
          "%s: the live lines differ from the export without --recovered" % scenario)
    stamps = [line["timestamp"] for line in lines]
    check(stamps == sorted(stamps), "%s: the lines are not in the order of time" % scenario)

    live_visits = {v[0]: v for t, i, _, v in rows["live"] if t == "history_visits"}
    gone = [v for t, i, _, v in rows["deleted"] + rows["updated"] if t == "history_visits"]
    for line in recovered:
        check(line["recovered_from"], "%s: a recovered line without its place" % scenario)
        check(list(line)[-2:] == ["recovered", "recovered_from"],
              "%s: the recovered fields are not last" % scenario)
        label = "%s: recovered visit %r from %s" % (scenario, line["visit_id"],
                                                    line["recovered_from"])
        check(any(visit_matches(line, v) for v in gone), label + " is no row that was deleted")
        older = line["recovered_from"].startswith("older version, ")
        if line["visit_id"] in live_visits:
            check(older, label + " is a live row reported as deleted")
    for table, rowid, survives, values in rows["deleted"]:
        if table != "history_visits" or not survives:
            continue
        check(any(visit_matches(line, values) for line in recovered),
              "%s: deleted visit %d is not recovered" % (scenario, rowid))
    if scenario == "update":
        check(any(line["recovered_from"].startswith("older version, ") for line in recovered),
              "update: no older version")
    if scenario != "update":
        check("was cleared" in err, "%s: no cleared range told: %r" % (scenario, err))
    return recovered


def test_other_forms(r, make_db):
    """The sites' timeline, the CSV timeline and a report take the recovered rows too."""
    folder = r.path("wal_uncheckpointed")
    history = os.path.join(folder, "History.db")
    rows = expected_rows(folder)
    deleted_urls = {v[1] for t, _, s, v in rows["deleted"] if t == "history_items" and s}
    check(deleted_urls, "the scenario deleted no site")

    out = r.path("sites.jsonl")
    rc, _, err = r.run("--recovered", "--format", "jsonl", "-o", out, history)
    check(rc == 0, "sites: exit %d %r" % (rc, err))
    sites = lines_of(read(out))
    got = {line["url"] for line in sites if line.get("recovered")}
    check(deleted_urls <= got, "sites: deleted sites missing: %r" % (deleted_urls - got))

    jsonl, table = r.path("visits.jsonl"), r.path("visits.csv")
    r.run("--recovered", "--format", "jsonl", "--visits", "-o", jsonl, history)
    rc, _, err = r.run("--recovered", "--format", "csv", "--visits", "-o", table, history)
    check(rc == 0, "csv: exit %d %r" % (rc, err))
    records = list(csv.DictReader(io.StringIO(read(table).decode("utf-8"), newline="")))
    check(list(records[0])[-2:] == ["recovered", "recovered_from"], "csv: no recovered columns")
    by_line = [(line.get("recovered", False), line.get("recovered_from", ""))
               for line in lines_of(read(jsonl))]
    by_row = [(row["recovered"] == "true", row["recovered_from"]) for row in records]
    check(by_line == by_row, "csv: the recovered columns differ from the JSON Lines")
    # Without the option, no such columns.
    rc, _, _ = r.run("--format", "csv", "--visits", "-o", table, history)
    header = read(table).decode("utf-8").split("\r\n", 1)[0]
    check(rc == 0 and "recovered" not in header, "csv without --recovered: %r" % header)

    report = r.path("report.txt")
    rc, _, err = r.run("--recovered", "--format", "txt", "-o", report, history)
    check(rc == 0, "report: exit %d %r" % (rc, err))
    text = read(report).decode("utf-8")
    check(all(url in text for url in deleted_urls), "report: a deleted site is missing")
    # Each recovered row says where it was found; the live ones say nothing of it.
    blocks = [(b.splitlines()[0], "\n Recovered From: " in b)
              for b in text.split("\n Website URL: ")[1:]]
    live_sites = [v for t, _, _, v in rows["live"] if t == "history_items"]
    check(sum(not recovered for _, recovered in blocks) == len(live_sites) and
          deleted_urls <= {url for url, recovered in blocks if recovered},
          "report: the recovered rows' places")
    table_report = r.path("report.csv")
    rc, _, _ = r.run("--recovered", "--format", "csv", "-o", table_report, history)
    header = read(table_report).decode("utf-8").splitlines()[0]
    check(rc == 0 and header.endswith(", Recovered From"), "csv report: header %r" % header)
    r.run("--format", "txt", "-o", report, history)
    text = read(report).decode("utf-8")
    check(not any(url in text for url in deleted_urls), "report without --recovered: deleted sites")
    check("Recovered From" not in text, "report without --recovered: a Recovered From")


def test_folder(r, scenarios):
    """A folder's databases each with their own recovered rows: a history's lines, under its
    source, are those of the history exported on its own, and the folder is left as it was."""
    evidence = r.path("evidence")
    for scenario in scenarios:
        shutil.copytree(r.path(scenario), os.path.join(evidence, scenario))
    before = {s: files_of(os.path.join(evidence, s)) for s in scenarios}
    out = r.path("folder.jsonl")
    rc, _, err = r.run("--recovered", "--format", "jsonl", "--visits", "-o", out, evidence)
    check(rc == 0, "folder: exit %d %r" % (rc, err))
    check({s: files_of(os.path.join(evidence, s)) for s in scenarios} == before,
          "folder: the files read were changed")
    by_file = {}
    for line in lines_of(read(out)):
        by_file.setdefault(line.pop("source_file"), []).append(line)
    for scenario in scenarios:
        lines = by_file.get(os.path.join(evidence, scenario, "History.db"), [])
        sources = {line.pop("source") for line in lines}
        alone = lines_of(read(r.path(scenario + ".jsonl")))
        for line in alone:
            del line["source_file"], line["source"]
        check(lines == alone and any(line.get("recovered") for line in lines),
              "folder: %s's lines differ from its export on its own" % scenario)
        check(len(sources) == 1 and any(source + ": History between" in err
                                        for source in sources),
              "folder: %s's cleared ranges are not told under its source: %r" % (scenario, err))

    report = r.path("folder.txt")
    rc, _, err = r.run("--recovered", "--format", "txt", "-o", report, evidence)
    text = read(report).decode("utf-8")
    check(rc == 0 and "\n Source: " in text and "\n Recovered From: " in text,
          "folder report: exit %d, sources and places %r" % (rc, err))


def main():
    exporter = os.path.abspath(sys.argv[1])
    make_db = os.path.join(os.environ["WG_SOURCE_DIR"], "tests", "recovery", "make_safari_db.py")
    with tempfile.TemporaryDirectory(prefix="wg-recovered-") as folder:
        r = ex.Runner(exporter, folder)
        found = 0
        for scenario in SCENARIOS:
            found += len(test_scenario(r, make_db, scenario))
        check(found > 100, "only %d recovered visits in all" % found)
        test_other_forms(r, make_db)
        test_folder(r, ["wal_uncheckpointed", "tombstones"])
    if ex.failures:
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    main()
