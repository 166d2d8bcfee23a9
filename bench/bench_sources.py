#!/usr/bin/env python3
"""Searching a folder for its histories: a tree of 100,000 files with 5 histories in it.

    bench/bench_sources.py [--bin build/bin] [--files 100000] [--runs 7] [--tree DIR]

The tree (made once into DIR, or a temporary folder) is a disk as an examiner receives it:
folders of ordinary files up to 8 deep, a Mac home folder (the default profile and two named
profiles, SafariTabs.db naming them: 3 histories), a Windows user folder (1) and a history
copied to an unusual place (1), all made by tests/sources/make_source_tree.py. Every file
counts toward the total.

Two whole-process commands take turns, after one warm-up round (the file cache warm for
both), each measured for wall and CPU time (user + system) by /usr/bin/time:
    find_sources DIR   our search (bench/find_sources.cpp): walk, name checks, the tabs
                       database and the unusual history copied and read, labels
    find DIR ...       GNU find walking the same tree to the same depth, printing the files
                       under the five names the search looks at: a walk with no reading at all
Prints the medians and the median of the per-round ratios, and our search's own time as it
measures it inside the process.
"""
import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "sources"))
import make_source_tree  # noqa: E402

NAMES = ["History.db", "History.plist", "Manifest.db", "Manifest.plist", "SafariTabs.db"]
WORDS = ["Documents", "Photos", "Projects", "src", "build", "cache", "node_modules", "lib",
         "assets", "notes", "2023", "2024", "old", "backup", "misc", "data"]
EXTENSIONS = [".txt", ".jpg", ".png", ".js", ".json", ".md", ".pdf", ".c", ".h", ".html"]


def count_files(root):
    return sum(len(files) for _, _, files in os.walk(root))


def make_tree(root, files):
    make_source_tree.mac_home(os.path.join(root, "Users", "alice"))
    make_source_tree.windows_user(os.path.join(root, "Users", "bob"))
    make_source_tree.history_db(os.path.join(root, "Evidence", "seized", "History.db"), "seized")
    rng = random.Random(7)
    left = files - count_files(root)
    folders = [root]
    while left > 0:
        parent = rng.choice(folders)
        depth = os.path.relpath(parent, root).count(os.sep) + (parent != root)
        if depth >= 8:
            continue
        folder = os.path.join(parent, "%s-%d" % (rng.choice(WORDS), len(folders)))
        os.makedirs(folder)
        folders.append(folder)
        for i in range(min(left, rng.randint(2, 14))):
            name = "%s-%d%s" % (rng.choice(WORDS).lower(), i, rng.choice(EXTENSIONS))
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"x" * rng.randint(0, 64))
            left -= 1
    return len(folders)


def timed(command):
    with tempfile.NamedTemporaryFile("r") as times:
        out = subprocess.run(["/usr/bin/time", "-o", times.name, "-f", "%e %U %S"] + command,
                             stdout=subprocess.PIPE, check=True, text=True).stdout
        wall, user, system = (float(x) for x in times.read().split()[-3:])
        return (wall, user + system), out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--tree")
    args = parser.parse_args()

    scratch = None
    tree = args.tree
    if not tree:
        scratch = tempfile.TemporaryDirectory()
        tree = os.path.join(scratch.name, "tree")
    if not os.path.isdir(tree):
        folders = make_tree(tree, args.files)
        print("made %s: %d folders" % (tree, folders))
    print("files in the tree: %d" % count_files(tree))

    ours = [os.path.join(args.bin, "find_sources"), tree]
    name_test = []
    for name in NAMES:
        name_test += (["-o"] if name_test else []) + ["-iname", name]
    peer = ["find", tree, "-maxdepth", "9", "("] + name_test + [")", "-print"]
    our_times, peer_times, inside = [], [], []
    for round_ in range(args.runs + 1):
        a, out = timed(ours)
        b, _ = timed(peer)
        if round_ == 0:
            print("our search: " + out.strip().splitlines()[-1])
            continue
        our_times.append(a)
        peer_times.append(b)
        inside.append(float(re.search(r"([\d.]+) s$", out.strip()).group(1)))
    def median(times, i):
        return statistics.median(t[i] for t in times)

    ratios = [a[0] / b[0] for a, b in zip(our_times, peer_times)]
    print("| files | find_sources wall (s) | find wall (s) | find_sources / find | "
          "find_sources CPU (s) | find CPU (s) | search inside (s) |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    print("| %d | %.3f | %.3f | %.2f | %.3f | %.3f | %.3f |" % (
        args.files, median(our_times, 0), median(peer_times, 0), statistics.median(ratios),
        median(our_times, 1), median(peer_times, 1), statistics.median(inside)))
    if scratch:
        scratch.cleanup()


if __name__ == "__main__":
    main()
