#!/usr/bin/env python3
"""Writes the seed inputs of the level-of-detail fuzz target into
fuzz/corpus/dgeodelods/ from the model reader target's seeds (dgeode), so
that they follow those when they are made again:

  fuzz/corpus/make_dgeodelods_seeds.py            (from the top folder)

An input is a mode byte (bit 0 levels wanted, bit 1 the model on disk, bit 2
a level-of-detail factor of 0.5) and the model and its levels 1 to 3, each
but the last with a 16-bit little-endian length before it; an empty level
is left out of the archive.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
LEVELS, ON_DISK, HALF = 1, 2, 4


def read(name):
    with open(os.path.join(HERE, "dgeode", name), "rb") as f:
        return f.read()


def seed(name, mode, *levels):
    levels = list(levels) + [b""] * (4 - len(levels))
    data = bytes([mode])
    for p in levels[:-1]:
        data += struct.pack("<H", len(p)) + p
    data += levels[-1]
    os.makedirs(os.path.join(HERE, "dgeodelods"), exist_ok=True)
    with open(os.path.join(HERE, "dgeodelods", name), "wb") as f:
        f.write(data)


full, tri, cut = read("full.dof"), read("triangle.dof"), read("full_cut.dof")
seed("four_levels", LEVELS, full, tri, full, tri)
seed("top_on_disk", LEVELS | ON_DISK | HALF, tri, full, tri)
seed("gap_after_one", LEVELS, full, tri, b"", full)
seed("levels_not_wanted", 0, full, tri)
seed("cut_level", LEVELS, tri, cut, read("notexcoords.dof"))
seed("top_missing", LEVELS, b"", tri)
seed("zero_id_level", LEVELS | HALF, full, read("zeroid.dof"), read("mats_short.dof"))
