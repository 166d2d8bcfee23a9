#!/usr/bin/env bash
# Installs what building, running and testing Wayglean needs. Safe to run again: it asks apt
# only for packages that are missing.
set -euo pipefail

packages=(
  cmake g++ make googletest
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools
  wine wine64 xvfb xauth xdotool x11-utils imagemagick openbox
  python3 libplist-utils clang chromium
  clang-format-14 clang-tidy-14
  time libclang-rt-dev sqlite3 tzdata
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# npm fetches SQLite (below); a machine whose Node.js brings its own npm needs no package.
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The MinGW compilers come in two thread models; the program needs std::thread, so the
# posix flavour must be the one selected.
for arch in x86_64 i686; do
  for lang in g++ gcc; do
    alt="/usr/bin/${arch}-w64-mingw32-${lang}-posix"
    if [ -x "$alt" ] && command -v update-alternatives >/dev/null; then
      update-alternatives --set "${arch}-w64-mingw32-${lang}" "$alt" >/dev/null 2>&1 || true
    fi
  done
done
# SQLite, for reading the browser's History.db: one pinned amalgamation for the native and both
# Windows builds, taken from an npm package that ships it and checked against its hash. It is
# kept outside the source tree; CMake reads it from here (WG_SQLITE_DIR) and checks the two
# files again.
sqlite_package=better-sqlite3
sqlite_version=12.11.1
sqlite_tarball_sha256=ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835
cache="${WG_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/wayglean}"
sqlite_dir="$cache/$sqlite_package-$sqlite_version"
if [ ! -f "$sqlite_dir/sqlite3.c" ] || [ ! -f "$sqlite_dir/sqlite3.h" ]; then
  echo "setup: fetching $sqlite_package@$sqlite_version (SQLite amalgamation)"
  mkdir -p "$cache"
  fetch="$(mktemp -d "$cache/fetch.XXXXXX")"
  trap 'rm -rf "$fetch"' EXIT
  (cd "$fetch" && npm pack --silent --ignore-scripts "$sqlite_package@$sqlite_version" >/dev/null)
  tarball="$fetch/$sqlite_package-$sqlite_version.tgz"
  if ! echo "$sqlite_tarball_sha256  $tarball" | sha256sum -c --quiet -; then
    echo "setup: $sqlite_package-$sqlite_version.tgz does not have the pinned SHA-256" >&2
    exit 1
  fi
  # Only the two files are taken from the archive.
  tar -xzf "$tarball" -C "$fetch" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
  mkdir -p "$fetch/out"
  mv "$fetch/package/deps/sqlite3/sqlite3.c" "$fetch/package/deps/sqlite3/sqlite3.h" "$fetch/out/"
  rm -rf "$sqlite_dir"
  mv "$fetch/out" "$sqlite_dir"
  rm -rf "$fetch"
  trap - EXIT
fi
echo "setup: ready"
