#!/usr/bin/env bash
# Builds every fuzz target as a real libFuzzer binary with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang), into build-fuzz/fuzz/. A UBSan
# report ends a run as a crash does (the build compiles it so).
#
#   fuzz/build-libfuzzer.sh
#   build-fuzz/fuzz/fuzz_<name> -max_total_time=600 fuzz/corpus/<name>
#
#   fuzz/build-libfuzzer.sh --link-check
#       the same targets, unoptimised and without debug information, into
#       build-fuzz-check/: shows that every target compiles and links as a
#       libFuzzer binary (CI runs it; nothing is fuzzed). Only the targets'
#       own files are instrumented there; the libraries are built plainly.
#
#   fuzz/build-libfuzzer.sh --run [SECONDS] [NAME...]
#       runs the targets built by the first form (all, or the named ones;
#       NAME without "fuzz_"), FUZZ_RUN_JOBS (2) at a time, under a virtual
#       X display of the script's own (FUZZ_DISPLAY=none: without a display),
#       so that the targets that upload what they read reach the driver.
#       Each target: the coverage an empty input reaches, the coverage of
#       its seeds (-runs=0), then SECONDS of fuzzing (default 0: none) from
#       its seeds and the inputs earlier runs left in
#       build-fuzz/runs/<name>/corpus/ (remove it to start from the seeds
#       alone), with fuzz/numbers.dict when the seeds are text. New inputs
#       and logs go to build-fuzz/runs/<name>/, never into fuzz/corpus/.
#       Prints a table; fails a target whose seeds reach no more than an
#       empty input (it never gets to its reader) or that stops on a fault
#       (the input that did it is in build-fuzz/runs/<name>/).
#
# The build goes on past a target that fails, so that every failing target
# is listed; the script exits non-zero when one did. New interesting inputs
# land in the corpus folder given first; copy small ones worth keeping into
# fuzz/corpus/<name>/ and commit them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ_LINK_CHECK=OFF)
case "${1:-}" in
  "") ;;
  --run)
    shift
    exec fuzz/run-libfuzzer.sh "$@" ;;
  --link-check)
    dir=build-fuzz-check
    type=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0" "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0"
      -DVT_FUZZ_LINK_CHECK=ON) ;;
  *) echo "usage: $0 [--link-check | --run [SECONDS] [NAME...]]" >&2; exit 2 ;;
esac
SETUP_NO_BUILD=1 ./setup.sh
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja "${type[@]}" \
  -DVT_FUZZ_ENGINE=libfuzzer -DVT_TESTS=OFF -DVT_BENCH=OFF >/dev/null
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
# The fuzz targets only (the programs and tools are not needed).
mapfile -t targets < <(find fuzz -maxdepth 1 -name '*.cpp' ! -name replay_main.cpp -printf 'fuzz_%f\n' |
  sed 's/\.cpp$//' | sort)
rm -f "${targets[@]/#/$dir/fuzz/}"
status=0
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" -- -k 0 || status=$?
built=0
for t in "${targets[@]}"; do [ -x "$dir/fuzz/$t" ] && built=$((built + 1)); done
echo "libFuzzer targets built: $built of ${#targets[@]}"
if [ "$status" -ne 0 ] || [ "$built" -ne "${#targets[@]}" ]; then
  echo "fuzz build failed" >&2
  exit 1
fi
