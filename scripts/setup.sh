#!/usr/bin/env bash
# Installs what building, running and testing Wayglean needs. Safe to run again: it asks apt
# only for packages that are missing.
set -euo pipefail

packages=(
  cmake g++ make googletest
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 mingw-w64-tools
  wine wine64 xvfb xauth xdotool x11-utils imagemagick openbox
  python3 libplist-utils clang chromium
  time libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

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
echo "setup: ready"
