#!/usr/bin/env python3
# Writes the replay seeds: a 2.1 file with two cars' states, smoke and skid
# commands, and a 1.1 file with its shorter records.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vreplay")
os.makedirs(here, exist_ok=True)


def name(text):
    return text.encode().ljust(64, b"\0")


def frame(time, commands):
    return struct.pack("<hi", 6 + len(commands), time) + commands


def state(car, x, v2=True):
    c = struct.pack("<hhh", 0, car, 2) + struct.pack("<3f4ff", x, 0, 0, 1, 0, 0, 0, 0.1)
    c += struct.pack("<12f", *([0.5] * 12)) + struct.pack("<f", 3000)
    if v2:
        c += struct.pack("<3fHh", 0, 0, 10, 0x8000 | 4000, 3)
    else:
        c += struct.pack("<f", 10)
    return c


def replay(minor, major, frames):
    head = b"RPLY" + struct.pack("<hh", minor, major) + name("ring") + struct.pack("<ii", 100, 0)
    return head + b"DATA" + b"".join(frames)


v2 = [
    frame(100, state(0, 0) + state(1, 5) + struct.pack("<h3f3ff", 4, 1, 2, 3, 0, 1, 0, 1.0)),
    frame(200, state(0, 10) + state(1, 15) + struct.pack("<hh", 5, 3) + struct.pack("<hh3ff", 6, 3, 1, 0, 0, 0.5)),
    frame(300, state(0, 20) + struct.pack("<hh", 7, 3) + struct.pack("<h", 9) + name("testcar") + struct.pack("<i", 2)),
]
v1 = [frame(100, state(0, 0, False) + struct.pack("<hh3f", 6, 1, 1, 2, 3)), frame(200, state(0, 10, False))]
open(os.path.join(here, "v21.rpl"), "wb").write(replay(1, 2, v2))
open(os.path.join(here, "v11.rpl"), "wb").write(replay(1, 1, v1))
open(os.path.join(here, "empty.rpl"), "wb").write(replay(1, 2, []))
