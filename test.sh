#!/usr/bin/env bash
# Sets up and builds (./setup.sh --werror), then runs every test through CTest
# under a virtual X display for the whole run, one more for the end-to-end
# tests that press keys, and one of its own for each other end-to-end test
# (testkit/e2e-display.sh). The displays never reset: by default an X server starts over
# whenever its last client leaves, and a test connecting at that moment would
# find no display. Extra arguments go to ctest, e.g.
#   ./test.sh -L unit        only the unit tests
#   ./test.sh -R QInfo       tests whose name matches
# A whole run (no arguments) also runs each unit test program whole in one
# process, shuffled and repeated (a test that passes only in a process of its
# own fails there); then CTest. The normal build compiles and links every
# fuzz target with the seed replayer; FUZZ_LINK_CHECK=1 ./test.sh also
# builds them as libFuzzer binaries with clang (fuzz/build-libfuzzer.sh
# --link-check: a second build of the libraries, several minutes on two
# cores, left out of the default run so that a fresh machine's whole run
# stays within half an hour). VT_E2E_NO_NETNS=1 runs the end-to-end tests
# without the network namespace the launcher makes for each where it may (as
# root), as on a machine where it may not: they then share the loopback.
set -euo pipefail
cd "$(dirname "$0")"
# The test command builds with warnings as errors: a warning fails the run.
./setup.sh --werror
jobs=$(nproc 2>/dev/null || echo 2)
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
if [ "$#" -eq 0 ]; then
  tools/sanitizers/run-tests.sh --repeat-in build '/[^/]*_tests$'
  if [ -n "${FUZZ_LINK_CHECK:-}" ]; then fuzz/build-libfuzzer.sh --link-check; fi
fi
# The end-to-end tests that press keys or move the pointer take a display's
# keyboard and pointer: they run one at a time on a virtual display kept for
# them (VT_E2E_DISPLAY, taken up by testkit/e2e-display.sh). The other
# end-to-end tests run side by side, each on a display the launcher starts
# for it, and the rest on the display xvfb-run gives the whole run.
. testkit/xvfb.sh
trap stop_xvfb EXIT
if ! start_xvfb /dev/null; then
  echo "test.sh: no display could be started for the end-to-end tests" >&2
  exit 1
fi
export VT_E2E_DISPLAY=$xvfb_display
cd build
xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -noreset" \
  ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
