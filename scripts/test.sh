#!/usr/bin/env bash
# Sets up, builds everything from scratch (native, x86_64 and i686 Windows) with warnings as
# errors and runs every test: native tests, Windows tests under Wine on Xvfb, and the end-to-end
# tests; then holds the sources to the layout (.clang-format) and the checks (.clang-tidy).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WG_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
rm -rf "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWG_WERROR=ON
cmake --build "$build" -j"$(nproc)"
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 900)
WG_TIDY_JOBS="$(nproc)" "$root/scripts/tidy.sh" "$build/tidy"
"$root/scripts/format.sh" --check
