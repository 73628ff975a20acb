#!/usr/bin/env bash
# Checks that every tracked C and C++ source is formatted by the tree's
# .clang-format. Exits non-zero and names the files that are not.
#   cmake/check-format.sh [files...]   (default: every tracked source)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  files=("$@")
elif git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
else
  mapfile -t files < <(find apps bench engine fuzz libs platform testkit tools \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) 2>/dev/null)
fi
# One clang-format run over all files; its warnings name each file and line.
out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 200 -P 4 clang-format --dry-run -Werror 2>&1 || true)
if [ -n "$out" ]; then
  printf '%s\n' "$out" | grep -oE '^[^:]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u |
    sed 's/^/not formatted (run clang-format -i on it): /'
  exit 1
fi
