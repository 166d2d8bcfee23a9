#!/usr/bin/env bash
# Loading benchmark: for generated histories of 1,000, 20,000 and 200,000 entries, the time
# from Show History to the last row shown in the real main dialog, beside the converter alone
# on the same file, both under Wine on a virtual display, in the same run.
#
#   bench/bench_load.sh [BUILD_DIR] [SIZES] [RUNS]     (defaults: build, 1000,20000,200000, 3)
#
# Prints a Markdown table. Needs the x86_64 Windows build (BUILD_DIR/win64/bin: bench_load.exe
# and plutil.exe) and /usr/bin/time. The program's peak is its own peak working set; the
# converter's is the peak resident size of its process, both including Wine's own share.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
sizes="${2:-1000,20000,200000}"
runs="${3:-3}"
bin="$build/win64/bin"
for f in bench_load.exe plutil.exe; do
  [ -f "$bin/$f" ] || { echo "bench: $bin/$f is missing; build first" >&2; exit 1; }
done

work="$build/bench/loading"
mkdir -p "$work"
# One virtual display for the whole run: Wine's desktop process stays bound to the display it
# first saw.
if [ -z "${WG_BENCH_ON_XVFB:-}" ]; then
  export WG_BENCH_ON_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$sizes" "$runs"
fi
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
"$root/tests/win/ensure-prefix.sh" "$WINEPREFIX"

echo "| Entries | Converter alone (s) | Converter peak (MiB) | Show History to last row (s) | Load / converter | Program peak (MiB) | Longest busy stretch of the dialog (ms) | Sort title / visits / date (s) | Longest busy stretch while sorting (ms) |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
IFS=, read -r -a counts <<<"$sizes"
for n in "${counts[@]}"; do
  history="$work/History-$n.plist"
  [ -f "$history" ] || python3 "$root/bench/gen_history.py" "$history" --entries "$n" --seed 7
  # The file as the program sees it: the Unix root is drive Z:.
  winpath="Z:${history//\//\\}"
  line=$(wine "$bin/bench_load.exe" "$winpath" "$n" "$runs" | tr -d '\r')
  # The converter's peak memory as the system counts it (a Wine process runs as one Unix one).
  peaks=()
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -o "$work/time.txt" -f %M wine "$bin/plutil.exe" -convert xml1 -s -o "$work/out.xml" "$winpath"
    peaks+=("$(tail -n 1 "$work/time.txt")")
  done
  converter_peak=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  declare -A v=()
  for pair in $line; do v[${pair%%=*}]=${pair#*=}; done
  echo "| $n | ${v[peer_s]} | $(awk -v k="$converter_peak" 'BEGIN { printf "%.1f", k / 1024 }') | ${v[load_s]} | ${v[ratio]} | ${v[program_peak_mib]} | ${v[longest_busy_ms]} | ${v[sort_title_s]:-} / ${v[sort_visits_s]:-} / ${v[sort_date_s]:-} | ${v[sort_longest_busy_ms]:-} |"
done
wineserver -k 2>/dev/null || true  # this benchmark's own prefix
