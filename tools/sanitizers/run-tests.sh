#!/usr/bin/env bash
# Runs every test program whole (one process for all its tests, not one per
# test as CTest does), under AddressSanitizer and UndefinedBehaviorSanitizer:
# once in order, once shuffled and repeated, once shuffled with another
# seed. A test that passes only in a process of its own (freed memory read
# later, state left for the next test, statics that count on) fails here.
# Run it before an issue is resolved.
#
#   tools/sanitizers/run-tests.sh [regex]     programs whose path matches
#   tools/sanitizers/run-tests.sh --repeat-in build '_tests$'
#       only the shuffled, repeated run, of the programs of an existing
#       build as it is (not instrumented; no configure): CI runs it on the
#       unit test programs of the normal build
#
# Builds into build-sanitize/ (the benchmarks left out), with up to 4 jobs or
# SANITIZE_JOBS. Known leaks inside fontconfig, D-Bus and Mesa are
# suppressed (tools/sanitizers/lsan.supp). Output of each run:
# build-sanitize/sanitize-logs/<program>.<run>.log, or in SANITIZE_LOGS (so
# that runs with their own regex can go side by side); the summary at the
# end lists every run that failed. Exits non-zero when one did.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build-sanitize
only_repeat=""
if [ "${1:-}" = "--repeat-in" ]; then
  build="${2:?usage: $0 --repeat-in <build folder> [regex]}"
  only_repeat=1
  shift 2
fi
filter="${1:-.}"
jobs=${SANITIZE_JOBS:-$(( $(nproc 2>/dev/null || echo 2) < 4 ? $(nproc 2>/dev/null || echo 2) : 4 ))}

# The build runs the generators (fonts, images) instrumented too.
export LSAN_OPTIONS=suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0
if [ -n "$only_repeat" ]; then
  [ -f "$build/build.ninja" ] || { echo "no build in $build" >&2; exit 1; }
elif [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_BENCH=OFF -DVT_LTO=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined || exit 1
fi
# The programs the build makes now (a program left in the folder by an
# earlier layout of the tree is not one of them).
mapfile -t programs < <(ninja -C "$build" -t targets all |
  sed -nE 's/^([^:]*_(tests|gltests|nettests|e2etests)): CXX_EXECUTABLE_LINKER.*/\1/p' |
  sed "s|^|$build/|" | sort | grep -E "$filter")
if [ -n "$only_repeat" ]; then
  cmake --build "$build" -j "$jobs" --target "${programs[@]#"$build"/}" || exit 1
else
  cmake --build "$build" -j "$jobs" || exit 1
fi

export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
logs=${SANITIZE_LOGS:-$build/sanitize-logs}
rm -rf "$logs"
mkdir -p "$logs"

runs=("whole:" "shuffled-repeated:--gtest_shuffle --gtest_random_seed=11 --gtest_repeat=2"
      "shuffled:--gtest_shuffle --gtest_random_seed=4242")
[ -n "$only_repeat" ] && runs=("${runs[1]}")
failed=()
for p in "${programs[@]}"; do
  name=$(basename "$p")
  for r in "${runs[@]}"; do
    label=${r%%:*}
    args=${r#*:}
    log=$logs/$name.$label.log
    # Each program runs in its own folder of the build, as CTest runs it.
    # shellcheck disable=SC2086
    (cd "$(dirname "$p")" && xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -noreset" \
      timeout 3600 "./$name" $args) >"$log" 2>&1
    rc=$?
    if [ $rc -ne 0 ]; then
      failed+=("$name ($label, exit $rc): $log")
      echo "FAILED $name $label (exit $rc)"
    else
      echo "passed $name $label"
    fi
  done
done

echo
if [ ${#failed[@]} -eq 0 ]; then
  if [ -n "$only_repeat" ]; then
    echo "repeat: every program passed shuffled and repeated"
  else
    echo "sanitizers: every program passed whole, shuffled and repeated"
  fi
  exit 0
fi
echo "sanitizers: ${#failed[@]} run(s) failed:"
for f in "${failed[@]}"; do
  echo "  $f"
  grep -m3 -E "^\[  FAILED  \]|ERROR: AddressSanitizer|runtime error|ERROR: LeakSanitizer" "${f##*: }" | sed 's/^/      /'
done
exit 1
