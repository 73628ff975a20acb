#!/usr/bin/env bash
# The run mode of fuzz/build-libfuzzer.sh (see there): runs the libFuzzer
# targets in build-fuzz/fuzz/ and prints, per target, the coverage an empty
# input reaches, the coverage of its seeds and, after SECONDS of fuzzing, the
# runs and the coverage reached.
#
#   fuzz/build-libfuzzer.sh --run [SECONDS] [NAME...]
#
# FUZZ_RUN_JOBS     targets run at a time (2)
# FUZZ_DISPLAY      "none": no display (DISPLAY unset); otherwise an Xvfb of
#                   the script's own
# FUZZ_RUN_DIR      where logs and new inputs go (build-fuzz/runs); a
#                   target's run goes on from the inputs in <name>/corpus/
#                   there (what its earlier runs found, or inputs copied in)
# FUZZ_RUN_OPTIONS  more libFuzzer options for every run
# FUZZ_BIN          the folder of the targets (build-fuzz/fuzz)
#
# Exit status 1 when a target's seeds reach no more than an empty input, a
# target stops on a fault (sanitizer report, crash, leak, timeout) or a
# target is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=0
if [ "$#" -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
bin=$(cd "${FUZZ_BIN:-build-fuzz/fuzz}" && pwd)
out=${FUZZ_RUN_DIR:-build-fuzz/runs}
jobs=${FUZZ_RUN_JOBS:-2}
if [ "$#" -gt 0 ]; then
  names=("${@#fuzz_}")
else
  mapfile -t names < <(find fuzz -maxdepth 1 -name '*.cpp' ! -name replay_main.cpp -printf '%f\n' |
    sed 's/\.cpp$//' | sort)
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
root=$(pwd)

export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
# A sanitizer report ends the run (the build makes UBSan's so too).
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

. testkit/xvfb.sh
trap stop_xvfb EXIT
display=none
if [ "${FUZZ_DISPLAY:-}" = none ]; then
  unset DISPLAY
else
  # A target opening its window while another closes its own finds the
  # display (it never resets).
  if ! start_xvfb "$out/xvfb.log"; then
    echo "run-libfuzzer: no Xvfb display could be started (see $out/xvfb.log)" >&2
    exit 1
  fi
  export DISPLAY=$xvfb_display
  display=Xvfb
fi

# True when the seeds are text: at most one byte in twenty outside the
# printable ASCII range and the line breaks and tabs.
is_text() {
  local all other
  all=$(find "$1" -type f -exec cat {} + | wc -c)
  other=$(find "$1" -type f -exec cat {} + | LC_ALL=C tr -d '\t\r\n -~' | wc -c)
  [ "$all" -gt 0 ] && [ $((other * 20)) -le "$all" ]
}

# The coverage of the INITED line of a libFuzzer log ("" when none).
inited_cov() { grep -ao 'INITED cov: [0-9]*' "$1" | head -1 | awk '{print $3}'; }
# The last coverage a log reports.
last_cov() { grep -ao 'cov: [0-9]*' "$1" | tail -1 | awk '{print $2}'; }

run_one() {
  # A grep that finds nothing is an answer here, not an error.
  set +e +o pipefail
  # Absolute paths: a target may change its working folder while libFuzzer
  # still reads the seeds.
  local name=$1 exe="$bin/fuzz_$1" dir="$out/$1" seeds="$root/fuzz/corpus/$1"
  local empty seeded cov runs verdict dict=no
  # The inputs earlier runs found (or that were copied there) stay: the run
  # goes on from them and the seeds. The logs, result and findings of the
  # last run go.
  mkdir -p "$dir"
  find "$dir" -mindepth 1 -maxdepth 1 ! -name corpus -exec rm -rf {} +
  mkdir -p "$dir/empty" "$dir/corpus"
  # One file of no bytes: libFuzzer then runs exactly the empty input (an
  # empty folder would have it run a line break).
  : >"$dir/empty/empty"
  if [ ! -x "$exe" ] || [ ! -d "$seeds" ]; then
    printf '%s\t-\t-\t-\t-\t-\t-\tmissing\n' "$name" >"$dir/result"
    return
  fi
  local common=(-rss_limit_mb=2560 -timeout=120 -print_final_stats=1 "-artifact_prefix=$dir/")
  local status=0
  "$exe" "${common[@]}" -runs=0 "$dir/empty" >"$dir/empty.log" 2>&1 || status=$?
  empty=$(inited_cov "$dir/empty.log")
  if [ "$status" -eq 0 ]; then
    "$exe" "${common[@]}" -runs=0 "$seeds" >"$dir/seeds.log" 2>&1 || status=$?
  fi
  seeded=$(inited_cov "$dir/seeds.log" 2>/dev/null || true)
  cov=$seeded
  runs=0
  local opts=()
  if is_text "$seeds"; then
    opts+=("-dict=$root/fuzz/numbers.dict")
    dict=yes
  fi
  local t0 t1
  t0=$(date +%s)
  if [ "$status" -eq 0 ] && [ "$seconds" -gt 0 ]; then
    # shellcheck disable=SC2086
    "$exe" "${common[@]}" "${opts[@]}" -max_total_time="$seconds" ${FUZZ_RUN_OPTIONS:-} \
      "$dir/corpus" "$seeds" >"$dir/fuzz.log" 2>&1 || status=$?
    cov=$(last_cov "$dir/fuzz.log")
    runs=$(grep -ao 'number_of_executed_units: [0-9]*' "$dir/fuzz.log" | awk '{print $2}' | tail -1)
    [ -n "$runs" ] || runs=$(grep -ao '^#[0-9]*' "$dir/fuzz.log" | tail -1 | tr -d '#')
  fi
  t1=$(date +%s)
  if [ "$status" -ne 0 ]; then
    local what
    what=$(grep -aoE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z-]+|runtime error: .*' \
      "$dir"/*.log | head -1 | sed 's/^[^:]*://' | cut -c1-80)
    verdict="FAULT (${what:-exit $status})"
  elif [ -z "$empty" ] || [ -z "$seeded" ]; then
    verdict="FAIL (no coverage reported)"
  elif [ "$seeded" -le "$empty" ]; then
    verdict="FAIL (seeds reach no more than an empty input)"
  else
    verdict=ok
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${empty:--}" "${seeded:--}" "$((t1 - t0))" \
    "${runs:-0}" "${cov:--}" "$dict" "$verdict" >"$dir/result"
}

# The targets' runs, so many at a time (the display server is not waited for).
pids=()
running() {
  local n=0 p
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && n=$((n + 1)); done
  echo "$n"
}
for name in "${names[@]}"; do
  while [ "$(running)" -ge "$jobs" ]; do sleep 0.2; done
  run_one "$name" &
  pids+=($!)
done
# Every run, by number: a bare `wait` would also wait for the display server,
# which runs until the script ends. A run that ended long ago is still known
# to the shell (its status kept), or gone (then nothing to wait for).
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done

table="$out/table.md"
{
  printf '| target | display | empty cov | seeds cov | seconds | runs | cov | dict | result |\n'
  printf '|---|---|---|---|---|---|---|---|---|\n'
  for name in "${names[@]}"; do
    n=$name e=- s=- t=- r=- c=- d=- v="FAIL (no result)"
    [ -f "$out/$name/result" ] && IFS=$'\t' read -r n e s t r c d v <"$out/$name/result"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$n" "$display" "$e" "$s" "$t" "$r" "$c" "$d" "$v"
  done
} >"$table"
cat "$table"
failed=$(grep -c -v -e '| ok |$' -e '^| target |' -e '^|---' "$table" || true)
if [ "$failed" -ne 0 ]; then
  echo "fuzz run: $failed of ${#names[@]} targets failed (logs in $out/<name>/)" >&2
  exit 1
fi
echo "fuzz run: ${#names[@]} targets reach past an empty input, no faults"
