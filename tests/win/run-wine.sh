#!/usr/bin/env bash
# Runs a Windows program under Wine on a private Xvfb display, in a Wine prefix private to the
# build tree (never the user's own).   usage: run-wine.sh WINEPREFIX PROGRAM.exe [ARGS...]
# WG_WINE_DPI, when set, is the display's DPI in that prefix (see ensure-prefix.sh).
set -euo pipefail
export WINEPREFIX="$1"; shift
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export TZ="${TZ:-UTC}"

"$(dirname "$0")/ensure-prefix.sh" "$WINEPREFIX" ${WG_WINE_DPI:-}

if [ -n "${DISPLAY:-}" ] && [ -z "${WG_FORCE_XVFB:-}" ]; then
  exec wine "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
