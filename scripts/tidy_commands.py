#!/usr/bin/env python3
"""Writes the compile commands scripts/tidy.sh checks: one per project source, from the native
build's compile_commands.json and the x86_64 Windows build's.

The native build's command checks every source it compiles. The Windows build's checks the
sources that only it compiles, and the shared ones that hold code for Windows alone (_WIN32),
so that each line of code is checked as some build compiles it, once.

    tidy_commands.py ROOT NATIVE_DB WIN64_DB OUT_NATIVE_DIR OUT_WIN64_DIR
"""
import json
import os
import sys

FOLDERS = ("app", "bench", "cli", "commands", "controls", "core", "framework", "history", "plutil",
           "recovery", "removal", "reports", "resources", "sources", "tests", "update")


def own_sources(root, db_path):
    """The project's sources in a compile database, each with its first command. A source
    compiled by several targets (a test that builds a library's sources in with sanitizers) is
    checked once; the layering probe built where it must fail to compile is left out."""
    chosen = {}
    for entry in json.load(open(db_path)):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        rel = os.path.relpath(path, root)
        if rel.split(os.sep)[0] not in FOLDERS or path in chosen:
            continue
        if "layering_probe_unnamed" in entry.get("command", "") + entry.get("output", ""):
            continue
        chosen[path] = dict(entry, file=path)
    return chosen


def write(folder, entries):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "compile_commands.json"), "w") as out:
        json.dump(entries, out, indent=1)
    with open(os.path.join(folder, "files.txt"), "w") as out:
        out.write("".join(e["file"] + "\n" for e in entries))


def main():
    root, native_db, win_db, out_native, out_win = sys.argv[1:]
    root = os.path.realpath(root)
    native = own_sources(root, native_db)
    win = own_sources(root, win_db)

    def windows_code(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            return "_WIN32" in f.read()

    win_checked = [e for p, e in win.items() if p not in native or windows_code(p)]
    write(out_native, sorted(native.values(), key=lambda e: e["file"]))
    write(out_win, sorted(win_checked, key=lambda e: e["file"]))


if __name__ == "__main__":
    main()
