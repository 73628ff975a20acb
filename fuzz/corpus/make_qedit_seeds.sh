#!/usr/bin/env bash
# Writes the seed inputs of the qedit fuzz target into fuzz/corpus/qedit/:
# two flag bytes, the buffer size, the rows, the starting text (length
# byte, bytes), the clipboard text (length byte, UTF-8 bytes), then steps of
# three bytes (what % 10, a, b): 0-2 a key of the target's table (index a;
# Shift, Ctrl and Alt go down with b odd, up with b even), 3 press, 4
# motion, 5 release at (30 + a, 20 + b), 6 Find, 7 Goto, 8 ScrollToLine,
# 9 SelectAll (b odd) or SetText.
#
#   fuzz/corpus/make_qedit_seeds.sh            (from the top folder)
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p qedit

seed() {  # seed <file> <printf format of the whole input>
  printf "$2" >"qedit/$1"
}
# Single line, size 10: type past the end, Home, Shift+End, Ctrl+C, Ctrl+V.
seed single_full '\x00\x00\x0a\x00\x03abc\x05hello\x00\x07\x00\x00\x08\x00\x00\x09\x00\x00\x0a\x00\x00\x0b\x00\x00\x0e\x00\x00\x11\x00\x00\x10\x01\x10\x01\x01\x11\x00\x00\x10\x00\x00\x04\x00\x00\x15\x00\x00\x04\x00'
# Multi-line with scrolling and a scroll bar: Enter, arrows, pages, paste.
seed multi_scroll '\x85\x00\xff\x03\x0bone\ntwo\nthr\x10l\xc3\xa9\xe2\x82\xac\r\nx\xf0\x9f\x98\x80\x02\x00\x00\x00\x02\x00\x00\x08\x00\x00\x08\x00\x00\x0e\x00\x00\x0f\x00\x00\x04\x01\x00\x15\x00\x00\x04\x00\x00\x0c\x00\x03\x14\x14\x04\x50\x30\x05\x50\x30\x08\x05\x00'
# Overwrite with kept separators and no selection, a password field.
seed overwrite '\x00\x17\x10\x00\x0512:30\x00\x00\x12\x00\x00\x0b\x00\x00\x10\x00\x00\x0f\x00\x00\x19\x00\x00\x11\x00'
seed password '\x40\x00\x20\x00\x06s3cret\x03abc\x01\x04\x01\x00\x13\x00\x00\x04\x00\x01\x15\x00\x00\x04\x00'
# Find, Goto and SetText in a code-like text with Ctrl+arrows.
seed code_jumps '\x05\x00\xff\x05\x2aint a;\n// c\n  x\n#if\nqdbg(1)\nb = 2;\tend\x00\x01\x04\x01\x00\x0f\x00\x00\x10\x00\x00\x0d\x00\x00\x0c\x00\x06\x04\x00INT\x07\x02\x00\x08\x03\x00\x09\x08\x00new\ntext'
