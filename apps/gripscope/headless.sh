#!/usr/bin/env bash
# Runs the tyre viewer without a display of your own, on the virtual display
# that xvfb-run gives it, and drives it with xdotool like a user would: it
# exports the ASCII table of the sample car's curves, writes the analysis
# report, takes the program's own screenshot (Ctrl+Alt+F11) and ends it with
# Escape. Called by ./run.sh gripscope when there is no display.
#
#   headless.sh <gripscope program> <working folder>
#
# The working folder must hold data/ and gripscope.ini. Exit code 0 when the
# viewer ended by itself with 0 and every file is there; else non-zero.
set -euo pipefail
bin="$1"
work="$2"
cd "$work"

title="^Vorta's Gripscope"
log="$work/gripscope-output.txt"
"$bin" >"$log" 2>&1 &
pid=$!
keymap_saved=""
cleanup() {
  if [ -n "$keymap_saved" ]; then
    xkbcomp -w0 "$keymap_saved" "$DISPLAY" 2>/dev/null || true
    rm -f "$keymap_saved" "$work/.keymap-f11.xkb"
  fi
  if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

fail() {
  echo "gripscope: $*" >&2
  echo "gripscope: the program's output is in $log" >&2
  exit 1
}

win=$(timeout 60 xdotool search --sync --name "$title" | head -n1) || fail "the viewer's window did not appear"
xdotool windowfocus --sync "$win" || true
sleep 1
# The X server keeps Ctrl+Alt+F11 for itself (switch to console 11): while
# the viewer runs, the display's keymap gives F11 no such level.
keymap_saved="$work/.keymap.xkb"
xkbcomp -xkb "$DISPLAY" "$keymap_saved" 2>/dev/null || fail "cannot read the display's keymap (xkbcomp)"
perl -0pe 's/key <FK11> \{.*?\};/key <FK11> { [ F11 ] };/s' "$keymap_saved" >"$work/.keymap-f11.xkb"
xkbcomp -w0 "$work/.keymap-f11.xkb" "$DISPLAY" 2>/dev/null || fail "cannot set the display's keymap (xkbcomp)"

# The window's layout comes from gripscope.ini: the buttons sit in a row
# under the graph area, 119 pixels apart.
ini_int() { sed -n "/^$1/,/}/s/^ *$2=\([0-9]*\).*/\1/p" gripscope.ini | head -n1; }
area_h=$(ini_int view height)
button_y=$((32 + area_h + 8 + 12))
button_x() { echo $((15 - 2 + $1 * 119 + 54)); }
click() { xdotool mousemove --window "$win" "$1" "$2" sleep 0.3 click 1 sleep 0.5; }
key() { xdotool key --delay 150 "$@"; sleep 0.5; }

# Export ASCII: 134 steps, maximum 2, the file, then close the text viewer.
click "$(button_x 3)" "$button_y"
key Return
key Return
xdotool type --delay 60 "sample-curves.txt"
key Return
sleep 1
key Escape
# Analyse: the report, then close its viewer.
click "$(button_x 5)" "$button_y"
sleep 1
key Escape
# The program's own screenshot of its window.
key ctrl+alt+F11
for _ in $(seq 1 100); do [ -s ui00001.tga ] && break; sleep 0.1; done
sleep 0.5
# Escape ends the viewer.
key Escape
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the viewer did not end on Escape"; fi
set +e
wait "$pid"
code=$?
set -e
[ "$code" -eq 0 ] || fail "the viewer ended with code $code"
for f in ui00001.tga sample-curves.txt reppac.txt; do
  [ -s "$f" ] || fail "$f was not written"
done
echo "gripscope: the viewer ran on a virtual display and wrote, in $work:"
echo "  ui00001.tga         its screenshot"
echo "  sample-curves.txt   the ASCII table of the sample car's curves"
echo "  reppac.txt          the analysis report"
