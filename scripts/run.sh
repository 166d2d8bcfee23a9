#!/usr/bin/env bash
# Sets up, builds (into ./build, keeping what is built already) and starts Wayglean.exe under
# Wine with the bundled sample history at the default history location of a Wine prefix private
# to the build tree. With a display ($DISPLAY) the window is yours until you close it; without
# one it runs on a virtual display, loads the history, saves screenshots of the main window and
# the About box, exits and says where they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WG_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

prefix="$build/wineprefix"
win_bin="$build/win64/bin"

if [ -z "${DISPLAY:-}" ]; then
  # The end-to-end run: Show History, a sort, the screenshots, Escape.
  WG_SOURCE_DIR="$root" WG_BIN_DIR="$build/bin" WG_WIN64_BIN="$win_bin" \
    WG_E2E_DIR="$build/run" WG_E2E_PREFIX="$prefix" \
    "$root/tests/e2e/main_window_e2e.sh"
  echo "screenshots: $build/run/main_window.png $build/run/about.png"
  exit 0
fi

export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
"$root/tests/win/ensure-prefix.sh" "$WINEPREFIX"
history_dir="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/Apple Computer/Safari"
mkdir -p "$history_dir"
cp "$root/resources/sample/History.plist" "$history_dir/History.plist"
echo "run: starting Wayglean with the sample history at $history_dir"
exec wine "$win_bin/Wayglean.exe"
