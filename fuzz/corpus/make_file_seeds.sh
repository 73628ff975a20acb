#!/usr/bin/env bash
# Writes the seed inputs of the archive, language-file and XML fuzz targets
# into fuzz/corpus/{qarchive,qlanguage,qxml}/. The bytes
# are spelled out here so the seeds can be checked against the formats by
# eye and made again after a change:
#
#   fuzz/corpus/make_file_seeds.sh            (from the top folder)
#
# Archive integers are little-endian; each archive ends with the 32-bit
# offset of its directory.
set -euo pipefail
cd "$(dirname "$0")"

seed() {  # seed <folder/file> <printf format of the bytes>
  mkdir -p "$(dirname "$1")"
  printf "$2" >"$1"
}

# --- archives ---------------------------------------------------------------
# A new, empty archive: the magic and a directory at offset 4.
seed qarchive/empty.ar 'AR01\x04\x00\x00\x00'
# Member "a.txt" = "abcabcabcd" + 20 'z': one encoded chunk of 13 bytes
# (control word 0x1400: literals a b c, copy distance 3 length 6, literal d,
# run of 20 'z'), the closing 0, then the directory at 22.
seed qarchive/hand_fixture.ar \
  'AR01D\x0d\x00@\x14\x00abc\x00\x33d\x00\x00\x04z\x00\x00a.txt\x00\x04\x00\x00\x00\x1e\x00\x00\x00\x16\x00\x00\x00'
# Member "k" = 318 'k': a run of 300 and a copy of distance 300, length 18.
seed qarchive/run_and_copy.ar \
  'AR01D\x09\x00@\xc0\x00\x00\x01\x1ck\x12\xcf\x00\x00k\x00\x04\x00\x00\x00\x3e\x01\x00\x00\x12\x00\x00\x00'
# A skipped block 'X' of 3 bytes before a stored chunk "xyz" (member
# "dir\one.bin" at 4), and an empty member "zero" at 21; directory at 24.
seed qarchive/blocks_and_empty.ar \
  'AR01X\x03\x00\x00\x00padD\x04\x00\x80xyz\x00\x00D\x00\x00dir\\one.bin\x00\x04\x00\x00\x00\x03\x00\x00\x00zero\x00\x15\x00\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00'
seed qarchive/not_an_archive.txt 'hello world\n'
# One chunk (each input is also decoded as a chunk) of whole groups: six of
# 16 literals, three of 16 equal copies (96 bytes back, 18 long), one of 16
# copies 96 back of every length, four of literals again.
chunk='@'
for g in 1 2 3 4 5 6; do
  chunk+='\x00\x00'
  for i in {0..15}; do chunk+=$(printf '\\x%02x' $((g * 16 + i))); done
done
for g in 1 2 3; do
  chunk+='\xff\xff'
  for i in {0..15}; do chunk+='\x06\x0f'; done
done
chunk+='\xff\xff'
for i in {0..15}; do chunk+=$(printf '\\x06\\x%02x' $i); done
for g in 1 2 3 4; do chunk+='\x00\x00abcdefghijklmnop'; done
seed qarchive/copy_groups.chunk "$chunk"

# --- language files ---------------------------------------------------------
seed qlanguage/lines.txt 'first\nsecond\r\n\nfourth'
seed qlanguage/ini.txt '; locale\ntitle\n{\nmain=Go\n  sub = x\n}\nx=1\n'
seed qlanguage/keytext.txt \
  '# comment\nmisc.ok=OK\nmisc.cancel=Cancel\r\na=b=c\nnoequals\nlast=no line end'
# UTF-16 little-endian with its byte-order mark: "misc.ok=OK", a comment
# "#=x", "name=" e-acute "t" e-acute, and "last=z" without a line end.
seed qlanguage/utf16.txt \
  '\xff\xfem\x00i\x00s\x00c\x00.\x00o\x00k\x00=\x00O\x00K\x00\r\x00\n\x00#\x00=\x00x\x00\r\x00\n\x00n\x00a\x00m\x00e\x00=\x00\xe9\x00t\x00\xe9\x00\r\x00\n\x00l\x00a\x00s\x00t\x00=\x00z\x00'

# --- XML --------------------------------------------------------------------
seed qxml/stats.xml \
  '<?xml version="1.0"?><stats><best time="10"/><name>abc</name><car id="1">a</car><car id='"'"'2'"'"'>b</car></stats>'
seed qxml/entities.xml '<a b="x &amp; &quot;y&quot;">1 &lt; 2<br/>tail</a>'
seed qxml/broken.xml '<a><b c=d></b><e f="unterminated></a>'
# 40 nested elements.
nested=""
for _ in $(seq 40); do nested="$nested<a>"; done
nested="${nested}deep"
for _ in $(seq 40); do nested="$nested</a>"; done
seed qxml/nested.xml "$nested"
