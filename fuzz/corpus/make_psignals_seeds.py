#!/usr/bin/env python3
"""Writes the seed inputs of the .vtd fuzz target into fuzz/corpus/psignals/
(run.vtd is a copy of the signal tests' fixture) and of the live-data target
into fuzz/corpus/prun_live/ (a float time step, then 164-byte datagrams). Run by hand after a change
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


def packet(ms, speed, version=4100, magic=b"DSHD"):
    p = bytearray(164)
    p[0:4] = magic
    struct.pack_into("<ii", p, 4, version, 3)
    struct.pack_into("<f", p, 16, speed)
    struct.pack_into("<ff", p, 24, 1.5, -2.0)
    struct.pack_into("<i", p, 60, ms)
    struct.pack_into("<fff", p, 76, 0.75, 0.25, 0.5)
    return bytes(p)


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus", "psignals")
    os.makedirs(out, exist_ok=True)
    lap = b"RTD0" + struct.pack("<if", 2, 0.0) + b"PROP" + struct.pack("<i", 1) + text("car") + text("kart")
    lap += b"SGNL" + struct.pack("<ii", 15, 3) + b"lap".ljust(32, b"\0") + struct.pack("<3f", 0, 1, 1)
    with open(os.path.join(out, "lap.vtd"), "wb") as f:
        f.write(lap)
    with open(os.path.join(out, "header.vtd"), "wb") as f:
        f.write(b"RTD0" + struct.pack("<if", 150, float("nan")) + b"PROP" + struct.pack("<i", 0))
    live = os.path.join(os.path.dirname(out), "prun_live")
    os.makedirs(live, exist_ok=True)
    with open(os.path.join(live, "three.bin"), "wb") as f:
        f.write(struct.pack("<f", 0.1) + packet(200, 10) + packet(500, 20) + packet(700, 30))
    with open(os.path.join(live, "bad.bin"), "wb") as f:
        f.write(struct.pack("<f", 0.0) + packet(200, 10, 4099) + packet(-100, 5) + packet(2**31 - 1, 7))


if __name__ == "__main__":
    main()
