#!/usr/bin/env bash
# Sets up, builds everything from scratch (native, x86_64 and i686 Windows) and runs every test:
# native tests, Windows tests under Wine on Xvfb, and the end-to-end tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WG_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
rm -rf "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
