#!/usr/bin/env python3
"""Loading a whole folder against loading each of its histories on its own.

    bench/bench_folder_load.py [--bin build/bin] [--items 50000] [--runs 7] [--tree DIR]

The folder (made once into DIR, or a temporary folder) holds 5 histories: a Mac home folder
whose default profile and two named profiles are History.db files of ITEMS sites and twice as
many visits each (made by tests/history/make_history_db.py, seeds 7, 8 and 9; the default one
with a write-ahead log beside it holding more sites), SafariTabs.db naming the profiles, a
Windows user folder's History.plist of ITEMS entries (bench/gen_history.py) and a History.db
copied to an unusual place (seed 10).

Two whole-process commands take turns, after one warm-up round (the file cache warm for both),
each measured for wall and CPU time (user + system) by /usr/bin/time:
    folder   wayglean-export --format csv --inventory INV -o /dev/null TREE: the search, every
             history copied, hashed and read, every original hashed again after the load, the
             inventory written
    each     wayglean-export --format csv -o /dev/null HISTORY, once for each of the 5
             histories, one process after another: the sum of loading each history on its own
Both write the same sites' report, to /dev/null so that no run waits on the disk for it. Prints
the medians and the median of the per-round ratios.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "sources"))
sys.path.insert(0, os.path.join(ROOT, "tests", "history"))
import make_history_db  # noqa: E402
import make_source_tree  # noqa: E402

PROFILES = os.path.join(make_source_tree.CONTAINER, "Profiles")


def large_db(path, items, seed, log_items=0):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    make_history_db.large(path, items, items * 2, seed)
    if log_items:
        # Sites written since the last checkpoint: in the log only, as a running browser leaves
        # them. The copy of the file taken while the connection is open keeps the log beside it.
        with tempfile.TemporaryDirectory() as scratch:
            live = os.path.join(scratch, "History.db")
            shutil.copyfile(path, live)
            db = make_history_db.sqlite3.connect(live)
            db.execute("PRAGMA journal_mode=wal")
            db.execute("PRAGMA wal_autocheckpoint=0")
            start = items + 1
            make_history_db.insert(db, [
                (i, "http://log.example/%d" % i, 1, [(items * 2 + i, 700000000.0 + i, "log %d" % i)])
                for i in range(start, start + log_items)])
            db.commit()
            for suffix in ("", "-wal"):
                shutil.copyfile(live + suffix, path + suffix)
            db.close()


def make_tree(tree, items):
    home = os.path.join(tree, "Users", "alice")
    large_db(os.path.join(home, "Library", "Safari", "History.db"), items, 7, items // 10)
    large_db(os.path.join(home, PROFILES, make_source_tree.WORK_UUID, "History.db"), items, 8)
    large_db(os.path.join(home, PROFILES, make_source_tree.TRAVEL_UUID, "History.db"), items, 9)
    make_source_tree.tabs_db(os.path.join(home, make_source_tree.CONTAINER, "SafariTabs.db"),
                             [(make_source_tree.WORK_UUID, "Work"),
                              (make_source_tree.TRAVEL_UUID, "Travel")])
    plist = os.path.join(tree, "Users", "bob", "AppData", "Roaming", "Apple Computer", "Safari",
                         "History.plist")
    os.makedirs(os.path.dirname(plist))
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_history.py"), plist,
                    "--entries", str(items)], check=True)
    large_db(os.path.join(tree, "Evidence", "seized", "History.db"), items, 10)


def histories(tree):
    found = []
    for folder, _, files in os.walk(tree):
        found += [os.path.join(folder, name) for name in files
                  if name in ("History.db", "History.plist")]
    return sorted(found)


def timed(command):
    with tempfile.NamedTemporaryFile("r") as times:
        subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %U %S"] + command,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall, user, system = (float(x) for x in times.read().split()[-3:])
        return wall, user + system


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--items", type=int, default=50000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--tree")
    args = parser.parse_args()

    scratch = tempfile.TemporaryDirectory()
    tree = args.tree or os.path.join(scratch.name, "tree")
    if not os.path.isdir(tree):
        make_tree(tree, args.items)
    files = histories(tree)
    size = sum(os.path.getsize(f) for f in files) + sum(
        os.path.getsize(f + "-wal") for f in files if os.path.exists(f + "-wal"))
    print("%d histories, %.1f MB with their logs" % (len(files), size / 1e6))

    exporter = os.path.join(args.bin, "wayglean-export")
    out = "/dev/null"
    folder = [exporter, "--format", "csv", "--inventory", os.path.join(scratch.name, "inv.csv"),
              "-o", out, tree]
    # One process after another, as a person would load them: a shell that stops at a failure.
    each = ["sh", "-c", " && ".join(
        '"%s" --format csv -o "%s" "%s"' % (exporter, out, f) for f in files)]
    ours, theirs = [], []
    for round_ in range(args.runs + 1):
        a, b = timed(folder), timed(each)
        if round_:
            ours.append(a)
            theirs.append(b)
    ratios = [a[0] / b[0] for a, b in zip(ours, theirs)]
    cpu_ratios = [a[1] / b[1] for a, b in zip(ours, theirs)]
    print("| histories | folder wall (s) | each on its own, summed (s) | folder / sum | "
          "folder CPU (s) | sum CPU (s) | CPU folder / sum |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    print("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |" % (
        len(files), statistics.median(a[0] for a in ours), statistics.median(b[0] for b in theirs),
        statistics.median(ratios), statistics.median(a[1] for a in ours),
        statistics.median(b[1] for b in theirs), statistics.median(cpu_ratios)))
    scratch.cleanup()


if __name__ == "__main__":
    main()
