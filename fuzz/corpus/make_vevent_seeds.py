#!/usr/bin/env python3
"""Writes the seed inputs of the vevent fuzz target into fuzz/corpus/vevent/.
Run by hand after a change to the event's wire form:

    python3 fuzz/corpus/make_vevent_seeds.py fuzz/corpus

An input is a message's data area: time (int32), type (byte), and for the
types 1 and 2 the first value (int16) and the second (byte), little-endian.
"""
import os
import struct
import sys


def main(root):
    out = os.path.join(root, "vevent")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "qualifying": struct.pack("<ib", 1000, 0),
        "racing": struct.pack("<iBhB", 5000, 2, -25536, 200),
        "qualifying_racing": struct.pack("<iBhB", 0, 1, 7, 9),
        "unknown_type": struct.pack("<iB", 7, 9) + b"\xff\xff\xff",
        "cut_short": struct.pack("<iB", 12, 2) + b"\x01",
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
