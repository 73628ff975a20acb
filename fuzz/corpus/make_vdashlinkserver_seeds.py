#!/usr/bin/env python3
"""Writes the seed inputs of the vdashlinkserver fuzz target into
fuzz/corpus/vdashlinkserver/. Run by hand after a change to the datagram:

    python3 fuzz/corpus/make_vdashlinkserver_seeds.py fuzz/corpus

An input is one sender byte (even: this machine, odd: another one) and then
the datagram: 164 bytes of "DSHD", version 4100 and the live values,
little-endian, with the car and track folder texts at 100 and 132.
"""
import os
import struct
import sys


def packet(version=4100, magic=b"DSHD", car=b"gt", track=b"ring", full_names=False):
    head = magic + struct.pack("<iiff", version, 3, 6500.0, 41.5)
    head += struct.pack("<hBB", 0, 1, 0) + struct.pack("<ff", 1.25, -0.5)
    head += struct.pack("<iiiiif", 2, 45000, 4, 1500, -800, 5100.0)
    head += struct.pack("<iiiIf", 3, 83000, 80230, 0x1D, 0.3)
    head += struct.pack("<ffffIi", 0.8, 0.1, 0.0, 0.75, 0, 3)
    assert len(head) == 100
    if full_names:
        names = b"c" * 32 + b"t" * 32
    else:
        names = car.ljust(32, b"\0") + track.ljust(32, b"\0")
    return head + names


def main(root):
    out = os.path.join(root, "vdashlinkserver")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "loopback": b"\0" + packet(),
        "other_sender": b"\1" + packet(),
        "names_without_nul": b"\0" + packet(full_names=True),
        "wrong_version": b"\0" + packet(version=4101),
        "wrong_magic": b"\0" + packet(magic=b"DSHX"),
        "short": b"\0" + packet()[:100],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
