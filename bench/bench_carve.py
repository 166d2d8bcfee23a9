#!/usr/bin/env python3
"""Recovery benchmark: carving a large browser history database with its write-ahead log.

    bench/bench_carve.py [--build build] [--sizes 256,1024] [--runs 3] [--work DIR]

For each size (MiB of database) a History.db is generated with Python's sqlite3 (the browser's
tables, visits with titles, seed 7; in --work or a temporary folder, removed after): filled, a
range of 20,000 visits cleared and checkpointed (freeblocks and free pages in the file), then
another 20,000 cleared in the write-ahead log, which is left as a browser that is still running
leaves it (not checkpointed). As many records are to be found at every size, so that memory
can be seen not to grow with the file.

Each run is a whole process, measured with /usr/bin/time (wall time, CPU time, peak resident
memory): wayglean-carve on the database (its log beside it) writing its JSON lines to
/dev/null, and as the peer Debian's sqlite3 reading every row of the four tables from the same
files read-only, a column of each row decoded and nothing printed (a scan of the live rows, the
least any reader of the file does). They take turns, round after round, after a warm-up.
Printed: the sizes read, the medians, MB/s of database and log read by wayglean-carve by wall
time and by CPU time (the machines are shared: the CPU time is the one core's own work), and
the median of the per-round ratios of wall time.
"""
import argparse
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "recovery"))
import make_safari_db  # noqa: E402  (the browser's schema, as the tests make it)

CLEARED = 20000


def generate(path, mib):
    rng = random.Random(7)
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA secure_delete=OFF")
    db.execute("PRAGMA journal_mode=WAL")
    db.executescript(make_safari_db.SCHEMA)
    words = make_safari_db.WORDS
    # About 150 bytes a visit with its share of its item and the index entries; an item for
    # every 4 visits.
    visits = mib * 1024 * 1024 // 150
    items = visits // 4 + 1
    db.execute("BEGIN")
    db.executemany(
        "INSERT INTO history_items (id, url, domain_expansion, visit_count, daily_visit_counts, "
        "should_recompute_derived_visit_counts, visit_count_score) VALUES (?, ?, ?, 4, ?, 0, ?)",
        ((i, "https://www.%s%d.example/%s/%d" % (rng.choice(words), i, rng.choice(words), i),
          rng.choice(words), b"\x04\x00\x00\x01", rng.randint(0, 1000))
         for i in range(1, items + 1)))
    db.executemany(
        "INSERT INTO history_visits (id, history_item, visit_time, title, origin, generation, "
        "score) VALUES (?, ?, ?, ?, ?, ?, ?)",
        ((v, v % items + 1, 600000000.0 + v * 7.25,
          "%s %s \u2014 page %d" % (rng.choice(words).title(), rng.choice(words), v),
          v % 2, v % 4, v % 100) for v in range(1, visits + 1)))
    db.execute("INSERT INTO metadata (key, value) VALUES ('version', 20)")
    db.execute("COMMIT")
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    first = visits // 3
    db.execute("DELETE FROM history_visits WHERE id > ? AND id <= ?", (first, first + CLEARED))
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.execute("PRAGMA wal_autocheckpoint=0")
    second = 2 * visits // 3
    db.execute("DELETE FROM history_visits WHERE id > ? AND id <= ?", (second, second + CLEARED))
    # Left without closing, as a browser that is still running leaves it: closing would
    # checkpoint the log into the file.
    sys.stdout.flush()
    os._exit(0)


def timed(command, stdout=subprocess.DEVNULL):
    """Wall seconds, CPU seconds (user and system) and peak resident MiB of one run."""
    with tempfile.NamedTemporaryFile("r") as times:
        subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %U %S %M"] + command,
                       stdout=stdout, check=True)
        wall, user, system, peak_kib = times.read().split()[-4:]
    return float(wall), float(user) + float(system), int(peak_kib) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--sizes", default="256,1024")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", help="the folder for the generated files (default: a new one "
                        "in the system's temporary folder, removed at the end)")
    parser.add_argument("--generate", nargs=2, metavar=("PATH", "MIB"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.generate:
        generate(args.generate[0], int(args.generate[1]))
    carver = os.path.join(args.build, "bin", "wayglean-carve")
    if not os.path.isfile(carver):
        sys.exit("bench: no %s; build first" % carver)
    # Every row of the four tables read and a column of each decoded, nothing printed.
    scan = ("SELECT count(*), max(length(url)) FROM history_items;"
            "SELECT count(*), max(visit_time), max(length(title)) FROM history_visits;"
            "SELECT count(*), max(end_time) FROM history_tombstones;"
            "SELECT count(*), max(length(key)) FROM metadata")

    print("| database MiB | log MiB | records | ours s | ours CPU s | sqlite3 s | ours MB/s "
          "(wall) | ours MB/s (CPU) | ours MiB | sqlite3 MiB | time ours/sqlite3 |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for mib in (int(s) for s in args.sizes.split(",")):
        with tempfile.TemporaryDirectory(dir=args.work) as scratch:
            path = os.path.join(scratch, "History.db")
            subprocess.run([sys.executable, os.path.abspath(__file__), "--generate", path,
                            str(mib)], check=True)
            sizes = [os.path.getsize(path + s) for s in ("", "-wal")]
            records = subprocess.run([carver, path], capture_output=True,
                                     check=True).stdout.count(b"\n")
            ours, theirs = [], []
            peer = ["sqlite3", "-readonly", path, scan]
            for round_ in range(args.runs + 1):
                a = timed([carver, path])
                b = timed(peer)
                if round_:
                    ours.append(a)
                    theirs.append(b)
            o_wall = statistics.median(r[0] for r in ours)
            o_cpu = statistics.median(r[1] for r in ours)
            t_wall = statistics.median(r[0] for r in theirs)
            ratio = statistics.median(a[0] / b[0] for a, b in zip(ours, theirs))
            megabytes = sum(sizes) / 1e6
            print("| %d | %.1f | %d | %.2f | %.2f | %.2f | %.0f | %.0f | %.0f | %.0f | %.2f |" % (
                sizes[0] >> 20, sizes[1] / 2 ** 20, records, o_wall, o_cpu, t_wall,
                megabytes / o_wall, megabytes / o_cpu, statistics.median(r[2] for r in ours),
                statistics.median(r[2] for r in theirs), ratio))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
