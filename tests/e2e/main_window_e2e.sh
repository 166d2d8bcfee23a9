#!/usr/bin/env bash
# The real Wayglean.exe under Wine on Xvfb, in a Wine prefix of its own: it starts with the
# default history path, Show History loads the bundled sample, the rows show all four cells
# (decoded for the screen), a header click sorts, the list's context menu hands the row's
# address to the desktop's browser, the About link opens the About box, Escape ends the
# program. Screenshots of the main window and of the About box are kept in the build tree.
#
# Environment (set by CTest): WG_SOURCE_DIR, WG_BIN_DIR, WG_WIN64_BIN.
# WG_E2E_DIR overrides where the artefacts go, WG_E2E_PREFIX the Wine prefix (by default one in
# the artefacts' folder, used by this test alone). WG_E2E_DPI runs it all on a display of that
# DPI (a screen as much larger), in a prefix that must be of its own.
set -euo pipefail

src="${WG_SOURCE_DIR:?}"
win_bin="${WG_WIN64_BIN:?}"
work="${WG_E2E_DIR:-${WG_BIN_DIR:?}/../e2e/main_window}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# Everything below runs on a private X display, as large as the DPI asks.
if [ -z "${WG_E2E_ON_XVFB:-}" ]; then
  export WG_E2E_ON_XVFB=1 WG_E2E_DIR="$work"
  scale="${WG_E2E_DPI:-96}"
  display_state="$work/display"
  trap '"$src/tests/win/display.sh" stop "$display_state"' EXIT
  "$src/tests/win/display.sh" start "$display_state" \
    "$((1280 * scale / 96))x$((1024 * scale / 96))x24" >/dev/null
  read -r number _ <"$display_state"
  status=0
  DISPLAY=":$number" "$0" "$@" || status=$?
  exit "$status"
fi
dpi="${WG_E2E_DPI:-96}"

rm -f "$work/failure.png"
export WINEPREFIX="${WG_E2E_PREFIX:-$work/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
"$src/tests/win/ensure-prefix.sh" "$WINEPREFIX" ${WG_E2E_DPI:-}

program="$win_bin/Wayglean.exe"
probe() { wine "$win_bin/wgprobe.exe" "$@" 2>/dev/null | tr -d '\r'; }
fail() {
  echo "FAIL: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null || true
  exit 1
}
# The top-level window titled exactly $1, with the frame the window manager gives it.
window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shot() {  # title file
  local id
  id="$(window_id "$1")"
  [ -n "$id" ] && import -window "$id" -frame "$2"
}
wait_for() {  # seconds command...
  local limit=$1; shift
  for ((i = 0; i < limit * 4; i++)); do
    if "$@"; then return 0; fi
    sleep 0.25
  done
  return 1
}

for f in "$program" "$win_bin/plutil.exe" "$win_bin/wgprobe.exe"; do
  [ -f "$f" ] || fail "missing $f"
done

# The sample history at the default place of the Wine user.
user="$(whoami)"
history_dir="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Apple Computer/Safari"
mkdir -p "$history_dir"
cp "$src/resources/sample/History.plist" "$history_dir/History.plist"
expected_rows=$(python3 - "$src/resources/sample/History.plist" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    history = plistlib.load(f)
print(sum(1 for entry in history["WebHistoryDates"] if entry.get("")))
PY
)

# The desktop's browser, as Wine's shell reaches it: a stand-in that notes what it was asked
# to open.
mkdir -p "$work/bin"
rm -f "$work/opened.txt"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# A window manager gives the window its frame and the keyboard focus, as on a desktop.
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
fi

wine "$program" >/dev/null 2>&1 &
app=$!
cleanup() {
  kill "$app" 2>/dev/null || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  wineserver -k 2>/dev/null || true  # the programs of this prefix only
}
trap cleanup EXIT

wait_for 60 probe window >/dev/null || fail "the main window did not open"
sleep 1

# Started with the default path; the list is empty until the user asks.
box="$(probe text 1003)"
[ "$box" = "C:\\users\\$user\\AppData\\Roaming\\Apple Computer\\Safari\\History.plist" ] ||
  fail "path box holds '$box'"
[ "$(probe rows)" = 0 ] || fail "rows before Show History"
[ "$(probe state 1011)" = "disabled hidden" ] || fail "Report before a load: $(probe state 1011)"

# Show History, clicked with the mouse.
read -r x y w h < <(probe rect 1009)
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
loaded() { [ "$(probe rows)" = "$expected_rows" ] && [ "$(probe text 1009)" = "Show History" ]; }
wait_for 60 loaded || fail "rows: $(probe rows) of $expected_rows, button '$(probe text 1009)'"
[ "$(probe state 1011)" = "enabled visible" ] || fail "Report after the load: $(probe state 1011)"
[ "$(probe state 1020)" = "enabled hidden" ] || fail "download link after the load: $(probe state 1020)"

# Every row has its four cells, shown decoded.
table="$(probe table)"
[ "$(wc -l <<<"$table")" = "$expected_rows" ] || fail "table: $table"
row=0
while IFS=$'\t' read -r url title visits date; do
  [[ "$url" == http* ]] || fail "row $row URL '$url'"
  [[ "$visits" =~ ^[0-9]+$ ]] || fail "row $row visits '$visits'"
  [[ "$date" =~ ^[0-9]{2}-[0-9]{2}-[0-9]{4}\ \ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || fail "row $row date '$date'"
  row=$((row + 1))
done <<<"$table"
grep -q 'Café crème' <<<"$table" || fail "no decoded title among: $table"
if grep -q '&amp;\|&lt;\|&#' <<<"$table"; then fail "references shown undecoded"; fi

# A click on the Visits header sorts: the first sort after start-up is descending.
read -r hx hy < <(probe header 2)
xdotool mousemove "$hx" "$hy" click 1
sorted() { probe column 2 | sort -n -r -c 2>/dev/null; }
wait_for 20 sorted || fail "visits not in descending order after the header click"

xdotool mousemove 5 5
sleep 1
title="$(probe title)"
shot "$title" "$work/main_window.png" || fail "no screenshot of '$title'"

# The search narrows the rows once the typing pauses, case-blind, in the text as it is shown.
probe type 1031 "CAFÉ"
narrowed() { [[ "$(probe text 1032)" == *" of $expected_rows" ]] && [ "$(probe rows)" -lt "$expected_rows" ]; }
wait_for 20 narrowed || fail "the search narrowed nothing: '$(probe text 1032)'"
found="$(probe table)"
[ "$(probe text 1032)" = "$(probe rows) of $expected_rows" ] || fail "count '$(probe text 1032)'"
while IFS=$'\t' read -r url row_title _; do
  grep -qi 'café' <<<"$url $row_title" || fail "a row without 'café': $url | $row_title"
done <<<"$found"
shot "$title" "$work/main_window_search.png" || fail "no screenshot of the search"
probe type 1031 ""
everything() { [ "$(probe rows)" = "$expected_rows" ]; }
wait_for 20 everything || fail "rows after the search was cleared: $(probe rows)"

# The Visits view shows the same load, a visit a row (a plist's entry is its last visit).
probe select 1030 1
visits_shown() { [ "$(probe state 1036)" = "enabled visible" ] && [ "$(probe visits rows)" = "$expected_rows" ]; }
wait_for 20 visits_shown || fail "Visits view: $(probe state 1036), $(probe visits rows) rows"
[ "$(probe state 1018)" = "enabled hidden" ] || fail "the sites' list still shows"
sleep 1
shot "$title" "$work/main_window_visits.png" || fail "no screenshot of the Visits view"

# Maximised the list takes the room; at its least size the window is its design.
read -r _ _ list_w list_h < <(probe visits rect 1036)
probe show maximize
grown() { read -r _ _ w h < <(probe visits rect 1036); [ "$w" -gt "$list_w" ] && [ "$h" -gt "$list_h" ]; }
wait_for 20 grown || fail "the list did not grow with the window"
sleep 1
shot "$title" "$work/main_window_maximized.png" || fail "no screenshot of the maximised window"
probe show restore
probe size 100 100
smallest() { read -r _ _ w h < <(probe visits rect 1036); [ "$w" = "$list_w" ] && [ "$h" = "$list_h" ]; }
wait_for 20 smallest || fail "at its least size the list is not its design's: $(probe visits rect 1036)"
sleep 1
shot "$title" "$work/main_window_smallest.png" || fail "no screenshot of the window at its least size"
probe select 1030 0

# A right click on the first row opens the context menu at the pointer; its one item hands the
# row's address, decoded, to the browser.
first_url="$(probe column 0 | head -1)"
read -r x y w h < <(probe rect 1018)
row_y=$((y + 40 * dpi / 96))  # the first row, under the header (28 pixels at 96 DPI)
xdotool mousemove $((x + 60)) "$row_y" click 3
menu_open() { probe menu >/dev/null; }
wait_for 20 menu_open || fail "no context menu after the right click"
read -r mx my mw mh < <(probe menu)
[ "$mx" = $((x + 60)) ] && [ "$my" = "$row_y" ] || fail "menu at $mx,$my, the pointer at $((x + 60)),$row_y"
xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
opened() { [ -s "$work/opened.txt" ]; }
wait_for 20 opened || fail "Launch Website reached no browser"
[ "$(head -1 "$work/opened.txt")" = "$first_url" ] ||
  fail "browser asked for '$(head -1 "$work/opened.txt")', the row holds '$first_url'"

# The About link opens the About box; Escape closes it and the main window goes on.
read -r x y w h < <(probe rect 1008)
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
about_open() { [ -n "$(window_id "About Wayglean")" ]; }
wait_for 20 about_open || fail "the About box did not open"
xdotool mousemove 5 5
sleep 1
shot "About Wayglean" "$work/about.png" || fail "no screenshot of the About box"
xdotool key Escape
about_closed() { [ -z "$(window_id "About Wayglean")" ]; }
wait_for 20 about_closed || fail "the About box did not close"
[ "$(probe rows)" = "$expected_rows" ] || fail "rows after the About box: $(probe rows)"

# A Mac home folder typed into the box: every profile's history under its source, and the
# Sources view listing the files read.
if [ -n "${WG_SOURCE_TREES:-}" ]; then
  probe type 1003 "Z:${WG_SOURCE_TREES//\//\\}\\mac-home"
  read -r x y w h < <(probe rect 1009)
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  folder_loaded() { [ "$(probe rows)" = 8 ] && [ "$(probe text 1009)" = "Show History" ]; }
  wait_for 60 folder_loaded || fail "folder: $(probe rows) rows, button '$(probe text 1009)'"
  shot "$title" "$work/main_window_folder.png" || fail "no screenshot of the folder's rows"
  probe select 1030 2
  sources_shown() { [ "$(probe state 1039)" = "enabled visible" ]; }
  wait_for 20 sources_shown || fail "Sources view: $(probe state 1039)"
  shot "$title" "$work/main_window_sources.png" || fail "no screenshot of the Sources view"
  probe select 1030 0
fi

# A history cleared in part: "Include deleted" ticked brings its deleted visits back, marked,
# under the line that says what was cleared.
if [ -n "${WG_CLEARED_HISTORY:-}" ]; then
  probe type 1003 "Z:${WG_CLEARED_HISTORY//\//\\}\\History.db"
  read -r x y w h < <(probe rect 1009)
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  cleared_loaded() { [ "$(probe state 1041)" = "enabled visible" ] && [ "$(probe text 1009)" = "Show History" ]; }
  wait_for 60 cleared_loaded || fail "cleared history: line $(probe state 1041)"
  probe select 1030 1
  read -r x y w h < <(probe rect 1038)
  xdotool mousemove $((x + 6)) $((y + h / 2)) click 1
  # The visits of the site the clear took come back, marked (their site's address was lost).
  probe type 1031 "Music page"
  read -r lx ly lw lh < <(probe visits rect 1036)
  xdotool mousemove $((lx + lw / 2)) $((ly + lh + 40))
  searched() { [[ "$(probe text 1032)" != 120* ]]; }
  wait_for 20 searched || fail "the search found every visit: $(probe text 1032)"
  # Oldest first: the clear took the earlier visits.
  xdotool mousemove $((lx + 40)) $((ly + 8)) click 1
  xdotool mousemove $((lx + lw / 2)) $((ly + lh + 40))
  sleep 1
  shot "$title" "$work/main_window_recovered.png" || fail "no screenshot of the recovered rows"
  probe type 1031 ""
  xdotool mousemove $((x + 6)) $((y + h / 2)) click 1
  probe select 1030 0
fi
if [ -n "${WG_SOURCE_TREES:-}${WG_CLEARED_HISTORY:-}" ]; then
  # The history of before, as the steps after this one expect it.
  probe type 1003 "$box"
  read -r x y w h < <(probe rect 1009)
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  wait_for 60 loaded || fail "reloaded: $(probe rows) of $expected_rows"
fi

# Escape ends the program.
read -r x y w h < <(probe rect 1018)
xdotool mousemove $((x + 40)) $((y + h - 10)) click 1
xdotool key Escape
gone() { ! kill -0 "$app" 2>/dev/null; }
wait_for 30 gone || fail "the program did not end after Escape"
trap - EXIT
[ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
wineserver -k 2>/dev/null || true
echo "main window: $expected_rows rows loaded and sorted, searched, shown as visits, maximised" \
  "and at its least size, a website launched, the About box shown; screenshots in $work"
