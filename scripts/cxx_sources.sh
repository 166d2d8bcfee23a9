#!/usr/bin/env bash
# Prints the project's own C++ sources and headers, one a line, relative to the source root:
# the code's folders only, so build trees, generated files and third-party code stay out.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(app bench cli commands controls core framework history plutil recovery removal reports
         resources sources tests update)
find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort
