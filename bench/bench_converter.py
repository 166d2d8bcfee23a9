#!/usr/bin/env python3
"""Benchmarks our property-list converter against two peers, in one run.

    bench/bench_converter.py [--bin BUILD/bin] [--sizes 20000,200000,1000000] [--runs 5]

For each size, a history of that many entries is generated with bench/gen_history.py (the same
seed, so the same file every time) and converted from binary to XML by

  ours       BUILD/bin/plutil -convert xml1 -s -o OUT IN
  plistutil  plistutil -i IN -o OUT -f xml            (Debian's libplist-utils)
  plistlib   Python's plistlib: load, then dump as XML

The three take turns (one warm-up round, then RUNS rounds of ours, plistutil, plistlib), each
run measured as a whole process: wall seconds, and peak resident memory from /usr/bin/time.
The table gives medians and, against plistutil, the median of the per-round ratios, which
holds up when the machine's speed drifts during the run. Our output is checked against
plistutil's before anything is timed.

Needs /usr/bin/time (Debian package `time`) and plistutil (package `libplist-utils`); both are
in scripts/setup.sh.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PLISTLIB = ("import plistlib, sys\n"
            "with open(sys.argv[1], 'rb') as f: value = plistlib.load(f)\n"
            "with open(sys.argv[2], 'wb') as f: plistlib.dump(value, f, fmt=plistlib.FMT_XML)\n")


def commands(plutil, src, dst):
    return {
        "ours": [plutil, "-convert", "xml1", "-s", "-o", dst, src],
        "plistutil": ["plistutil", "-i", src, "-o", dst, "-f", "xml"],
        "plistlib": [sys.executable, "-c", PLISTLIB, src, dst],
    }


def measure(cmd):
    """Wall seconds and peak resident memory (KiB) of one run: the memory as /usr/bin/time
    reports it, the time taken here with more digits than it prints."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        run = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + cmd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        if run.returncode != 0:
            sys.exit(f"bench: {' '.join(cmd)} failed: {run.stderr.decode(errors='replace')}")
        rss = report.read().split()[-1]
    return wall, int(rss)


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = ""
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
            mem = f", {kib / 1024 / 1024:.0f} GiB"
    except (OSError, ValueError, IndexError):
        pass
    return f"{cpu}, {os.cpu_count()} cores{mem}, {platform.system()} {platform.release()}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default=os.environ.get("WG_BIN_DIR", os.path.join(ROOT, "build", "bin")),
                    help="folder holding our plutil (default: $WG_BIN_DIR or build/bin)")
    ap.add_argument("--sizes", default="20000,200000,1000000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "wayglean-bench"),
                    help="where the generated histories are kept between runs")
    args = ap.parse_args()

    plutil = os.path.join(args.bin, "plutil")
    for tool in (plutil, "/usr/bin/time", shutil.which("plistutil")):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit(f"bench: missing {tool or 'plistutil'} (build first; scripts/setup.sh installs the peers)")
    os.makedirs(args.work, exist_ok=True)
    print(f"machine: {machine()}")
    print(f"command: {' '.join([os.path.relpath(sys.argv[0], ROOT)] + sys.argv[1:])}\n")

    rows = []
    for entries in (int(s) for s in args.sizes.split(",")):
        src = os.path.join(args.work, f"history-{entries}.plist")
        if not os.path.exists(src):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_history.py"), src,
                            "--entries", str(entries)], check=True)
        dst = {name: os.path.join(args.work, f"out-{entries}-{name}.xml") for name in ("ours", "plistutil", "plistlib")}
        cmds = {name: commands(plutil, src, dst[name])[name] for name in dst}

        # The same text as the peer before any timing.
        for name in ("ours", "plistutil"):
            subprocess.run(cmds[name], check=True)
        with open(dst["ours"], "rb") as a, open(dst["plistutil"], "rb") as b:
            if a.read() != b.read():
                sys.exit(f"bench: our output for {entries} entries differs from plistutil's")

        runs = args.runs if entries <= 200000 else max(3, args.runs // 2)
        results = {name: [] for name in cmds}
        for round_no in range(runs + 1):
            for name, cmd in cmds.items():
                sample = measure(cmd)
                if round_no:  # round 0 warms the caches
                    results[name].append(sample)
        xml_mb = os.path.getsize(dst["ours"]) / 1e6
        for path in dst.values():
            os.remove(path)

        def med(name, i):
            return statistics.median(s[i] for s in results[name])

        time_ratio = statistics.median(o[0] / p[0] for o, p in zip(results["ours"], results["plistutil"]))
        mem_ratio = statistics.median(o[1] / p[1] for o, p in zip(results["ours"], results["plistutil"]))
        rows.append((entries, os.path.getsize(src) / 1e6, xml_mb, runs,
                     {name: (med(name, 0), med(name, 1) / 1024) for name in results}, time_ratio, mem_ratio))

    print("| entries | binary MB | XML MB | runs | ours s | plistutil s | plistlib s | ours MiB | plistutil MiB | plistlib MiB | time ours/plistutil | memory ours/plistutil |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for entries, bin_mb, xml_mb, runs, m, tr, mr in rows:
        print(f"| {entries:,} | {bin_mb:.1f} | {xml_mb:.1f} | {runs} | {m['ours'][0]:.2f} | {m['plistutil'][0]:.2f} | "
              f"{m['plistlib'][0]:.2f} | {m['ours'][1]:.0f} | {m['plistutil'][1]:.0f} | {m['plistlib'][1]:.0f} | "
              f"{tr:.3f} | {mr:.3f} |")
    if len(rows) > 1:
        print("\ngrowth of our wall time per entry, relative to the smallest size:")
        base = rows[0][4]["ours"][0] / rows[0][0]
        for entries, *_rest in rows:
            m = _rest[3]
            print(f"  {entries:,} entries: {m['ours'][0] / entries / base:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
