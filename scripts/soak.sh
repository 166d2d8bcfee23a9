#!/usr/bin/env bash
# Runs the whole suite of an existing build RUNS times in a row (5 unless told) under ctest -j2,
# while another process keeps one core busy, and stops at the first run that is not green: a
# test that depends on its neighbours or on an idle machine shows up here, not in CI.
#   usage: scripts/soak.sh [RUNS] [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="${2:-${WG_BUILD_DIR:-$root/build}}"
logs="$build/soak"
mkdir -p "$logs"

# The busy neighbour: a loop that never yields its core.
bash -c 'while :; do :; done' &
busy=$!
trap 'kill "$busy" 2>/dev/null || true' EXIT

for run in $(seq "$runs"); do
  started=$(date +%s)
  if (cd "$build" && ctest --output-on-failure -j2 --timeout 900) >"$logs/run-$run.log" 2>&1; then
    echo "run $run of $runs: green in $(( $(date +%s) - started )) s"
  else
    echo "run $run of $runs: FAILED (see $logs/run-$run.log)"
    grep -E "\(Failed\)|\(Timeout\)|\*\*\*" "$logs/run-$run.log" || true
    exit 1
  fi
done
