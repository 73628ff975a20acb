#!/usr/bin/env python3
"""Writes the seed inputs of the .anim fuzz targets (dskeleton, dskin,
danimation) into fuzz/corpus/<target>/. Run by hand after a change to the
format:

    python3 fuzz/corpus/make_anim_seeds.py fuzz/corpus

Chunks are four characters and a 32-bit length written as 0; numbers are
little-endian; names a 16-bit length and the bytes; matrices sixteen floats.
"""
import math
import os
import struct
import sys


def chunk(cid):
    return cid.encode("ascii") + struct.pack("<i", 0)


def name(text):
    b = text.encode("latin-1")
    return struct.pack("<H", len(b)) + b


def floats(*v):
    return struct.pack("<%df" % len(v), *v)


def matrix(yaw=0.0, x=0.0, y=0.0, z=0.0):
    c, s = math.cos(yaw), math.sin(yaw)
    # Column by column (OpenGL order): a turn about y and a move.
    return floats(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1)


def bone(n, parent, track, absm, relm, length):
    return (chunk("BONE") + name(n) + name(parent) + struct.pack("<i", track) + absm + relm +
            floats(length) + chunk("BOEE"))


def skeleton(bones):
    return chunk("BONS") + b"".join(bones) + chunk("BOES")


def vertex(pos, weights):
    out = chunk("WEVR") + floats(*pos)
    for n, w in weights:
        out += chunk("DACH") + name(n) + floats(w) + chunk("DACE")
    return out + chunk("WEVE")


def skin(count, vertices, end=True):
    return chunk("SKIN") + struct.pack("<i", count) + b"".join(vertices) + (chunk("SKIE") if end else b"")


def key(t, pos, rot):
    return chunk("ANKY") + floats(t, *pos, *rot, 0, 0, 0) + chunk("ANKE")


def track(slot, keys):
    return chunk("ANTR") + struct.pack("<i", slot) + b"".join(keys) + chunk("ANTE")


def sequence(n, duration, tracks):
    return chunk("ANSQ") + name(n) + floats(duration) + b"".join(tracks) + chunk("ANSE")


def animation(seqs):
    return chunk("ANIN") + b"".join(seqs) + chunk("ANIE")


def turn(t, angle, x):
    h = angle / 2
    return key(t, (x, 0, 0), (0, math.sin(h), 0, math.cos(h)))  # x, y, z, w


BONES = [
    bone("root", "NULL", -1, matrix(), matrix(), 1),
    bone("spine", "root", 0, matrix(0.2, 0, 1, 0), matrix(0.2, 0, 1, 0), 0.5),
    bone("head", "spine", 1, matrix(0.2, 0, 1.5, 0), matrix(0, 0, 0.5, 0), 0.3),
    bone("arm", "root", 2, matrix(-0.4, 1, 1, 0), matrix(-0.4, 1, 0, 0), 0.8),
]
SKIN = skin(3, [
    vertex((0, 1, 0), [("spine", 0.7), ("root", 0.3)]),
    vertex((0, 1.6, 0), [("head", 1.0)]),
    vertex((1.2, 1, 0), [("arm", 0.5), ("spine", 0.25), ("root", 0.15), ("head", 0.1)]),
])
ANIM = animation([
    sequence("nod", 1.0, [track(1, [turn(0, 0, 0), turn(0.5, 0.4, 0), turn(1, 0, 0)])]),
    sequence("wave", 2.0, [
        track(2, [turn(0, 0, 0), turn(1, 1.2, 0.1), turn(2, 0, 0)]),
        track(0, [turn(0, 0, 0), turn(2, 0, 0.5)]),
    ]),
])

SEEDS = {
    "dskeleton": {
        "driver.anim": skeleton(BONES) + SKIN + ANIM,
        "bones_only.anim": skeleton(BONES),
        "empty.anim": chunk("BONS") + chunk("EDOF"),
        "orphan.anim": skeleton([BONES[0], bone("lost", "nobody", 0, matrix(), matrix(), 1), BONES[1]]) + SKIN,
        "zero_header.anim": chunk("BONS") + BONES[0] + b"\0" * 8 + BONES[1],
        "not_anim.txt": b"hello\n",
    },
    "dskin": {
        "three.skin": SKIN,
        "early_end.skin": skin(5, [vertex((1, 2, 3), [("a", 1.0)])]),
        "unknown_bone.skin": skin(1, [vertex((0, 0, 0), [("zz", 1.0)])]),
        "no_weights.skin": skin(2, [vertex((0, 0, 0), []), vertex((1, 1, 1), [("b", 0.4), ("c", 0.6)])]),
    },
    "danimation": {
        "two.anim": ANIM,
        "stray.anim": chunk("ANIN") + chunk("JUNK") + chunk("ANTR") +
        sequence("s", 0.0, [track(150, [turn(0, 1, 1)])]) + chunk("ANIE"),
        "open.anim": chunk("ANSQ") + name("open") + floats(1) + chunk("ANTR") + struct.pack("<i", 3) +
        turn(0, 0, 0),
    },
}


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for target, files in SEEDS.items():
        folder = os.path.join(top, target)
        os.makedirs(folder, exist_ok=True)
        for fname, data in files.items():
            with open(os.path.join(folder, fname), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
