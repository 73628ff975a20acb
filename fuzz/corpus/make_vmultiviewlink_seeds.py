#!/usr/bin/env python3
"""Seeds of the multi-screen and remote-start readers (fuzz/vmultiviewlink.cpp,
fuzz/vautojoin.cpp): byte 0 the mode, then a message (4-byte time stamp,
kind byte, fields, little-endian). The race host's multi-screen target
(fuzz/racehostmultiview.cpp) takes byte 0 and up to four such messages, each
of the first three behind its 16-bit little-endian length."""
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


def msgs(*ms):
    ms = list(ms) + [b""] * (4 - len(ms))
    return b"".join(struct.pack("<H", len(m)) + m for m in ms[:3]) + ms[3]


with open(os.path.join(here, "vscriptmanager_shared", "all_types"), "rb") as fh:
    shared = fh.read()[1:]
new_car = msg(21, bytes([1, 0]) + s("sample") + struct.pack("<i", 500) + s("Ann"))
rh = {
    # To the slave (bit 0 clear), from the master.
    "slave_start_break_quit": bytes([0]) + msgs(msg(0), msg(1), msg(2)),
    "slave_script": bytes([0]) + msgs(msg(3, s("echo from the master"))),
    "slave_race_settings": bytes([0]) + msgs(msg(10, settings)),
    "slave_car_state_remove": bytes([0]) + msgs(new_car, msg(20, state(2, True)),
                                                 msg(27, struct.pack("<i", 5000) + bytes([1]) + car(500)),
                                                 msg(22, struct.pack("<i", 500) + s("sample"))),
    "slave_shared_vars": bytes([0]) + msgs(msg(25, shared)),
    "slave_repeated_challenge_unreliable": bytes([2]) + msgs(msg(120, bytes(range(16))), msg(0)),
    # To the master (bit 0 set), from a slave.
    "master_cars_request_ready": bytes([1]) + msgs(msg(23, bytes([0])), msg(24)),
    "master_shared_vars": bytes([1]) + msgs(msg(25, shared)),
    "master_repeated_response": bytes([1]) + msgs(msg(121, bytes(48))),
    # To the remote-start slave (bit 2), from its controller.
    "remote_settings_start_break_quit": bytes([4]) + msgs(msg(10, settings), msg(0), msg(1), msg(2)),
    "remote_unknown_challenge_unreliable": bytes([6]) + msgs(msg(77), msg(120, bytes(range(16))), b"\x01"),
}
for folder, seeds in (("vmultiviewlink", mv), ("vautojoin", aj), ("racehostmultiview", rh)):
    d = os.path.join(here, folder)
    os.makedirs(d, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(d, name), "wb") as fh:
            fh.write(data)
