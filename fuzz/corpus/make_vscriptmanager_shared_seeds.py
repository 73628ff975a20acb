#!/usr/bin/env python3
# Seeds of fuzz/vscriptmanager_shared.cpp: a mode byte, then a shared-variable
# list (type, id, value; -1 ends) in little-endian.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vscriptmanager_shared")
os.makedirs(here, exist_ok=True)


def i32(v):
    return struct.pack("<i", v)


def string(t):
    return struct.pack("<H", len(t)) + t


seeds = {
    "empty": b"\x00" + i32(-1),
    "int42": b"\x01" + i32(10003) + i32(0) + i32(42) + i32(-1),
    "all_types": b"\x03" + i32(10003) + i32(3) + i32(7) + i32(10002) + i32(1) + struct.pack("<f", 2.5)
    + i32(10004) + i32(2) + string(b"hello") + i32(-1),
    "mismatch_unknown": b"\x01" + i32(10002) + i32(0) + struct.pack("<f", 1.0) + i32(10003) + i32(99) + i32(1)
    + i32(10005) + i32(5) + i32(10003) + i32(0) + i32(1) + i32(-1),
    "truncated": b"\x00" + i32(10004) + i32(2) + struct.pack("<H", 40) + b"abc",
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
