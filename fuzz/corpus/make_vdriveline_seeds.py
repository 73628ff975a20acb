#!/usr/bin/env python3
"""Writes the seed inputs of the driveline fuzz target (fuzz/vdriveline.cpp)
into fuzz/corpus/vdriveline/. Run by hand after a change to the input
layout:

    python3 fuzz/corpus/make_vdriveline_seeds.py fuzz/corpus

An input is a mode byte, a car tree, "\\n%%\\n", a curve file, "\\n%%\\n" and
state records (driveline, engine, gearbox, differential, four suspensions).
"""
import os
import struct
import sys

SAMPLE = 1
ROAD = 2
AUTOCLUTCH = 4
DIRECT = 8
AUTOMATIC = 16
AI = 32
START_LIGHTS = 64
PRESSES = 128


def curve(points):
    out = "curve\n{\n  xmin=%g\n  xmax=%g\n  points=%d\n" % (points[0][0], points[-1][0], len(points))
    for i, (x, y) in enumerate(points):
        out += "  point%d\n  {\n    x=%g\n    y=%g\n  }\n" % (i, x, y)
    return out + "}\n"


def states(gear=3, bits=0, locked=1, nan=False):
    f = float("nan") if nan else 1.5
    out = struct.pack("<fffBf", 0.2, 30.0, 30.2, locked, 12.0)      # driveline
    out += struct.pack("<ff", 300.0, f)                             # engine
    out += struct.pack("<ffiii", 80.0, 0.0, gear, 0, gear)          # gearbox
    out += struct.pack("<fffi", 20.0, 0.0, 20.0, bits)              # differential
    for i in range(4):                                              # suspensions
        out += struct.pack("<f", 0.33) + struct.pack("<15f", *([0.1] * 15))
    return out


def seed(mode, tree, curve_text="", state=b""):
    return bytes([mode]) + tree.encode("latin-1") + b"\n%%\n" + curve_text.encode("latin-1") + b"\n%%\n" + state


STANDALONE = (
    "car\n{\n  wheels=4\n}\n"
    "engine\n{\n  max_rpm=8000\n  idle_rpm=1000\n  stall_rpm=600\n  curve_torque=curve.crv\n"
    "  braking_coeff=0.4\n  start_stalled=1\n  starter_torque=90\n  cylinders=8\n  rumble_amplitude=20\n}\n"
    "gearbox\n{\n  gears=3\n  gear0\n  {\n    ratio=-3\n  }\n  gear1\n  {\n    ratio=3\n  }\n"
    "  gear2\n  {\n    ratio=1.8\n  }\n}\n"
    "differentials\n{\n  count=1\n  diff0\n  {\n    type=1\n    ratio=4\n    locking_coeff=20\n  }\n}\n")

TORQUE = curve([(0, 120), (2000, 200), (6000, 260), (8500, 0)])
SPRING = curve([(0.1, 30000), (0.35, 0), (0.5, -5000)])

SEEDS = {
    "sample.bin": seed(SAMPLE | ROAD, ""),
    "lsd_autoclutch.bin": seed(SAMPLE | ROAD | AUTOCLUTCH | AUTOMATIC,
                               "differential\n{\n  type=3\n  power_ratio=0.5\n  coast_ratio=0.2\n  preload=30\n}\n"),
    "viscous_curves.bin": seed(SAMPLE | ROAD | PRESSES,
                               "differential\n{\n  type=1\n  locking_coeff=50\n}\n"
                               "susp0\n{\n  k_curve=curve.crv\n  damper_curve=curve.crv\n}\n"
                               "engine\n{\n  braking_torque_curve=curve.crv\n}\n", SPRING),
    "salisbury_ai.bin": seed(SAMPLE | ROAD | AI | START_LIGHTS,
                             "differential\n{\n  type=2\n  clutches=3\n  preload=10\n}\n"
                             "antirollbar\n{\n  count=2\n  arb0\n  {\n    susp_left=0\n    susp_right=1\n"
                             "    k=30000\n  }\n  arb1\n  {\n    susp_left=7\n  }\n}\n"),
    "direct_buttons.bin": seed(SAMPLE | DIRECT, "differential\n{\n  type=4\n}\n"),
    "standalone.bin": seed(ROAD | PRESSES, STANDALONE, TORQUE),
    "states.bin": seed(SAMPLE | ROAD, "", "", states()),
    "damaged_states.bin": seed(SAMPLE | ROAD, "", "", states(gear=15, bits=7, locked=3, nan=True)),
    "extremes.bin": seed(SAMPLE | ROAD, "engine\n{\n  inertia\n  {\n    engine=0\n  }\n  braking_coeff=1e7\n"
                                        "  max_torque=1e7\n  jitter\n  {\n    amplitude=5\n  }\n}\n"
                                        "gearbox\n{\n  gear1\n  {\n    ratio=1000\n  }\n}\n"
                                        "susp1\n{\n  k=1e7\n  bump_function=2\n  bump_max=1e7\n}\n"),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__))
    out = os.path.join(root, "vdriveline")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
