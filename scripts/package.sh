#!/usr/bin/env bash
# Sets up, builds (into ./build, keeping what is built already) and writes the Windows release:
# build/dist/Wayglean-<version>-win64.zip and build/dist/Wayglean-<version>-win32.zip, each with
# Wayglean.exe, plutil.exe, wayglean-export.exe, README.txt and LICENSE.txt.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${WG_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target dist -j"$(nproc)"
