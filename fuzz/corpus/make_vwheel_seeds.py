#!/usr/bin/env python3
"""Writes the seed inputs of the wheel fuzz target (fuzz/vwheel.cpp) into
fuzz/corpus/vwheel/. Run by hand after a change to the input layout:

    python3 fuzz/corpus/make_vwheel_seeds.py fuzz/corpus

An input is a mode byte, a car tree, "\\n%%\\n" and the main settings tree.
"""
import os
import sys

MOVES = 1
KERB = 2
NO_ROAD = 4
DIFFERENTIAL = 8
AI = 64
TILTED = 128

SUSP = ("susp0\n{\n  x=0.75\n  y=0.3\n  z=1.3\n  restlen=0.35\n  minlen=0.2\n  maxlen=0.45\n"
        "  k=40000\n  bump_rate=3000\n  rebound_rate=4000\n}\n")
WHEEL = "wheel0\n{\n  radius=0.3\n  tire_rate=200000\n  tire_damping=2000\n%s}\n"
PACEJKA = ("  pacejka\n  {\n    a0=1.65\n    a1=-34\n    a2=1250\n    a3=3036\n    a4=12.8\n    a7=0.77\n"
           "    b0=1.55\n    b1=-20\n    b2=1130\n    b3=1.2\n    b4=229\n    b7=0\n"
           "    c0=2.34\n    c1=1.495\n    c2=6.4\n    c3=-3.57\n    c4=-0.087\n  }\n")
ACCESSORIES = ("steer\n{\n  lock=540\n  linearity=0.5\n}\n"
               "wipers\n{\n  count=2\n  wiper0\n  {\n    min_angle=5\n    max_angle=95\n  }\n}\n"
               "aero\n{\n  wing0\n  {\n    span=1.5\n    cord=0.4\n    coeff_down=2\n    coeff_drag=0.5\n"
               "    angle=10\n  }\n  draft\n  {\n    scale_lon_rear=0.5\n  }\n}\n"
               "fuel\n{\n  max=60\n  rof=740\n  bsfc=0.0001\n}\n"
               "animation\n{\n  flash_lights=300\n}\n")


def settings(**kv):
    out = "dbg_car\n{\n"
    for k, v in kv.items():
        out += "  %s=%s\n" % (k, v)
    return out + "}\n"


def seed(mode, car, main=""):
    return bytes([mode]) + (car + "\n%%\n" + main).encode()


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus", "vwheel")
    os.makedirs(out, exist_ok=True)
    plain = SUSP + WHEEL % PACEJKA + ACCESSORIES
    seeds = {
        "plain.bin": seed(0, plain),
        "moving.bin": seed(MOVES, plain, settings(max_force=6000, enable_camber=1)),
        "kerb_circle.bin": seed(MOVES | KERB | 0x10, plain, settings(apply_friction_circle=1,
                                                                     friction_circle_method=0)),
        "slip_length.bin": seed(MOVES, plain, settings(friction_circle_method=3, flip_tan=1)),
        "slip_length4.bin": seed(DIFFERENTIAL, plain, settings(friction_circle_method=4,
                                                               wheel_lock_adjust=1)),
        "tustin.bin": seed(MOVES | TILTED, plain, settings(tustin_tire=1, damp_vertical_velocity_reversal=1)),
        "explicit.bin": seed(MOVES | AI, plain, settings(susp_implicit_integration=0, damper_correct_method=1,
                                                          limit_arb_forces=1, auto_damping=1)),
        "valdrin.bin": seed(MOVES, SUSP + WHEEL % (PACEJKA + "  valdrin\n  {\n    kt=50000\n  }\n")
                            + ACCESSORIES),
        "slip2fc.bin": seed(MOVES, SUSP + WHEEL % (PACEJKA + "  curves\n  {\n    slip2fc=../../x.crv\n  }\n")
                            + ACCESSORIES, settings(use_slip2fc=1)),
        "no_road.bin": seed(NO_ROAD, plain),
        "extremes.bin": seed(MOVES | KERB, SUSP + WHEEL % ("  mass=0\n  inertia=0\n  radius=0\n  lock=-1e30\n"
                                                            "  tire_rate=1e7\n  tire_model\n  {\n"
                                                            "    relaxation_length_lat=0\n"
                                                            "    relaxation_length_long=-1\n  }\n")
                             + "wipers\n{\n  count=9\n}\nfuel\n{\n  rof=-5\n}\n",
                             settings(max_tan_sa=1e30, max_tire_penetration=-1, wheel_rvx=1e9)),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
