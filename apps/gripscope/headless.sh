#!/usr/bin/env bash
# Runs the tyre viewer without a display of your own, on the virtual display
# that xvfb-run gives it, and drives it with xdotool like a user would: it
# exports the ASCII table of the sample car's curves, writes the analysis
# report, takes the program's own screenshot (Ctrl+Shift+F11) and ends it with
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

name=gripscope
log="$work/gripscope-output.txt"
source "$(dirname "$0")/../../tools/headless/drive.sh"
drive_start "$bin"
win=$(drive_window "^Vorta's Gripscope" viewer)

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
drive_screenshot
# Escape ends the viewer.
drive_end Escape viewer
for f in ui00001.tga sample-curves.txt reppac.txt; do
  [ -s "$f" ] || fail "$f was not written"
done
echo "gripscope: the viewer ran on a virtual display and wrote, in $work:"
echo "  ui00001.tga         its screenshot"
echo "  sample-curves.txt   the ASCII table of the sample car's curves"
echo "  reppac.txt          the report of \"Analyse\" (no analysis yet: \"No analysis done yet.\")"
