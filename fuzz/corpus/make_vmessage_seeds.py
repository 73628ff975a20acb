#!/usr/bin/env python3
"""Writes the seed inputs of the vmessage fuzz target into
fuzz/corpus/vmessage/. Run by hand after a change to the input layout:

    python3 fuzz/corpus/make_vmessage_seeds.py fuzz/corpus

An input is a mode byte (bit 0 the receiver hosts, bits 1-2 the sender:
server, 71, 72, 73; bit 3 linear lag correction), then the message: the
4-byte time stamp, the kind byte and the kind's fields.

The session's receive target (fuzz/vnetwork.cpp) gets the same messages: its
byte 0 bit 0 sends to the host (the messages a host takes), else to a
client; then up to four messages, the first three behind a 16-bit length.
"""
import os
import struct
import sys

HOST, FROM_SERVER, FROM_71, FROM_72, FROM_73 = 1, 0, 2, 4, 6


def s(text):
    b = text.encode("latin-1")
    return struct.pack("<H", len(b)) + b


def msg(mode, kind, body=b"", stamp=1000):
    return bytes([mode]) + struct.pack("<iB", stamp, kind) + body


def state(obj, wheels=4):
    b = struct.pack("<i", obj) + struct.pack("<3f", 5, 0, 1) + struct.pack("<4f", 1, 0, 0, 0)
    b += struct.pack("<3f", 3, 0, 0) + struct.pack("<3f", 0, 0.1, 0)
    for i in range(wheels):
        b += struct.pack("<5f", 0.3, 0.01 * i, 0.05, 0.1, 0.2)
    b += struct.pack("<3f", 500, 0.7, 0) + bytes([0xA3]) + struct.pack("<f", 200) + struct.pack("<i", 4)
    return b


SEEDS = {
    "k00_request": msg(HOST | FROM_72, 0, s("sample") + struct.pack("<iB", 0, 3) + s("Alice") + s("c1") +
                       struct.pack("<i", 530) + s("")),
    "k00_request_bad_name": msg(HOST | FROM_72, 0, s("../x") + struct.pack("<iB", 0, 40) + s("A") + s("") +
                                struct.pack("<i", 531) + s("a/b")),
    "k01_new_car": msg(FROM_SERVER, 1, bytes([1]) + s("devtest") + bytes([72]) + struct.pack("<i", 540) +
                       bytes([5]) + s("Bob") + s("c2") + s("")),
    "k01_rejected": msg(FROM_SERVER, 1, bytes([0]) + s("No more space on the grid.")),
    "k04_state": msg(FROM_SERVER, 4, state(510)),
    "k04_state_host": msg(HOST | FROM_72, 4, state(510), stamp=2000),
    "k04_state_linear": msg(FROM_SERVER | 8, 4, state(520)),
    "k05_close": msg(HOST | FROM_72, 5),
    "k06_remove": msg(FROM_SERVER, 6, bytes([1])),
    "k07_request_cars": msg(HOST | FROM_73, 7),
    "k08_placement": msg(FROM_SERVER, 8, bytes([0, 0]) + struct.pack("<13f", 1, 2, 3, 4, 5, 6, 0, 0, 0, 1, 0, 0, 0)),
    "k09_time_request": msg(HOST | FROM_72, 9, struct.pack("<i", 1234)),
    "k10_time_reply": msg(FROM_SERVER, 10, struct.pack("<i", 1234)),
    "k12_chat": msg(HOST | FROM_72, 12, struct.pack("<i", 71) + s("hello")),
    "k12_chat_client": msg(FROM_SERVER, 12, struct.pack("<i", 72) + s("hi")),
    "k13_command": msg(FROM_SERVER, 13, s("ping")),
    "k14_collision": msg(FROM_SERVER, 14, bytes([0]) + struct.pack("<3f", 1, 0, 0)),
    "k15_next_grid": msg(FROM_SERVER, 15, struct.pack("<i", 3) + struct.pack("<3i", 520, 510, 500)),
    "k16_status": msg(HOST | FROM_72, 16, struct.pack("<i", 3) + bytes([1])),
    "k17_batch": msg(FROM_SERVER, 17, struct.pack("<3i", 10, 500, 2)),
    "k19_rt_request": msg(HOST | FROM_72, 19, struct.pack("<i", 99)),
    "k20_rt_result": msg(FROM_SERVER, 20, struct.pack("<3i", 99, 150, 12)),
    "k21_round_trip": msg(FROM_SERVER, 21, struct.pack("<2i", 5, 6)),
    "k22_rt_reply": msg(HOST | FROM_72, 22, struct.pack("<2i", 5, 6)),
    "k23_shared": msg(HOST | FROM_72, 23, struct.pack("<i", 0)),
    "long_string": msg(FROM_SERVER, 13, struct.pack("<H", 300) + b"x" * 300),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(root, "vmessage")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    out = os.path.join(root, "vnetwork")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        # One message a seed, sent to the side that takes its kind.
        body = data[1:]
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([data[0] & HOST]) + struct.pack("<3H", len(body), 0, 0))
            f.write(body)
        with open(os.path.join(out, "after_" + name), "wb") as f:
            # The same behind a car request and a batch, then a round trip.
            first = SEEDS["k00_request"][1:] if data[0] & HOST else SEEDS["k17_batch"][1:]
            last = SEEDS["k21_round_trip"][1:]
            f.write(bytes([data[0] & HOST]) + struct.pack("<H", len(first)) + first)
            f.write(struct.pack("<H", len(body)) + body + struct.pack("<H", 0) + last)


if __name__ == "__main__":
    main()
