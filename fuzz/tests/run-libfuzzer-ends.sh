#!/usr/bin/env bash
# fuzz/run-libfuzzer.sh with a display of its own ends after its last
# target, with the display it started ended, and prints its table. The target is a stand-in that answers as a
# libFuzzer binary does (its seeds reach more than an empty input), so no
# clang build is needed. A script that does not end is ended after two
# minutes (timeout ends its whole process group, the display with it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/fuzz_qinfo" <<'STANDIN'
#!/bin/sh
for last; do :; done
if [ -e "$last/empty" ]; then echo "INITED cov: 3"; else echo "INITED cov: 7"; fi
echo "stat::number_of_executed_units: 1"
STANDIN
chmod +x "$work/bin/fuzz_qinfo"
code=0
FUZZ_BIN="$work/bin" FUZZ_RUN_DIR="$work/runs" timeout 120 "$root/fuzz/run-libfuzzer.sh" 0 qinfo \
  >"$work/out.txt" 2>&1 || code=$?
cat "$work/out.txt"
if [ "$code" -eq 124 ]; then
  echo "FAIL: the script did not end after its last target" >&2
  exit 1
fi
[ "$code" -eq 0 ] || { echo "FAIL: exit code $code" >&2; exit 1; }
grep -q '^| qinfo | Xvfb | 3 | 7 |' "$work/out.txt" || { echo "FAIL: no table row for the target" >&2; exit 1; }
# The display server writes into the run folder's xvfb.log as long as it
# runs: no process may hold that file once the script has ended.
log=$(realpath "$work/runs/xvfb.log")
holder=$(find /proc/[0-9]*/fd -lname "$log" 2>/dev/null | head -n1 | cut -d/ -f3 || true)
if [ -n "$holder" ]; then
  echo "FAIL: the display the script started still runs (process $holder) after the script ended" >&2
  kill "$holder" 2>/dev/null || true
  exit 1
fi
echo "run-libfuzzer ended after its last target"
