#!/usr/bin/env python3
"""wayglean-export given a folder, natively: a Mac home (profile names in the tabs database's
log only), an iPhone backup, a Windows user folder and an encrypted backup side by side. Every
history is found and labelled, each row carries its source, the inventory's hashes are hashlib's
of the originals, the encrypted backup is named, and nothing on disk changes.

    folder_test.py EXPORTER
"""
import csv
import hashlib
import io
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "sources"))
import export_test as ex  # noqa: E402
import make_source_tree as trees  # noqa: E402

check = ex.check

# The rows of each source (sites at their latest visit; a history's log holds one more site).
ROWS = {
    "Mac: Default profile": 3,
    "Mac: Work (profile)": 2,
    "Mac: Travel \u2708 (profile)": 3,
    "iPhone backup: Safari": 3,
    "iPhone backup: School (profile)": 3,
    "iPhone backup: Safari (HomeDomain)": 2,
    "iPhone backup: Safari History.plist (HomeDomain)": 1,
    "Windows: History.plist": 1,
}
DATABASES = {label for label in ROWS if "plist" not in label}
ENCRYPTED_NOTE = "iPhone backup (encrypted) (locked): not read: an encrypted backup"


def snapshot(root):
    """Every entry's bytes (a link's target), size and modification time to the nanosecond."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if os.path.islink(path):
                data = os.readlink(path)
            elif os.path.isfile(path):
                data = ex.read(path)
            else:
                data = None
            seen[os.path.relpath(path, root)] = (data, st.st_size, st.st_mtime_ns, st.st_mode)
    st = os.stat(root)
    seen["."] = (None, None, st.st_mtime_ns, st.st_mode)
    return seen


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def inventory(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def check_inventory(label, lines, evidence, rows_by_source):
    """Every file read hashed as hashlib hashes the original, unchanged; each history's main
    line with the rows that the export holds of it."""
    mains = {}
    for line in lines:
        path = os.path.join(evidence, line["Path"])
        if line["SHA-256"]:
            check(line["SHA-256"] == sha256(path), "%s: %s: hash" % (label, line["Path"]))
            check(int(line["Size"]) == os.path.getsize(path), "%s: %s: size" % (label, line["Path"]))
            check(line["Changed during load"] == "no", "%s: %s: %r" % (
                label, line["Path"], line["Changed during load"]))
        if line["Rows read"] and line["Source"]:
            mains[line["Source"]] = int(line["Rows read"])
            check(bool(line["Schema version"]) == (line["Source"] in DATABASES),
                  "%s: %s: schema version %r" % (label, line["Path"], line["Schema version"]))
    check(mains == rows_by_source, "%s: rows read %r, expected %r" % (label, mains, rows_by_source))
    locked = [line for line in lines if line["Path"] == "locked"]
    check(len(locked) == 1 and locked[0]["What"] == "encrypted backup" and
          "encrypted" in locked[0]["Not read because"], "%s: encrypted line %r" % (label, locked))


def count_by(entries, key):
    counts = {}
    for entry in entries:
        counts[entry[key]] = counts.get(entry[key], 0) + 1
    return counts


def test_folder(r, evidence):
    before = snapshot(evidence)

    # JSON Lines: every entry names its source and the original it came from.
    out, inv = r.path("all.jsonl"), r.path("all.csv")
    rc, _, err = r.run("--format", "jsonl", "--inventory", inv, "-o", out, evidence)
    check(rc == 0, "jsonl: exit %d %r" % (rc, err))
    check(ENCRYPTED_NOTE in err, "jsonl: the encrypted backup is not named: %r" % err)
    entries = [json.loads(line) for line in ex.read(out).decode().splitlines()]
    check(count_by(entries, "source") == ROWS, "jsonl: %r" % count_by(entries, "source"))
    lines = inventory(inv)
    by_path = {os.path.join(evidence, line["Path"]): line for line in lines}
    for entry in entries:
        line = by_path.get(entry["source_file"])
        check(line is not None and line["Source"] == entry["source"],
              "jsonl: %s names no inventory line of its source" % entry["source_file"])
    check_inventory("jsonl", lines, evidence, ROWS)

    # The CSV timeline: one header for every kind, a source on every line.
    out = r.path("all-visits.csv")
    rc, _, err = r.run("--format", "csv", "--visits", "-o", out, evidence)
    check(rc == 0, "csv timeline: exit %d %r" % (rc, err))
    table = list(csv.reader(io.StringIO(ex.read(out).decode(), newline="")))
    header = table[0]
    check(header[8:10] == ["source_file", "source"] and header[-1] == "redirect_urls" and
          "visit_id" in header, "csv timeline: header %r" % header)
    check(all(len(row) == len(header) for row in table[1:]), "csv timeline: ragged rows")
    check(count_by([dict(zip(header, row)) for row in table[1:]], "source") == ROWS,
          "csv timeline: sources")

    # A report of the sites, with the inventory of the same load.
    out, inv = r.path("all.html"), r.path("report-inventory.csv")
    rc, _, err = r.run("--format", "html", "--inventory", inv, "-o", out, evidence)
    check(rc == 0 and os.path.getsize(out) > 0, "html: exit %d %r" % (rc, err))
    check_inventory("html", inventory(inv), evidence, ROWS)

    # Nothing may be written into the folder read.
    rc, _, err = r.run("--format", "csv", "-o", os.path.join(evidence, "alice", "out.csv"),
                       evidence)
    check(rc == 1 and "inside the folder" in err, "into the folder: %d %r" % (rc, err))
    check(snapshot(evidence) == before, "the evidence changed")


def test_encrypted_alone(r, evidence):
    """A folder holding only an encrypted backup: named as such, never "no history"."""
    locked = os.path.join(evidence, "locked")
    before = snapshot(locked)
    out, inv = r.path("locked.csv"), r.path("locked-inventory.csv")
    rc, _, err = r.run("--format", "csv", "--inventory", inv, "-o", out, locked)
    check(rc == 1, "encrypted alone: exit %d" % rc)
    check("encrypted backup" in err and "No Safari history in the folder could be read" in err
          and "was found" not in err, "encrypted alone: %r" % err)
    check(not os.path.exists(out), "encrypted alone: a report was left")
    lines = inventory(inv)
    check(lines and lines[0]["What"] == "encrypted backup", "encrypted alone: %r" % lines)
    check(snapshot(locked) == before, "encrypted alone: the backup changed")


def test_single_file(r, evidence):
    """One file: one line in the inventory (two with its log), its name as its source."""
    history = os.path.join(evidence, "alice", "Library", "Safari", "History.db")
    out, inv = r.path("one.jsonl"), r.path("one.csv")
    rc, _, err = r.run("--format", "jsonl", "--inventory", inv, "-o", out, history)
    check(rc == 0 and err == "", "single: exit %d %r" % (rc, err))
    entries = [json.loads(line) for line in ex.read(out).decode().splitlines()]
    check({e["source"] for e in entries} == {"History.db"} and
          {e["source_file"] for e in entries} == {history}, "single: sources")
    lines = inventory(inv)
    check([line["Path"] for line in lines] == ["History.db", "History.db-wal"], "single: %r" % lines)
    check(lines[0]["Rows read"] == str(len(entries)) and lines[0]["Source"] == "History.db",
          "single: %r" % lines[0])
    for line in lines:
        check(line["SHA-256"] == sha256(history + line["Path"][len("History.db"):]),
              "single: %s: hash" % line["Path"])


def test_large_plist(r, folder):
    """A property list large enough to be scanned in parts: every row keeps its source."""
    user = os.path.join(folder, "big", "dave")
    plist = os.path.join(user, "AppData", "Roaming", "Apple Computer", "Safari", "History.plist")
    os.makedirs(os.path.dirname(plist))
    subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "bench", "gen_history.py"),
                    plist, "--entries", "60000"], check=True)
    out = r.path("big.csv")
    rc, _, err = r.run("--format", "csv", "-o", out, os.path.join(folder, "big"))
    check(rc == 0, "large plist: exit %d %r" % (rc, err))
    rows = list(csv.reader(io.StringIO(ex.read(out).decode(), newline="")))
    sources = {row[-1] for row in rows[1:]}
    check(len(rows) == 60001 and sources == {"Windows: History.plist"},
          "large plist: %d rows, sources %r" % (len(rows) - 1, sources))


def main():
    exporter = os.path.abspath(sys.argv[1])
    if not os.path.exists(os.path.join(os.path.dirname(exporter), "plutil")):
        print("skipped: no converter beside the exporter")
        sys.exit(ex.SKIP)
    with tempfile.TemporaryDirectory(prefix="wg-folder-") as folder:
        r = ex.Runner(exporter, folder)
        evidence = r.path("evidence")
        trees.mac_home(os.path.join(evidence, "alice"), names_in_wal=True)
        trees.backup(os.path.join(evidence, "phone"))
        trees.windows_user(os.path.join(evidence, "carol"))
        trees.encrypted(os.path.join(evidence, "locked"))
        test_folder(r, evidence)
        test_encrypted_alone(r, evidence)
        test_single_file(r, evidence)
        test_large_plist(r, folder)
    if ex.failures:
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    main()
