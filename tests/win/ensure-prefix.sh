#!/usr/bin/env bash
# Creates the Wine prefix on first use. Tests run in parallel, so creation is serialised.
set -euo pipefail
prefix="$1"
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w || true
  fi
) 9>"$prefix.lock"
