#!/usr/bin/env bash
# Runs the track editor without a display of your own, on the virtual
# display that xvfb-run gives it, and drives it with xdotool like a user
# would: it waits for the sample track to load, flies a little with the Up
# arrow, takes the program's own screenshot (Ctrl+Alt+F11) and ends it with
# Shift+Q. Called by ./run.sh kerbwright when there is no display.
#
#   headless.sh <kerbwright program> <working folder>
#
# The working folder must hold data/ and kerbwright.ini. Exit code 0 when
# the editor ended by itself with 0 and the screenshot is there; else
# non-zero.
set -euo pipefail
bin="$1"
work="$2"
cd "$work"

title="^Kerbwright"
log="$work/kerbwright-output.txt"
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
  echo "kerbwright: $*" >&2
  echo "kerbwright: the program's output is in $log" >&2
  exit 1
}

win=$(timeout 60 xdotool search --sync --name "$title" | head -n1) || fail "the editor's window did not appear"
xdotool windowfocus --sync "$win" || true
# The sample track loads at start (settings.auto_load); its progress dialog
# closes when it is done.
sleep 3
# The X server keeps Ctrl+Alt+F11 for itself (switch to console 11): while
# the editor runs, the display's keymap gives F11 no such level.
keymap_saved="$work/.keymap.xkb"
xkbcomp -xkb "$DISPLAY" "$keymap_saved" 2>/dev/null || fail "cannot read the display's keymap (xkbcomp)"
perl -0pe 's/key <FK11> \{.*?\};/key <FK11> { [ F11 ] };/s' "$keymap_saved" >"$work/.keymap-f11.xkb"
xkbcomp -w0 "$work/.keymap-f11.xkb" "$DISPLAY" 2>/dev/null || fail "cannot set the display's keymap (xkbcomp)"

# Fly forward for a moment with the pointer in the middle of the window (it
# steers while the camera moves), then let the camera come to rest.
xdotool mousemove --window "$win" 485 335
xdotool keydown Up
sleep 0.6
xdotool keyup Up
sleep 1.5
# The program's own screenshot of its window.
xdotool key --delay 150 ctrl+alt+F11
for _ in $(seq 1 100); do [ -s ui00001.tga ] && break; sleep 0.1; done
sleep 0.5
# Shift+Q ends the editor.
xdotool key --delay 150 shift+q
for _ in $(seq 1 100); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the editor did not end on Shift+Q"; fi
set +e
wait "$pid"
code=$?
set -e
[ "$code" -eq 0 ] || fail "the editor ended with code $code"
[ -s ui00001.tga ] || fail "ui00001.tga was not written"
echo "kerbwright: the editor ran on a virtual display on the sample track and wrote, in $work:"
echo "  ui00001.tga         its screenshot"
echo "  kerbwright.ini      its settings as it left them (camera, mode, last track)"
