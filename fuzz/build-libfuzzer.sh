#!/usr/bin/env bash
# Builds every fuzz target as a real libFuzzer binary with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang), into build-fuzz/fuzz/.
#
#   fuzz/build-libfuzzer.sh
#   build-fuzz/fuzz/fuzz_<name> -max_total_time=600 fuzz/corpus/<name>
#
# New interesting inputs land in the corpus folder given first; copy small
# ones worth keeping into fuzz/corpus/<name>/ and commit them.
set -euo pipefail
cd "$(dirname "$0")/.."
SETUP_NO_BUILD=1 ./setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ_ENGINE=libfuzzer -DVT_TESTS=OFF -DVT_BENCH=OFF
cmake --build build-fuzz -j "$(nproc)"
ls build-fuzz/fuzz/fuzz_* 2>/dev/null || true
