#!/usr/bin/env bash
# Sets up and builds (./setup.sh --werror), then runs every test through CTest under
# one virtual X display for the whole run. The display never resets: by
# default an X server starts over whenever its last client leaves, and a
# test connecting at that moment would find no display. Extra arguments go
# to ctest, e.g.
#   ./test.sh -L unit        only the unit tests
#   ./test.sh -R QInfo       tests whose name matches
set -euo pipefail
cd "$(dirname "$0")"
# The test command builds with warnings as errors: a warning fails the run.
./setup.sh --werror
jobs=$(nproc 2>/dev/null || echo 2)
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
cd build
exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -noreset" \
  ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
