#!/usr/bin/env bash
# Writes the seed inputs of the dtexfont fuzz target into
# fuzz/corpus/dtexfont/: texture-font descriptions (".dtf" ini text).
#
#   fuzz/corpus/make_dtexfont_seeds.sh            (from the top folder)
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p dtexfont

# entry <code> <x> <y> <wid> <hgt> [more keys]
entry() {
  printf '  char%s\n  {\n    x=%s\n    y=%s\n    wid=%s\n    hgt=%s\n%s  }\n' "$1" "$2" "$3" "$4" "$5" "${6:-}"
}
# The codes first..last in one row, 4 pixels apart.
row() {
  local x=0
  for c in $(seq "$1" "$2"); do entry "$c" "$x" 0 3 8; x=$((x + 4)); done
}

{ printf 'general\n{\n  minchar=32\n  maxchar=126\n}\nchars\n{\n'; row 65 70; row 97 99; printf '}\n'; } \
  >dtexfont/two_runs.dtf
{ printf 'general\n{\n  version=2\n  maxchar=255\n}\nchars\n{\n'
  entry 65 0 0 5 9 '    advance=7\n    bearingx=-1\n' | sed 's/\\n/\n/g'
  entry 66 6 0 5 9 '    advance=6\n    bearingx=1\n' | sed 's/\\n/\n/g'
  printf '}\n'; } >dtexfont/version2.dtf
{ printf 'general\n{\n  outline=1\n  maxchar=255\n}\nchars\n{\n'
  entry 65 0 0 5 9 '    outline\n    {\n      x=1\n      y=2\n      wid=7\n      hgt=11\n    }\n' | sed 's/\\n/\n/g'
  entry 66 6 0 5 9 '    outline\n    {\n      x=9\n    }\n' | sed 's/\\n/\n/g'
  printf '}\n'; } >dtexfont/outline.dtf
{ printf 'general\n{\n  maxchar=255\n}\nchars\n{\n'; row 65 66
  printf '  char67\n  {\n    y=0\n  }\n'; row 68 69; printf '}\n'; } >dtexfont/missing_x.dtf
{ printf 'general\n{\n  maxchar=255\n}\nchars\n{\n'
  for r in 1 2 3 4 5 6; do row $((r * 10)) $((r * 10 + 1)); done; printf '}\n'; } >dtexfont/six_runs.dtf
{ printf 'general\n{\n  minchar=0\n  maxchar=65535\n}\nchars\n{\n'
  row 1575 1580; entry 65535 0 0 3 8; entry 2147483647 0 0 3 8; entry -5 1 1 1 1; printf '}\n'; } \
  >dtexfont/wide_codes.dtf
{ printf 'general\n{\n  maxchar=255\n}\nbase\n{\n  x=1\n  y=2\n  wid=3\n  hgt=4\n}\nchars\n{\n'
  printf '  char65~base\n  char66=7\n  char\n  {\n    x=0\n  }\n  charX\n  {\n    x=99999999999\n    wid=-2147483648\n  }\n}\n'; } \
  >dtexfont/odd_entries.dtf
