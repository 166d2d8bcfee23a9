#!/usr/bin/env bash
# Fuzzes the History.db reader with libFuzzer for a bounded time.
#
#   tests/history/fuzz_db.sh [SECONDS]      (default 120)
#
# Builds the target with clang (address and undefined-behaviour sanitizers, SQLite included and
# instrumented) in a scratch folder, seeds the corpus with history databases made by
# make_history_db.py and with the kept regression inputs, runs, and copies every crashing input
# into tests/history/db_regressions/, where the test run replays it. Exits 1 when the fuzzer
# found something. Needs scripts/setup.sh to have fetched SQLite.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-120}
work=${DB_FUZZ_WORK:-/tmp/wayglean-db-fuzz}
cache="${WG_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/wayglean}"
sqlite="${WG_SQLITE_DIR:-$cache/better-sqlite3-12.11.1}"
[ -f "$sqlite/sqlite3.c" ] || { echo "fuzz: no SQLite in $sqlite; run scripts/setup.sh" >&2; exit 1; }
mkdir -p "$work/corpus" "$work/artifacts" "$work/obj"

# The options the programs build SQLite with (cmake/sqlite.cmake).
defines=$(sed -n '/^set(WG_SQLITE_DEFINITIONS/,/)/p' "$root/cmake/sqlite.cmake" |
  tr ' ()' '\n\n\n' | grep '^SQLITE_' | sed 's/^/-D/' | tr '\n' ' ')
flags="-O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined"
# SQLite takes long to compile; it is built again only when it or its options change.
stamp="$work/obj/sqlite.stamp"
if [ ! -f "$work/obj/sqlite3.o" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$defines" ]; then
  # shellcheck disable=SC2086
  clang $flags -fsanitize=fuzzer-no-link -w $defines -c "$sqlite/sqlite3.c" -o "$work/obj/sqlite3.o"
  echo "$defines" >"$stamp"
fi
clang++ -std=c++17 $flags -fsanitize=fuzzer -I"$root" -I"$sqlite" \
  "$here/fuzz_history_db.cpp" "$root/history/history_db.cpp" "$root/history/cell_value.cpp" "$root/history/scanner.cpp" \
  "$root/history/visit_date.cpp" "$root/core/text.cpp" "$root/core/utf8.cpp" "$work/obj/sqlite3.o" -lpthread -lm \
  -o "$work/fuzz_history_db"

for kind in rules damaged foreign; do
  python3 "$here/make_history_db.py" "$kind" "$work/corpus/seed-$kind.db"
done
python3 "$here/make_history_db.py" large "$work/corpus/seed-large.db" --items 40 --visits 80
cp "$here"/db_regressions/* "$work/corpus/" 2>/dev/null || true

rm -f "$work"/artifacts/*
status=0
"$work/fuzz_history_db" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" || status=$?

# shellcheck source=../fuzz_findings.sh
. "$here/../fuzz_findings.sh"
keep_fuzz_findings "$work/artifacts" "$here/db_regressions" "$status" "$seconds"
