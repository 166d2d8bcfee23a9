#!/usr/bin/env python3
"""History.db benchmark: reading a large browser history database.

    bench/bench_db.py [--build build] [--items 200000] [--visits 400000] [--runs 5] [--no-wine]

The database comes from tests/history/make_history_db.py (large, seed 7). Two comparisons,
each in one run, taking turns after a warm-up, each run measured as a whole process:

1. natively, wayglean-export writing a CSV report to /dev/null against Debian's sqlite3
   command running the reader's own query (taken from history/history_db.cpp) on the database,
   read-only, to /dev/null: wall time and peak resident memory from /usr/bin/time;
2. under Wine on a virtual display, the main dialog's load (bench_load.exe: Show History until
   the list holds every row) against wayglean-export.exe on the same file.

Prints the medians and the median of the per-round ratios.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def reader_query():
    with open(os.path.join(ROOT, "history", "history_db.cpp")) as f:
        source = f.read()
    body = re.search(r"kRowsQuery\[\] =\n(.*?);\n", source, re.S).group(1)
    return "".join(re.findall(r'"(.*?)"', body))


def timed(command, stdout=subprocess.DEVNULL):
    with tempfile.NamedTemporaryFile("r") as times:
        subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %M"] + command,
                       stdout=stdout, check=True)
        wall, peak_kib = times.read().split()[-2:]
    return float(wall), int(peak_kib) / 1024


def native(build, db, runs):
    exporter = [os.path.join(build, "bin", "wayglean-export"), "--format", "csv",
                "-o", "/dev/null", db]
    peer = ["sqlite3", "-readonly", db, reader_query()]
    ours, theirs = [], []
    for round_ in range(runs + 1):
        a, b = timed(exporter), timed(peer)
        if round_:  # the first round warms the file cache
            ours.append(a)
            theirs.append(b)
    ratios = [a[0] / b[0] for a, b in zip(ours, theirs)]
    print("| exporter (s) | sqlite3 (s) | time exporter/sqlite3 | exporter peak (MiB) | "
          "sqlite3 peak (MiB) |")
    print("|---:|---:|---:|---:|---:|")
    print("| %.2f | %.2f | %.2f | %.0f | %.0f |" % (
        statistics.median(a[0] for a in ours), statistics.median(b[0] for b in theirs),
        statistics.median(ratios), statistics.median(a[1] for a in ours),
        statistics.median(b[1] for b in theirs)))


def wine(build, db, items, runs):
    bin_dir = os.path.join(build, "win64", "bin")
    for name in ("bench_load.exe", "wayglean-export.exe"):
        if not os.path.exists(os.path.join(bin_dir, name)):
            sys.exit("bench: %s is missing; build first" % os.path.join(bin_dir, name))
    prefix = os.path.join(build, "bench", "loading", "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", TZ="UTC")
    subprocess.run([os.path.join(ROOT, "tests", "win", "ensure-prefix.sh"), prefix], env=env,
                   check=True)
    winpath = "Z:" + db.replace("/", "\\")
    line = subprocess.run(
        ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "wine",
         os.path.join(bin_dir, "bench_load.exe"), winpath, str(items), str(runs)],
        env=env, check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
    values = dict(pair.split("=") for pair in line.split())
    subprocess.run(["wineserver", "-k"], env=env, check=False)
    print("| exporter.exe (s) | Show History to last row (s) | load/exporter | "
          "program peak (MiB) | longest busy stretch (ms) |")
    print("|---:|---:|---:|---:|---:|")
    print("| %s | %s | %s | %s | %s |" % (values["peer_s"], values["load_s"], values["ratio"],
                                          values["program_peak_mib"], values["longest_busy_ms"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--items", type=int, default=200000)
    parser.add_argument("--visits", type=int, default=400000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-wine", action="store_true")
    args = parser.parse_args()
    if not shutil.which("sqlite3"):
        sys.exit("bench: the sqlite3 command is missing (scripts/setup.sh installs it)")
    build = os.path.abspath(args.build)
    work = os.path.join(build, "bench", "db")
    os.makedirs(work, exist_ok=True)
    db = os.path.join(work, "History-%d-%d.db" % (args.items, args.visits))
    if not os.path.exists(db):
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "history", "make_history_db.py"),
                        "large", db, "--items", str(args.items), "--visits", str(args.visits),
                        "--seed", "7"], check=True)
    native(build, db, args.runs)
    if not args.no_wine:
        wine(build, db, args.items, args.runs)


if __name__ == "__main__":
    main()
