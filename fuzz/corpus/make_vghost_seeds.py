#!/usr/bin/env python3
"""Writes the ghost-file seeds into fuzz/corpus/vghost/ (run from the tree's top)."""
import struct

def ghost(count, lap, keys, magic=b"GHST", version=1, data=b"DATA"):
    out = magic + struct.pack("<iii", version, count, lap) + data
    for i in range(keys):
        out += struct.pack("<3f4fi4ff", i * 1.5, 0.25, -i, 1, 0, 0, 0, i % 2, 0.3, 0.3, 0.31, 0.31, 0.5)
    return out

seeds = {
    "three_keys.ghost": ghost(3, 61234, 3),
    "empty_lap.ghost": ghost(0, 0, 0),
    "too_many.ghost": ghost(7000, 600100, 2),
    "no_data.ghost": ghost(1, 100, 1, data=b"DATX"),
    "short.ghost": ghost(4, 100, 2),
    "version2.ghost": ghost(1, 100, 1, version=2),
}
for name, data in seeds.items():
    with open("fuzz/corpus/vghost/" + name, "wb") as f:
        f.write(data)
