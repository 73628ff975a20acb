#!/usr/bin/env python3
"""Writes the seed inputs of the qnmessage fuzz target into
fuzz/corpus/qnmessage/. Run by hand after a change to the input layout:

    python3 fuzz/corpus/make_qnmessage_seeds.py fuzz/corpus

An input is: a mode byte (bit 0 swapped, bit 1 read the time stamp on
rewind), the count k of read operations, k operation bytes (low nibble the
reader, high nibble scales the size of sized reads), then the packet.
"""
import os
import struct
import sys

# Read operations (low nibble) of the target.
CHAR, BOOL, SHORT, INT, FLOAT, FLOATS, CHARS, STR_SMALL, STR, QSTR, OBJECT, REWIND, CLONE, STR_NULL = range(14)


def sized(op, high):
    """An operation whose size is high * 37 - 40 bytes (or floats)."""
    return (high << 4) | op


def packet(swapped, stamp, *values):
    """A message as the sender builds it: the little-endian stamp, then the
    values; 16- and 32-bit values and string lengths byte-reversed when
    swapped."""
    end = ">" if swapped else "<"
    out = struct.pack("<i", stamp)
    for kind, v in values:
        if kind == "int":
            out += struct.pack(end + "i", v)
        elif kind == "short":
            out += struct.pack(end + "h", v)
        elif kind == "bool":
            out += bytes([1 if v else 0])
        elif kind == "char":
            out += v.encode("latin-1")
        elif kind == "floats":
            out += b"".join(struct.pack(end + "f", f) for f in v)
        elif kind == "string":
            out += struct.pack(end + "H", len(v)) + v.encode("latin-1")
        elif kind == "raw":
            out += bytes(v)
    return out


def seed(mode, ops, body):
    return bytes([mode, len(ops)]) + bytes(ops) + body


def main():
    root = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus", "qnmessage")
    os.makedirs(root, exist_ok=True)
    typed_ops = [INT, STR, SHORT, BOOL, sized(FLOATS, 2), CHAR]
    typed = [("int", -7), ("string", "hello"), ("short", 300), ("bool", True), ("floats", [1.5, -2.0]), ("char", "z")]
    seeds = {
        # Every reader on an empty packet.
        "empty": seed(2, list(range(14)), b""),
        # Raw and sized reads of negative size and far past the end.
        "object_past_end": seed(
            0,
            [sized(OBJECT, 15), OBJECT, sized(CHARS, 15), CHARS, FLOATS, sized(FLOATS, 15), CLONE],
            packet(False, 1234, ("raw", [1, 2, 3])),
        ),
        # More than the 2,000-byte data area.
        "oversized": seed(2, [INT, sized(OBJECT, 9), CLONE, REWIND, INT], bytes(i & 0xFF for i in range(2001))),
        # A string whose length runs past the packet.
        "string_too_long": seed(2, [STR_SMALL, STR, QSTR, INT], packet(False, 1234, ("raw", [0xFF, 0x7F]), ("raw", b"abc"))),
        "typed_values": seed(2, typed_ops, packet(False, 1234, *typed)),
        "typed_values_swapped": seed(3, typed_ops, packet(True, 1234, *typed)),
    }
    for name, data in seeds.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
