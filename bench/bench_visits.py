#!/usr/bin/env python3
"""Visits view benchmark: the main dialog's Visits view on a large History.db under Wine.

    bench/bench_visits.py [--build build] [--items 1000000] [--visits 3000000] [--runs 3]
                          [--db PATH] [--seed 7] [--native-check N] [NEEDLE ...]

The database comes from tests/history/make_history_db.py visits-large (kept at --db, made when
missing: a few minutes), the one bench_timeline.py reads.

Under Wine on a virtual display, bench_visits.exe (bench/visits_bench_win.cpp) loads it in the
real main dialog, switches to the Visits view, searches, filters by a date range and sorts,
timing each step and the longest busy stretch of the dialog's thread, with the working set;
its peer, timed inside Windows in turns with the load, is sqlite_query.exe running the join the
view shows, the sqlite3 command's list mode built for Windows from the program's own SQLite (no
sqlite3 command for Windows comes with the system's packages).

With --native-check N, the stand-in is first measured natively against Debian's sqlite3
command on the same query (N pairs after a warm-up, whole processes, rows to /dev/null), to
show what it stands for. Prints the figures as key=value lines and the database's size.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def peer_query():
    with open(os.path.join(ROOT, "bench", "visits_bench_win.cpp")) as f:
        source = f.read()
    body = re.search(r"kPeerQuery\[\] =\n(.*?);\n", source, re.S).group(1)
    return "".join(re.findall(r'"(.*?)"', body))


def timed(command):
    with tempfile.NamedTemporaryFile("r") as times:
        subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %U %S %M"] + command,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall, user, system, peak_kib = times.read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak_kib) / 1024


def native_check(build, db, runs):
    stand_in = os.path.join(build, "bin", "sqlite_query")
    if not os.path.exists(stand_in):
        sys.exit("bench: %s is missing; build the native sqlite_query first" % stand_in)
    ours = [stand_in, db, peer_query(), "/dev/null"]
    command = ["sqlite3", "-readonly", db, peer_query()]
    a, b = [], []
    for round_ in range(runs + 1):
        x, y = timed(ours), timed(command)
        if round_:
            a.append(x)
            b.append(y)
    print("native_stand_in_s=%.2f" % statistics.median(x[0] for x in a))
    print("native_sqlite3_s=%.2f" % statistics.median(y[0] for y in b))
    print("native_stand_in_cpu_s=%.2f" % statistics.median(x[1] for x in a))
    print("native_sqlite3_cpu_s=%.2f" % statistics.median(y[1] for y in b))
    print("native_stand_in_over_sqlite3=%.2f" % statistics.median(
        x[0] / y[0] for x, y in zip(a, b)))
    print("native_stand_in_peak_mib=%.1f" % statistics.median(x[2] for x in a))
    print("native_sqlite3_peak_mib=%.1f" % statistics.median(y[2] for y in b))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--items", type=int, default=1000000)
    parser.add_argument("--visits", type=int, default=3000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--db", default=None)
    parser.add_argument("--native-check", type=int, default=0)
    parser.add_argument("--no-peer", action="store_true",
                        help="the window alone: the peer takes minutes under Wine")
    parser.add_argument("needles", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bin_dir = os.path.join(build, "win64", "bin")
    for name in ("bench_visits.exe", "sqlite_query.exe"):
        if not os.path.exists(os.path.join(bin_dir, name)):
            sys.exit("bench: %s is missing; build first" % os.path.join(bin_dir, name))
    db = os.path.abspath(args.db or os.path.join(build, "bench", "timeline", "History.db"))
    if not os.path.exists(db):
        os.makedirs(os.path.dirname(db), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "history",
                                                     "make_history_db.py"), "visits-large", db,
                        "--items", str(args.items), "--visits", str(args.visits),
                        "--seed", str(args.seed)], check=True)
    print("database_mib=%.1f" % (os.path.getsize(db) / 2**20))
    print("load_average_before=%.1f" % os.getloadavg()[0])
    if args.native_check:
        native_check(build, db, args.native_check)

    prefix = os.path.join(build, "bench", "loading", "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", TZ="UTC",
               WG_BENCH_NO_PEER="1" if args.no_peer else "0")
    subprocess.run([os.path.join(ROOT, "tests", "win", "ensure-prefix.sh"), prefix], env=env,
                   check=True)
    winpath = "Z:" + db.replace("/", "\\")
    result = subprocess.run(
        ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "wine",
         os.path.join(bin_dir, "bench_visits.exe"), winpath, str(args.items), str(args.visits),
         str(args.runs)] + args.needles,
        env=env, check=True, stdout=subprocess.PIPE).stdout
    subprocess.run(["wineserver", "-k"], env=env, check=False)
    sys.stdout.write(result.decode("utf-8").replace("\r", ""))
    print("load_average_after=%.1f" % os.getloadavg()[0])


if __name__ == "__main__":
    main()
