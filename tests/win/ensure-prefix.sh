#!/usr/bin/env bash
# Creates the Wine prefix on first use. Tests run in parallel, so creation is serialised.
#   usage: ensure-prefix.sh WINEPREFIX [DPI]
# With DPI, the prefix's display runs at that many dots per inch (96 is 100%, 144 is 150%,
# 192 is 200%); a prefix keeps one DPI for its life, so give each DPI a prefix of its own.
set -euo pipefail
dpi="${2:-}"
mkdir -p "$(dirname "$1")"
prefix="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"  # Wine wants it absolute
(
  flock 9
  export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  if [ -n "$dpi" ] && [ "$(cat "$prefix/wg-dpi" 2>/dev/null)" != "$dpi" ]; then
    # Wine reads the user's setting and falls back on the machine's; both say the same.
    for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
      wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    done
    wineserver -w || true
    echo "$dpi" >"$prefix/wg-dpi"
  fi
) 9>"$prefix.lock"
