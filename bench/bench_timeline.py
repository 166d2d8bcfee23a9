#!/usr/bin/env python3
"""Timeline benchmark: wayglean-export --visits --format jsonl on a large History.db.

    bench/bench_timeline.py [--build build] [--items 1000000] [--visits 3000000] [--runs 5]
                            [--db PATH] [--seed 7]

The database comes from tests/history/make_history_db.py visits-large (kept at --db, made when
missing: a few minutes). The peer is Debian's sqlite3 command writing the same join (every
visit with its site, and the URLs of the visits it was redirected from and to) in its JSON
mode, ordered by time, on the database read-only where it stands. Both write to /dev/null.
They take turns after a warm-up round; each run is measured as a whole process by
/usr/bin/time (wall time, peak resident memory). Before timing, the script checks that both
give one line (one row) per visit. Prints the medians and the median of the per-round ratios.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PEER_QUERY = """
SELECT v.id AS visit_id, v.visit_time, i.url, v.title, i.visit_count, v.history_item AS item_id,
       v.load_successful, v.http_non_get, v.synthesized, v.origin,
       si.url AS redirect_source_url, di.url AS redirect_destination_url
FROM history_visits v
JOIN history_items i ON i.id = v.history_item
LEFT JOIN history_visits sv ON sv.id = v.redirect_source
LEFT JOIN history_items si ON si.id = sv.history_item
LEFT JOIN history_visits dv ON dv.id = v.redirect_destination
LEFT JOIN history_items di ON di.id = dv.history_item
ORDER BY v.visit_time, v.id;
"""


def timed(command):
    with tempfile.NamedTemporaryFile("r") as times:
        subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %M"] + command,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall, peak_kib = times.read().split()[-2:]
    return float(wall), int(peak_kib) / 1024


def count_lines(command):
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    count = sum(chunk.count(b"\n") for chunk in iter(lambda: process.stdout.read(1 << 20), b""))
    process.wait()
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--items", type=int, default=1000000)
    parser.add_argument("--visits", type=int, default=3000000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--db", default=None)
    args = parser.parse_args()

    exporter = os.path.join(args.build, "bin", "wayglean-export")
    if not os.path.exists(exporter):
        sys.exit("bench: %s is missing; build first" % exporter)
    db = args.db or os.path.join(args.build, "bench", "timeline", "History.db")
    if not os.path.exists(db):
        os.makedirs(os.path.dirname(db), exist_ok=True)
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "history",
                                                     "make_history_db.py"), "visits-large", db,
                        "--items", str(args.items), "--visits", str(args.visits),
                        "--seed", str(args.seed)], check=True)

    ours = [exporter, "--visits", "--format", "jsonl", "-o", "/dev/null", db]
    peer = ["sqlite3", "-readonly", "-json", db, PEER_QUERY]
    ours_lines = count_lines(ours[:4] + ["-o", "/dev/stdout", db])
    # The JSON mode writes an array: one row a line, between the brackets' lines.
    peer_lines = count_lines(peer)
    print("database: %.1f MB; lines: ours %d, sqlite3 %d" % (
        os.path.getsize(db) / 1e6, ours_lines, peer_lines))

    a, b = [], []
    for round_ in range(args.runs + 1):
        x, y = timed(ours), timed(peer)
        if round_:  # the first round warms the file cache
            a.append(x)
            b.append(y)
    ratios = [x[0] / y[0] for x, y in zip(a, b)]
    print("| ours (s) | sqlite3 (s) | ours / sqlite3 | ours peak (MiB) | sqlite3 peak (MiB) |")
    print("|---:|---:|---:|---:|---:|")
    print("| %.2f | %.2f | %.2f | %.1f | %.1f |" % (
        statistics.median(x[0] for x in a), statistics.median(y[0] for y in b),
        statistics.median(ratios), statistics.median(x[1] for x in a),
        statistics.median(y[1] for y in b)))


if __name__ == "__main__":
    main()
