#!/usr/bin/env bash
# Fuzzes the property-list converter with libFuzzer for a bounded time.
#
#   tests/plutil/fuzz.sh [SECONDS]      (default 90)
#
# Builds the target with clang (address and undefined-behaviour sanitizers) in a scratch
# folder, from the sources of the converter and core libraries as the build lists them; seeds
# the corpus with generated binary and XML property lists and with the kept regression inputs,
# runs, and copies every crashing input into tests/plutil/regressions/, where the test run
# replays it. Exits 1 when the fuzzer found something. Needs scripts/setup.sh to have run (the
# build's configuration checks SQLite).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-90}
work=${PLUTIL_FUZZ_WORK:-/tmp/wayglean-plutil-fuzz}
mkdir -p "$work/corpus" "$work/artifacts"

# shellcheck source=../fuzz_sources.sh
. "$here/../fuzz_sources.sh"
fuzz_configure "$root" "$work/tree"
sources=$(fuzz_library_sources plutil core)
mapfile -t sources <<<"$sources"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$here/fuzz_plist.cpp" "${sources[@]}" -o "$work/fuzz_plist"

python3 - "$work/corpus" "$root/bench/gen_history.py" <<'PY'
import datetime, os, plistlib, subprocess, sys
out, gen = sys.argv[1], sys.argv[2]
values = [
    {"": "http://a.example/?q=1&r=2", "title": "R&D <b>", "visitCount": 3,
     "lastVisitedDate": "600000000.5", "D": [1, 2], "W": [0]},
    ["\u00e9\U0001F600", "", "x" * 20, -1, 2**63, 1.5, True, False, b"\x00\x01\x02",
     datetime.datetime(2001, 1, 1), {"k": {"nested": [[], {}]}}],
    {"a": plistlib.UID(7), "b": [b"x" * 100] * 3, "\uE000": 1, "\U00010000": 2},
    "plain string",
    [[[[["deep"]]]]],
]
for i, v in enumerate(values):
    for fmt, ext in ((plistlib.FMT_BINARY, "bin"), (plistlib.FMT_XML, "xml")):
        try:
            data = plistlib.dumps(v, fmt=fmt, sort_keys=False)
        except TypeError:
            continue
        with open(os.path.join(out, f"seed{i}.{ext}"), "wb") as f:
            f.write(data)
subprocess.run([sys.executable, gen, os.path.join(out, "history.bin"), "--entries", "4"], check=True)
subprocess.run([sys.executable, gen, os.path.join(out, "history.xml"), "--entries", "3", "--xml"], check=True)
PY
cp "$here"/regressions/* "$work/corpus/" 2>/dev/null || true

rm -f "$work"/artifacts/*
status=0
"$work/fuzz_plist" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict="$here/plist.dict" -artifact_prefix="$work/artifacts/" \
  "$work/corpus" || status=$?

# shellcheck source=../fuzz_findings.sh
. "$here/../fuzz_findings.sh"
keep_fuzz_findings "$work/artifacts" "$here/regressions" "$status" "$seconds"
