#!/usr/bin/env bash
# A virtual X display, for a whole test run or for one test.
#   usage: display.sh start STATE_FILE [WIDTHxHEIGHTxDEPTH] | stop STATE_FILE
#
# start: starts Xvfb (1280x1024x24 unless told) on a display number that it finds free itself,
#        waits until it answers, and writes "NUMBER PID" to STATE_FILE (run-wine.sh reads it).
#        Tests that start displays at once never get the same number, as with xvfb-run -a,
#        which looks for a free number first and starts the server after.
# stop:  stops the Xvfb that STATE_FILE names and removes the file.
set -euo pipefail
action="$1"
state="$2"
screen="${3:-1280x1024x24}"

stop() {
  [ -f "$state" ] || return 0
  local number pid
  read -r number pid <"$state" || true
  # Only our own server: a process number can have been reused since.
  if [ -n "${pid:-}" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -f "$state" "$state.log"
}

case "$action" in
  start)
    stop  # a display left by a run that was cut short
    mkdir -p "$(dirname "$state")"
    number_file="$state.number"
    rm -f "$number_file"
    # -displayfd: the server takes the first free number and writes it once it listens. Its
    # output goes to a log, never to this script's, which CTest waits on.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" \
      </dev/null >"$state.log" 2>&1 &
    pid=$!
    for _ in $(seq 400); do
      [ -s "$number_file" ] && break
      kill -0 "$pid" 2>/dev/null || { cat "$state.log" >&2; echo "display: Xvfb ended" >&2; exit 1; }
      sleep 0.05
    done
    number="$(tr -dc 0-9 <"$number_file")"
    rm -f "$number_file"
    [ -n "$number" ] || { kill "$pid"; echo "display: Xvfb named no display" >&2; exit 1; }
    echo "$number $pid" >"$state"
    echo "display: :$number (Xvfb $pid)"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start STATE_FILE [WIDTHxHEIGHTxDEPTH] | stop STATE_FILE" >&2
    exit 2
    ;;
esac
