#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual display, in a Wine prefix private to the build
# tree (never the user's own).   usage: run-wine.sh WINEPREFIX PROGRAM.exe [ARGS...]
# WG_WINE_DPI, when set, is the display's DPI in that prefix (see ensure-prefix.sh).
set -euo pipefail
export WINEPREFIX="$1"; shift
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export TZ="${TZ:-UTC}"
# Wine spells file names in the locale's character set: in any other than UTF-8, a name in a
# script that set lacks cannot be made.
case "${LC_ALL:-${LANG:-}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
  *) unset LC_ALL; export LANG=C.UTF-8 ;;
esac

"$(dirname "$0")/ensure-prefix.sh" "$WINEPREFIX" ${WG_WINE_DPI:-}

# The prefix's system processes outlive the program. Started here, away from the caller's
# output, they cannot hold that output open (and CTest waiting) until the prefix's last
# program has ended.
start_wine_services() { wineboot </dev/null >/dev/null 2>&1 || true; }

# A program's helpers can outlive it too (the console host of a console child it started), and
# with them their copy of its output. The output goes to files and is passed on once the
# program has ended, so no straggler holds the caller's pipe.
run_and_replay() {
  local out err rc
  out=$(mktemp) err=$(mktemp)
  set +e
  "$@" >"$out" 2>"$err"
  rc=$?
  set -e
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return "$rc"
}

# The test run's one display (display.sh), else the caller's, else a private one.
if [ -n "${WG_WINE_DISPLAY_FILE:-}" ]; then
  read -r number _ <"$WG_WINE_DISPLAY_FILE" || { echo "run-wine: no display in $WG_WINE_DISPLAY_FILE" >&2; exit 1; }
  export DISPLAY=":$number"
  start_wine_services
  run_and_replay wine "$@"
  exit
fi
if [ -n "${DISPLAY:-}" ] && [ -z "${WG_FORCE_XVFB:-}" ]; then
  start_wine_services
  run_and_replay wine "$@"
  exit
fi
# A display of its own, for as long as the program runs.
display_state="$(mktemp -u "${TMPDIR:-/tmp}/wg-wine-display.XXXXXX")"
trap '"$(dirname "$0")/display.sh" stop "$display_state"' EXIT
"$(dirname "$0")/display.sh" start "$display_state" >/dev/null
read -r number _ <"$display_state"
export DISPLAY=":$number"
start_wine_services
run_and_replay wine "$@"
