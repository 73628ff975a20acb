#!/usr/bin/env python3
"""Writes the seed inputs of the .vtd fuzz target into fuzz/corpus/psignals/
(run.vtd is a copy of the signal tests' fixture). Run by hand after a change
to the format:

    python3 fuzz/corpus/make_psignals_seeds.py fuzz/corpus

Numbers are little-endian; strings a 16-bit length and the bytes; signal
names a 32-byte zero-padded field.
"""
import os
import struct
import sys


def text(t):
    b = t.encode("ascii")
    return struct.pack("<H", len(b)) + b


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus", "psignals")
    os.makedirs(out, exist_ok=True)
    lap = b"RTD0" + struct.pack("<if", 2, 0.0) + b"PROP" + struct.pack("<i", 1) + text("car") + text("kart")
    lap += b"SGNL" + struct.pack("<ii", 15, 3) + b"lap".ljust(32, b"\0") + struct.pack("<3f", 0, 1, 1)
    with open(os.path.join(out, "lap.vtd"), "wb") as f:
        f.write(lap)
    with open(os.path.join(out, "header.vtd"), "wb") as f:
        f.write(b"RTD0" + struct.pack("<if", 150, float("nan")) + b"PROP" + struct.pack("<i", 0))


if __name__ == "__main__":
    main()
