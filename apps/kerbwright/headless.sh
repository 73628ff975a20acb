#!/usr/bin/env bash
# Runs the track editor without a display of your own, on the virtual
# display that xvfb-run gives it, and drives it with xdotool like a user
# would: it waits for the sample track to load, flies a little with the Up
# arrow, takes the program's own screenshot (Ctrl+Shift+F11) and ends it with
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

name=kerbwright
log="$work/kerbwright-output.txt"
source "$(dirname "$0")/../../tools/headless/drive.sh"
drive_start "$bin"
# The sample track loads at start (settings.auto_load), before the editor's
# main loop: ready means loaded.
win=$(drive_window "^Kerbwright" editor)

# Fly forward for a moment with the pointer in the middle of the window (it
# steers while the camera moves), then let the camera come to rest.
xdotool mousemove --window "$win" 485 335
xdotool keydown Up
sleep 0.6
xdotool keyup Up
sleep 1.5
drive_screenshot
# Shift+Q ends the editor.
drive_end shift+q editor
[ -s ui00001.tga ] || fail "ui00001.tga was not written"
echo "kerbwright: the editor ran on a virtual display on the sample track and wrote, in $work:"
echo "  ui00001.tga         its screenshot"
echo "  kerbwright.ini      its settings as it left them (camera, mode, last track)"
