#!/usr/bin/env python3
"""Writes the seed inputs of the motion-platform datagram targets
(fuzz/corpus/qe2mwire/, fuzz/corpus/qfcswire/) and of the platforms' receive
target (fuzz/corpus/qmotionplatform/: byte 0 the platform and the sequence,
then four datagram slots, the first three behind their lengths). Run by hand after a change
to a datagram layout:

    python3 fuzz/corpus/make_motion_seeds.py fuzz/corpus

An input is a mode byte, then datagrams, each but the last with a 16-bit
little-endian length in front.
"""
import os
import struct
import sys


def le(fmt, *v):
    return struct.pack("<" + fmt, *v)


def be(fmt, *v):
    return struct.pack(">" + fmt, *v)


def parts(mode, *datagrams):
    out = bytes([mode])
    for d in datagrams[:-1]:
        out += le("H", len(d)) + d
    return out + datagrams[-1]


E2M_STATUS0 = (le("iii", 1000, 0, 6) + le("6i", *range(6)) + le("i", 1) + le("3i", 7, 8, 9)
               + le("36f", *[0.5 * i for i in range(36)]) + le("ii", 2, 0)
               + le("4f", 0.1, 0.2, 0.3, 0.4) + le("iii", 1, 0, 0x41))
E2M_STATUS1 = le("iiii", 1000, 0, 2, 0) + le("ii", 0, 0) + le("f", 0.5) + le("5i", 0, 0, 0, 0, 0) + le("f", 1.0) \
    + le("4i", 0, 0, 0, 0) + le("ff", 0.3, 0.6) + le("ii", 0, 1)

FCS_ACK = be("HHHHHHIBBHI", 1, 0, 7, 0, 3, 1, 0, 0, 0, 2, 1)
FCS_P4 = be("iiiiiiiiiiii", 0, 7, 2, 1, 0, 0, 0, 0, 0, 0, 1024, 3) + be("fff", 0.5, 0.25, 0)
FCS_P8 = be("8i", 0, 8, 0, 0, 0, 8, 0, 0) + be("18f", *[0.0] * 18) + be("ii", 3, 0) + be("ff", 0.1, 0.2)
FCS_P10 = be("10i", 1, 2, 0, 13, 0, 0, 0, 1, 0, 0)


def fcs_framed(body):
    return be("HHHHHHIBBHI", 1, 0, 7, 0, 0, 1, len(body), 0, 0, 2, 5) + body


SEEDS = {
    "qe2mwire": {
        "status0.bin": parts(0, E2M_STATUS0, le("i", 20)),
        "status0_hack.bin": parts(4, E2M_STATUS0),
        "status1.bin": parts(1, E2M_STATUS1),
        "texts.bin": parts(0, le("i", 11) + b"motor fault", le("i", 10) + b"log\0tail", le("i", 11)),
        "unsupported.bin": parts(2, E2M_STATUS0[:40]),
    },
    "qfcswire": {
        "ack_then_status.bin": parts(4, FCS_ACK, fcs_framed(FCS_P4)),
        "status4.bin": parts(4, fcs_framed(FCS_P4)),
        "status8_multicast.bin": parts(0x88, FCS_P8),
        "status10_multicast.bin": parts(0x8A, FCS_P10),
        # The protocol-10 message number at the top of the signed range: the
        # next packet's number wraps on (the counter is unsigned).
        "status10_number_wraps.bin": parts(0x8A, be("10i", 0x7FFFFFFF, 2, 0, 13, 0, 0, 0, 1, 0, 0)),
        "status2.bin": parts(2, fcs_framed(be("3i", 0, 0, 0) + be("40f", *[0.0] * 40))),
        "short.bin": parts(6, fcs_framed(FCS_P4[:20])),
    },
}


def slots(mode, *datagrams):
    d = list(datagrams) + [b""] * (4 - len(datagrams))
    return bytes([mode]) + b"".join(le("H", len(x)) + x for x in d[:3]) + d[3]


E2M, FCS = 0, 1
RECEIVE, CONNECT, ENGAGE, SAFE = 0, 2, 4, 6
SEEDS["qmotionplatform"] = {
    "e2m_receive": slots(E2M | RECEIVE, E2M_STATUS0, E2M_STATUS1),
    "e2m_connect": slots(E2M | CONNECT, E2M_STATUS0),
    "e2m_engage": slots(E2M | ENGAGE, E2M_STATUS0, E2M_STATUS0, E2M_STATUS1, E2M_STATUS1),
    "e2m_safe_texts": slots(E2M | SAFE, E2M_STATUS0, le("i", 11) + b"motor fault", le("i", 10) + b"log"),
    "fcs_receive": slots(FCS | RECEIVE, FCS_ACK, fcs_framed(FCS_P4)),
    "fcs_connect": slots(FCS | CONNECT, FCS_ACK, fcs_framed(FCS_P4)),
    "fcs_engage": slots(FCS | ENGAGE, FCS_ACK, fcs_framed(FCS_P4), fcs_framed(FCS_P4)),
    "fcs_safe_short": slots(FCS | SAFE, FCS_ACK, fcs_framed(FCS_P4[:20])),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus"
    for target, files in SEEDS.items():
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(root, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
