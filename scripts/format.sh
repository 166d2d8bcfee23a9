#!/usr/bin/env bash
# Lays out the project's own C++ files by .clang-format, in place.
#   scripts/format.sh            formats them
#   scripts/format.sh --check    changes nothing; lists what it would change and fails if any
# The layout depends on clang-format's version, so the one scripts/setup.sh installs is used
# (CLANG_FORMAT names another).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
clang_format="${CLANG_FORMAT:-clang-format-14}"
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

cd "$root"
mapfile -t files < <(scripts/cxx_sources.sh)
if ((check)); then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" --style=file --dry-run --Werror
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" --style=file -i
fi
