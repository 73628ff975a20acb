#!/bin/sh
# Starts an end-to-end test program on the display that test.sh keeps for
# the end-to-end tests (VT_E2E_DISPLAY): their windows take the keyboard and
# the pointer, and no window of a test running beside them is raised over
# theirs there. Without one, the program runs on DISPLAY as it is.
if [ -n "${VT_E2E_DISPLAY:-}" ]; then
  DISPLAY=$VT_E2E_DISPLAY
  export DISPLAY
fi
exec "$@"
