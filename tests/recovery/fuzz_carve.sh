#!/usr/bin/env bash
# Fuzzes the recovery with libFuzzer for a bounded time.
#
#   tests/recovery/fuzz_carve.sh [SECONDS]      (default 120)
#
# Builds the target with clang (address and undefined-behaviour sanitizers) in a scratch
# folder, from the sources of the recovery and core libraries as the build lists them; seeds
# the corpus with small databases from which rows were deleted (each followed by its
# write-ahead log or rollback journal, as fuzz_split.h cuts an input) and with the kept
# regression inputs, runs, and copies every crashing input into tests/recovery/regressions/,
# where the test run replays it. Exits 1 when the fuzzer found something. Needs
# scripts/setup.sh to have run (the build's configuration checks SQLite).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-120}
work=${CARVE_FUZZ_WORK:-/tmp/wayglean-carve-fuzz}
mkdir -p "$work/corpus" "$work/artifacts"

# shellcheck source=../fuzz_sources.sh
. "$here/../fuzz_sources.sh"
fuzz_configure "$root" "$work/tree"
sources=$(fuzz_library_sources recovery core)
mapfile -t sources <<<"$sources"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" -I"$(fuzz_generated)" "$here/fuzz_carve.cpp" "${sources[@]}" -o "$work/fuzz_carve"

python3 - "$work/corpus" <<'PY'
import os, random, shutil, sqlite3, sys, tempfile
out = sys.argv[1]
rng = random.Random(5)
def make(name, journal, page_size, secure, encoding, overflow, checkpoint):
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "t.db")
        db = sqlite3.connect(path, isolation_level=None)
        db.execute("PRAGMA page_size=%d" % page_size)
        db.execute("PRAGMA encoding='%s'" % encoding)
        db.execute("PRAGMA secure_delete=%s" % secure)
        db.execute("PRAGMA journal_mode=%s" % journal)
        db.execute("CREATE TABLE v (id INTEGER PRIMARY KEY, item INTEGER NOT NULL, t REAL, "
                   "title TEXT, b BLOB)")
        db.execute("CREATE TABLE kv (k TEXT NOT NULL UNIQUE, v)")
        db.execute("CREATE INDEX vi ON v (item)")
        for i in range(1, 40):
            title = "title %d " % i * (60 if overflow and i % 7 == 0 else 1)
            db.execute("INSERT INTO v VALUES (?, ?, ?, ?, ?)",
                       (i, i % 5, 1e8 + i * 0.5, title, bytes([i] * (i % 4))))
            db.execute("INSERT INTO kv VALUES (?, ?)", ("key%d" % i, i * 3))
        if journal == "wal" and checkpoint:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.execute("PRAGMA wal_autocheckpoint=0")
        db.execute("BEGIN")
        db.execute("DELETE FROM v WHERE id % 3 = 0")
        db.execute("UPDATE kv SET v = v + 1 WHERE rowid % 4 = 0")
        db.execute("DROP TABLE IF EXISTS kv" if name.endswith("drop") else "SELECT 1")
        db.execute("COMMIT")
        data = b""
        for suffix in ("", "-wal", "-journal"):
            if os.path.exists(path + suffix):
                with open(path + suffix, "rb") as f:
                    data += f.read()
        db.close()
    with open(os.path.join(out, "seed-" + name), "wb") as f:
        f.write(data)
make("plain", "delete", 512, "off", "UTF-8", False, False)
make("overflow", "delete", 512, "off", "UTF-8", True, False)
make("utf16", "delete", 512, "off", "UTF-16le", False, False)
make("secure", "delete", 512, "on", "UTF-8", False, False)
make("wal", "wal", 512, "off", "UTF-8", True, True)
make("wal-open", "wal", 512, "off", "UTF-8", False, False)
make("persist", "persist", 512, "off", "UTF-8", False, False)
make("drop", "delete", 1024, "off", "UTF-8", False, False)
PY
cp "$here"/regressions/* "$work/corpus/" 2>/dev/null || true

rm -f "$work"/artifacts/*
status=0
"$work/fuzz_carve" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" || status=$?

# shellcheck source=../fuzz_findings.sh
. "$here/../fuzz_findings.sh"
keep_fuzz_findings "$work/artifacts" "$here/regressions" "$status" "$seconds"
