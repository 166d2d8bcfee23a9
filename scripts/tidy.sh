#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over the project's own C++ sources, as the native build and
# as the x86_64 Windows build compile them; exits non-zero on any finding.
#   scripts/tidy.sh [work folder]     default: <root>/build-tidy (configured, never built)
# WG_TIDY_JOBS sets how many run at once (default 2); CLANG_TIDY names another clang-tidy.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build-tidy}"
clang_tidy="${CLANG_TIDY:-clang-tidy-14}"
jobs="${WG_TIDY_JOBS:-2}"
mingw_cxx=x86_64-w64-mingw32-g++-posix

# Configuring is enough: it writes the compile commands, the include roots and the generated
# header that the sources include.
cmake -S "$root" -B "$work/native" -DWG_WINDOWS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake -S "$root" -B "$work/win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
python3 "$root/scripts/tidy_commands.py" "$root" "$work/native/compile_commands.json" \
  "$work/win64/compile_commands.json" "$work/check-native" "$work/check-win64"

# clang reads the MinGW commands as a MinGW target, but does not find the C++ library of
# Debian's posix-thread compiler by itself: it gets the compiler's own C++ include folders.
win_args=(--extra-arg-before=--target=x86_64-w64-mingw32)
while read -r dir; do
  win_args+=("--extra-arg-before=-isystem$dir")
done < <(echo | "$mingw_cxx" -xc++ -E -v - 2>&1 |
           sed -n '/#include <...> search starts/,/End of search/p' | grep '/c++' | sed 's/^ *//')

status=0
run() {
  local db="$1"
  shift
  xargs -P "$jobs" -n 4 "$clang_tidy" -p "$db" --quiet --warnings-as-errors='*' "$@" \
    < "$db/files.txt" 2> >(grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' \
                                  -e '^Suppressed [0-9]* warnings' \
                                  -e '^Use -header-filter' >&2) || status=1
}
echo "tidy: $(wc -l < "$work/check-native/files.txt") sources as the native build compiles them"
run "$work/check-native"
echo "tidy: $(wc -l < "$work/check-win64/files.txt") sources as the Windows build compiles them"
run "$work/check-win64" "${win_args[@]}"
if ((status)); then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: clean"
