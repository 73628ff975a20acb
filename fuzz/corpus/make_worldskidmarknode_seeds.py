#!/usr/bin/env python3
"""Writes the seed inputs of the skids.bin fuzz target into
fuzz/corpus/worldskidmarknode/ (the target's node keeps 8 cross-sections per
strip). Run by hand after a change to the format:

    python3 fuzz/corpus/make_worldskidmarknode_seeds.py fuzz/corpus

Layout: 100, points per strip three times, 100 last points (3 floats), 100
start indices, 100 counts, 100 active bytes, then count x 7 floats for each
strip with a count, little-endian.
"""
import os
import struct
import sys


def skids(counts, points=8, active=()):
    counts = list(counts) + [0] * (100 - len(counts))
    b = struct.pack("<4i", 100, points, points, points)
    for i in range(100):
        b += struct.pack("<3f", i * 0.5, 0.01, -i * 0.25)
    b += struct.pack("<100i", *([0] * 100))
    b += struct.pack("<100i", *counts)
    b += bytes(1 if i in active else 0 for i in range(100))
    v = 0.0
    for c in counts:
        for _ in range(max(0, min(c, points)) * 7):
            b += struct.pack("<f", v)
            v += 0.125
    return b


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus", "worldskidmarknode")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "empty_tables.bin": skids([]),
        "three_strips.bin": skids([2, 0, 8], active=(0,)),
        "all_full.bin": skids([8] * 100, active=range(0, 100, 3)),
        "other_size.bin": skids([1], points=16),
        "count_past_buffer.bin": skids([9]),
        "short.bin": skids([3])[:-5],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
