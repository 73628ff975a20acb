#!/usr/bin/env bash
# Writes the seed inputs of the qfont fuzz target into fuzz/corpus/qfont/:
# byte 0 the helpers' destination size, 16 parameter bytes (TextML
# rectangle and flags, blit offset, clip switch and rectangle, source
# rectangle), then the text.
#
#   fuzz/corpus/make_qfont_seeds.sh            (from the top folder)
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p qfont

seed() {  # seed <file> <printf format of the 17 leading bytes> <text>
  { printf "$2"; printf '%s' "$3"; } >"qfont/$1"
}
P0='\x10\x00\x00\x64\x64\x03\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff'
seed plain "$P0" 'AB'
seed hex_groups '\x08\x05\x05\x50\x20\x01\x02\x03\x01\x02\x02\x04\x04\x01\x01\x05\x03' '00410042 20ac00B5'
seed many_lines '\x40\x00\xf0\x64\x0a\x02\xfe\xfd\x01\x00\x00\x0b\x09\xfe\xfe\x20\x20' \
  "$(for i in $(seq 1 35); do printf 'line %d\n' "$i"; done)"
seed long_text '\x03\x7f\x80\x7f\x80\x01\x80\x7f\x00\x00\x00\x00\x00\x06\x04\x7f\x7f' "$(head -c 1100 /dev/zero | tr '\0' 'x')"
seed high_bytes '\x47\x01\x01\x01\x01\x01\xf6\xf6\x01\xf6\xf6\x14\x14\x00\x00\xff\xff' \
  "$(printf 'a\x80\x81\x8d\x9f\xb5\xff\xfe\xffAz\n\n\xe9')"
