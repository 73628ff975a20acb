# Shared by the programs' headless.sh scripts (sourced, not run): start a
# program on the virtual display, find its window, take the program's own
# screenshot, and wait for it to end by itself.
#
# The sourcing script sets `name` (its word in messages), `work` (the
# working folder) and `log` (where the program's output goes) first.

pid=""
drive_cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
}
trap drive_cleanup EXIT

fail() {
  echo "$name: $*" >&2
  echo "$name: the program's output is in $log" >&2
  exit 1
}

# drive_start <program>: starts it in the background, output into $log. The
# program writes $work/.ready once its main loop takes input (VT_READY_FILE).
drive_start() {
  rm -f "$work/.ready"
  VT_READY_FILE="$work/.ready" "$1" >"$log" 2>&1 &
  pid=$!
}

# drive_window <title pattern> <what>: prints the window's id once it shows
# and the program is ready for input (however long its start takes on a
# busy machine).
drive_window() {
  local w
  w=$(timeout 60 xdotool search --sync --name "$1" | head -n1) || fail "the $2's window did not appear"
  for _ in $(seq 1 1200); do
    [ -s "$work/.ready" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the $2 ended before it was ready"
    sleep 0.05
  done
  [ -s "$work/.ready" ] || fail "the $2 did not become ready within 60 s"
  xdotool windowfocus --sync "$w" || true
  echo "$w"
}

# drive_screenshot: the program's own screenshot of its window (ui00001.tga),
# with Ctrl+Shift+F11 (the X server keeps Ctrl+Alt+F11 for switching
# consoles; its keymap stays as it is).
drive_screenshot() {
  xdotool key --delay 150 ctrl+shift+F11
  sleep 0.5
  for _ in $(seq 1 100); do [ -s ui00001.tga ] && break; sleep 0.1; done
  sleep 0.5
}

# drive_end <key> <what>: presses the key that ends the program and checks
# that it ended by itself with exit code 0.
drive_end() {
  xdotool key --delay 150 "$1"
  sleep 0.5
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then fail "the $2 did not end on $1"; fi
  local code
  set +e
  wait "$pid"
  code=$?
  set -e
  [ "$code" -eq 0 ] || fail "the $2 ended with code $code"
}
