#!/usr/bin/env python3
"""Seeds of the multi-screen and remote-start readers (fuzz/vmultiviewlink.cpp,
fuzz/vautojoin.cpp): byte 0 the mode, then a message (4-byte time stamp,
kind byte, fields, little-endian)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def s(text):
    b = text.encode("latin-1")
    return struct.pack("<H", len(b)) + b


def f(*v):
    return struct.pack("<%df" % len(v), *v)


def msg(kind, body=b""):
    return struct.pack("<i", 1234) + bytes([kind]) + body


def car(oid, wheels=4):
    b = struct.pack("<i", oid) + f(1, 2, 3) + f(1, 0, 0, 0) + f(0, 0, 10)
    b += f(*([0.5] * wheels)) + bytes([127] * wheels) + f(*([30.0] * wheels)) + bytes([5])
    b += f(*([0.3] * wheels))
    return b


def state(n, ghost):
    b = struct.pack("<i", 5000) + bytes([1]) + f(0, 2, 0) + f(0, 2, -1) + f(0, 1, 0) + f(60) + bytes([0])
    b += f(0, 0, 0) + struct.pack("<i", 43200) + bytes([n, 0])
    for i in range(n):
        b += car(500 + i)
    if ghost:
        b += struct.pack("<ii", 7, 100) + f(1, 2, 3) + f(1, 0, 0, 0) + f(0, 0, 0, 0) + struct.pack("<i", 9)
    return b + f(0, 0.5)


settings = b"".join(s(v) for v in ["sample", "ringwood", "", "race", "", "", "", "", "3", "0", "1", "0", "",
                                   "2", "43200", "1", "0", "1"])
mv = {
    "state_2": bytes([0]) + msg(20, state(2, False)),
    "state_ghost": bytes([16]) + msg(20, state(1, True)),
    "state_cars": bytes([1]) + msg(27, struct.pack("<i", 5000) + bytes([2]) + car(510) + car(511)),
    "new_car": bytes([2]) + msg(21, bytes([3, 0]) + s("sample") + struct.pack("<i", 501) + s("<no_mv_driver>")),
    "remove_car": bytes([3]) + msg(22, struct.pack("<i", 501) + s("sample")),
    "race_settings": bytes([4]) + msg(10, settings),
    "race_settings_path": bytes([4]) + msg(10, s("../../etc") + settings[8:]),
    "particle": bytes([5]) + msg(26, s("smoke") + f(1, 2, 3) + bytes([1]) + f(1, 1, 1) + bytes([0]) +
                                  struct.pack("<i", 4)),
    "script": bytes([6]) + msg(3, s("echo hi")),
    "response": bytes([7]) + msg(121, bytes(16) + bytes(32)),
    "challenge": bytes([8]) + msg(120, bytes(range(16))),
    "by_kind_state": bytes([9]) + msg(20, state(3, False)),
}
aj = {
    "start": bytes([0]) + msg(0),
    "break": bytes([0]) + msg(1),
    "quit": bytes([0]) + msg(2),
    "race_settings": bytes([0]) + msg(10, settings),
    "unknown": bytes([0]) + msg(77),
    "challenge": bytes([1]) + msg(120, bytes(range(16))),
}
for folder, seeds in (("vmultiviewlink", mv), ("vautojoin", aj)):
    d = os.path.join(here, folder)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as fh:
            fh.write(data)
