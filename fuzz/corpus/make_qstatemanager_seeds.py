#!/usr/bin/env python3
"""Writes the seed tapes of the qstatemanager fuzz target into
fuzz/corpus/qstatemanager/. Run by hand after a change to the tape layout:

    python3 fuzz/corpus/make_qstatemanager_seeds.py fuzz/corpus

A tape is a sequence of records: the state name in 32 zero-padded bytes,
the program's data (here one little-endian 32-bit value), and the signed
32-bit little-endian offset of the record's own start.
"""
import os
import struct
import sys


def record(name, start, data=b""):
    return name.encode()[:31].ljust(32, b"\0") + data + struct.pack("<i", start)


def tape(*records):
    """Records with their data, each told its start."""
    out = b""
    for name, value in records:
        out += record(name, len(out), struct.pack("<i", value))
    return out


def main(root):
    d = os.path.join(root, "qstatemanager")
    os.makedirs(d, exist_ok=True)
    seeds = {
        "empty": b"",
        "one_record": tape(("menu", 1)),
        "four_states": tape(("menu", 1), ("race", 2), ("replay", 3), ("results", 4)),
        "unknown_state": tape(("menu", 1), ("pitlane", 2), ("race", 3)),
        "long_name": record("A" * 40, 0, struct.pack("<i", 7)),
        "offset_to_itself": record("menu", 0, b"\0\0\0\0") + record("race", 40, b"\0\0\0\0"),
        "offset_forward": record("menu", 0) + record("race", 1000),
        "negative_offset": record("menu", -36),
        "short_tail": tape(("menu", 1), ("race", 2)) + b"xyz",
        "no_data_records": record("menu", 0) + record("race", 36),
    }
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__)))
