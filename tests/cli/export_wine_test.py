#!/usr/bin/env python3
"""wayglean-export.exe under Wine with paths that the ANSI calls cannot take: a history, the
temporary folder its private copy goes to and the report under folders named in other scripts,
and a history under a path of more than 260 characters. Each report must be the one the native
exporter writes, the temporary folder must be left empty and the history untouched.

    export_wine_test.py NATIVE_EXPORTER

A folder too (a Mac home and an iPhone backup, under a name in another script): the timeline
and the inventory must be the native exporter's, but for the files' Windows paths.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_timeline(src, prefix, exporter, native, folder, env):
    """A timeline of the visits that a search in another script finds: the native exporter's
    lines, but for the file each names, which is the Windows path it was given."""
    history = os.path.join(folder, "History.db")
    expected = os.path.join(folder, "expected.jsonl")
    subprocess.run([native, "--format", "jsonl", "--visits", "--search", "\u00c9", "-o", expected,
                    history], check=True, env=env)
    timeline = os.path.join(folder, "\u62a5\u544a.jsonl")
    result = subprocess.run(
        [os.path.join(src, "tests", "win", "run-wine.sh"), prefix, windows_path(exporter),
         "--format", "jsonl", "--visits", "--search", "\u00c9", "-o", windows_path(timeline),
         windows_path(history)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
        env=env)
    check(result.returncode == 0, "timeline: exit %d: %s" % (
        result.returncode, result.stderr.decode(errors="replace").strip()))
    if not os.path.isfile(timeline):
        check(False, "timeline: none written")
        return
    with open(timeline, "rb") as a, open(expected, "rb") as b:
        got, want = a.read().decode(), b.read().decode()
    check(want.count("\n") == 2 and "\r" not in got, "timeline: %r" % got)
    check(got == want.replace(json.dumps(history, ensure_ascii=False),
                              json.dumps(windows_path(history), ensure_ascii=False)),
          "timeline: the lines differ from the native ones: %r" % got)


def snapshot(root):
    return {os.path.relpath(os.path.join(folder, name), root):
            (os.lstat(os.path.join(folder, name)).st_mtime_ns,
             digest(os.path.join(folder, name)) if name in files else None)
            for folder, dirs, files in os.walk(root) for name in dirs + files}


def check_folder(src, prefix, exporter, native, work, env):
    sys.path.insert(0, os.path.join(src, "tests", "sources"))
    import make_source_tree as trees
    evidence = os.path.join(work, "Dossier été")
    trees.mac_home(os.path.join(evidence, "alice"), names_in_wal=True)
    trees.backup(os.path.join(evidence, "手机"))
    trees.encrypted(os.path.join(evidence, "locked"))
    before = snapshot(evidence)
    expected, expected_inventory = (os.path.join(work, n) for n in ("folder.jsonl", "folder.csv"))
    subprocess.run([native, "--format", "jsonl", "--inventory", expected_inventory, "-o", expected,
                    evidence], check=True, env=env, stderr=subprocess.DEVNULL)
    timeline, inventory = (os.path.join(work, n) for n in ("wine.jsonl", "wine.csv"))
    result = subprocess.run(
        [os.path.join(src, "tests", "win", "run-wine.sh"), prefix, windows_path(exporter),
         "--format", "jsonl", "--inventory", windows_path(inventory), "-o", windows_path(timeline),
         windows_path(evidence)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
        env=env)
    err = result.stderr.decode(errors="replace")
    check(result.returncode == 0 and "iPhone backup (encrypted) (locked)" in err,
          "folder: exit %d: %s" % (result.returncode, err.strip()))
    if not os.path.isfile(timeline) or not os.path.isfile(inventory):
        check(False, "folder: no timeline or inventory written")
        return
    with open(timeline, encoding="utf-8") as a, open(expected, encoding="utf-8") as b:
        got, want = [json.loads(line) for line in a], [json.loads(line) for line in b]
    for entry in want:
        entry["source_file"] = windows_path(entry["source_file"])
    check(len(want) == 17 and got == want, "folder: the timeline differs from the native one")
    with open(inventory, "rb") as a, open(expected_inventory, "rb") as b:
        check(a.read() == b.read(), "folder: the inventory differs from the native one")
    check(snapshot(evidence) == before, "folder: the evidence changed")


def main():
    native = sys.argv[1]
    src = os.environ["WG_SOURCE_DIR"]
    exporter = os.path.join(os.environ["WG_WIN64_BIN"], "wayglean-export.exe")
    prefix = os.environ["WG_WINEPREFIX"]
    make_db = os.path.join(src, "tests", "history", "make_history_db.py")
    env = dict(os.environ, TZ="UTC")
    # Wine spells a Unix file name in the locale's character set.
    if "UTF-8" not in env.get("LANG", "").upper().replace("UTF8", "UTF-8"):
        env["LANG"] = "C.UTF-8"

    work = tempfile.mkdtemp(prefix="wg-wine-paths-")
    try:
        base = os.path.join(work, "Donn\u00e9es", "\u65e5\u672c")
        temp = os.path.join(base, "\u4e34\u65f6")
        deep = os.path.join(base, *[letter * 60 for letter in "abcde"])
        os.makedirs(temp)
        os.makedirs(deep)
        for folder in (base, deep):
            history = os.path.join(folder, "History.db")
            subprocess.run([sys.executable, make_db, "rules", history], check=True)
            before = digest(history), sorted(os.listdir(folder))
            expected = os.path.join(work, "expected.csv")
            subprocess.run([native, "--format", "csv", "-o", expected, history], check=True, env=env)
            report = os.path.join(base, "\u62a5\u544a.csv")
            # The system's temporary folder is the prefix's own unless the process is told
            # otherwise: the command interpreter tells the exporter.
            command = "set TEMP=%s&& set TMP=%s&& %s --format csv -o %s %s" % (
                windows_path(temp), windows_path(temp), windows_path(exporter),
                windows_path(report), windows_path(history))
            label = "%d characters" % len(windows_path(history))
            result = subprocess.run(
                [os.path.join(src, "tests", "win", "run-wine.sh"), prefix, "cmd", "/c", command],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, env=env)
            check(result.returncode == 0, "%s: exit %d: %s" % (
                label, result.returncode, result.stderr.decode(errors="replace").strip()))
            if os.path.isfile(report):
                with open(report, "rb") as a, open(expected, "rb") as b:
                    check(a.read() == b.read(), "%s: the report differs from the native one" % label)
                os.remove(report)
            else:
                check(False, "%s: no report" % label)
            check(os.listdir(temp) == [], "%s: left in the temporary folder: %r" % (
                label, os.listdir(temp)))
            check((digest(history), sorted(os.listdir(folder))) == before,
                  "%s: the history or its folder changed: %r" % (label, os.listdir(folder)))
        check(len(windows_path(os.path.join(deep, "History.db"))) > 260, "the deep path is short")
        check_timeline(src, prefix, exporter, native, base, env)
        check_folder(src, prefix, exporter, native, work, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("export under Wine: paths in other scripts and over 260 characters read and written")


if __name__ == "__main__":
    main()
