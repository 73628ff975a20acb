#!/usr/bin/env bash
# Sets up and builds (./setup.sh --werror), then runs every test through CTest under
# one virtual X display for the whole run. The display never resets: by
# default an X server starts over whenever its last client leaves, and a
# test connecting at that moment would find no display. Extra arguments go
# to ctest, e.g.
#   ./test.sh -L unit        only the unit tests
#   ./test.sh -R QInfo       tests whose name matches
# A whole run (no arguments) also runs each unit test program whole in one
# process, shuffled and repeated (a test that passes only in a process of its
# own fails there), and compiles and links every fuzz target as a libFuzzer
# binary, so the fuzz build cannot break unseen; then CTest.
set -euo pipefail
cd "$(dirname "$0")"
# The test command builds with warnings as errors: a warning fails the run.
./setup.sh --werror
jobs=$(nproc 2>/dev/null || echo 2)
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
if [ "$#" -eq 0 ]; then
  tools/sanitizers/run-tests.sh --repeat-in build '/[^/]*_tests$'
  fuzz/build-libfuzzer.sh --link-check
fi
cd build
exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -noreset" \
  ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
