#!/bin/sh
# Starts an end-to-end test program (CTest's launcher of the end-to-end test
# programs; see vt_tests in cmake/VtProject.cmake).
#
# A test that presses keys or moves the pointer (registered with the
# launcher's word --vt-e2e-input, which is taken off the test's arguments;
# one at a time under CTest's lock) runs on the display that test.sh keeps for them
# (VT_E2E_DISPLAY): its windows take the keyboard and the pointer, and no
# window of a test running beside it is raised over its own there. Without
# one it runs on DISPLAY as it is.
#
# Every other test runs on a virtual display of its own, started here and
# ended with the test whatever its outcome (VT_E2E_OWN_DISPLAY=1 tells the
# test's helpers that nobody may press keys there): such tests run side by
# side, each on free ports; only those listed in E2E_FIXED_PORTS run a
# program on the ports of the shipped settings (a race host's console, say),
# and CTest runs those one at a time among themselves. Where the launcher
# may make a network namespace (as root, with unshare and ip), the test and
# its display get one of their own with its own loopback as well, so that no
# port a test takes is seen by another; VT_E2E_NO_NETNS=1 leaves it out, so
# that a run shows what a machine without one sees. Without Xvfb the test
# runs on DISPLAY as it is.
#
# Listing a program's tests needs no display.
for a in "$@"; do
  case "$a" in --gtest_list_tests) exec "$@" ;; esac
done
input=
for a in "$@"; do
  shift
  if [ "$a" = --vt-e2e-input ]; then input=1; else set -- "$@" "$a"; fi
done
if [ -n "$input" ]; then
  if [ -n "${VT_E2E_DISPLAY:-}" ]; then
    DISPLAY=$VT_E2E_DISPLAY
    export DISPLAY
  fi
  exec "$@"
fi
if [ -z "${VT_E2E_NETNS:-}" ] && [ -z "${VT_E2E_NO_NETNS:-}" ] && command -v unshare >/dev/null 2>&1 &&
  command -v ip >/dev/null 2>&1 && unshare -n true 2>/dev/null; then
  VT_E2E_NETNS=1
  export VT_E2E_NETNS
  exec unshare -n "$0" "$@"
fi
if [ -n "${VT_E2E_NETNS:-}" ] && ! ip link set lo up; then
  echo "e2e-display: the test's loopback could not be brought up" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "e2e-display: no Xvfb; the test runs on DISPLAY (${DISPLAY:-none})" >&2
  exec "$@"
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/e2e-display.XXXXXX") || exit 1
xvfb=
test=
finish() {
  [ -n "$test" ] && kill "$test" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
# Xvfb takes the first display number nobody holds and writes it to the
# descriptor once it takes clients. It never resets: by default an X server
# starts over whenever its last client leaves, and a program connecting at
# that moment would find no display.
#
# Servers start one at a time, up to that moment. Each compiles its
# keyboard's map into a file named after its display number
# (/var/lib/xkb/server-N.xkm), reads it back and deletes it; in a network
# namespace of its own every server finds display 0 free, so two starting
# together write, read and delete the same file, and one fails ("XKB:
# Failed to compile keymap").
if command -v flock >/dev/null 2>&1; then
  exec 4>"${TMPDIR:-/tmp}/vt-e2e-xvfb-start.lock"
  flock 4
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 +extension GLX -noreset -nolisten tcp 3>"$dir/display" 4>&- \
  >"$dir/xvfb.log" 2>&1 &
xvfb=$!
n=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ "$n" -ge 600 ]; then
    echo "e2e-display: no virtual display could be started:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
  n=$((n + 1))
done
exec 4>&-
DISPLAY=:$(head -n1 "$dir/display")
VT_E2E_OWN_DISPLAY=1
export DISPLAY VT_E2E_OWN_DISPLAY
"$@" &
test=$!
wait "$test"
code=$?
test=
exit "$code"
