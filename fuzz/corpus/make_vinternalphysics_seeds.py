#!/usr/bin/env python3
"""Writes the seed inputs of the physics plug-in output target
(fuzz/corpus/vinternalphysics/). Run by hand after a change to the output
record:

    python3 fuzz/corpus/make_vinternalphysics_seeds.py fuzz/corpus

An input is a flags byte (bit 0: synthetic output) and a 556-byte output
record (little-endian floats; the gear is the int32 at offset 104).
"""
import os
import struct
import sys


def record(position=(0, 0, 0), velocity=(0, 0, 0), gear=0, inf_at=None, engine=0.0):
    f = [0.0] * 26
    f[0:3] = position
    f[3:6] = velocity
    f[12], f[16], f[20] = 1.0, 1.0, 1.0  # identity orientation
    f[21] = engine
    raw = bytearray(struct.pack("<25f", *f[:25]) + struct.pack("<i", 0) + struct.pack("<i", gear) + bytes(4))
    for w in range(4):
        raw += struct.pack("<f", 0.0) + bytes(40) + struct.pack("<3f", 10.0 * w, 0.3, 0.1) + bytes(8)
    raw += bytes(556 - len(raw))
    if inf_at is not None:
        raw[inf_at:inf_at + 4] = struct.pack("<f", float("inf"))
    return bytes(raw)


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "vinternalphysics")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "zero.bin": b"\x00" + record(),
        "driving.bin": b"\x00" + record((1, 2, 3), (20, 0.5, 0), 3, engine=520.0),
        "reverse.bin": b"\x00" + record(gear=-1),
        "gear12.bin": b"\x00" + record(gear=12),
        "infinity.bin": b"\x00" + record(inf_at=16),
        "wheelnan.bin": b"\x00" + record(inf_at=112 + 64),
        "synthetic.bin": b"\x03" + record(),
        "short.bin": b"\x00" + record()[:40],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as fp:
            fp.write(data)


main()
