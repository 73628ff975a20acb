#!/usr/bin/env python3
"""Writes the seed inputs of the vmodel fuzz target into
fuzz/corpus/vmodel/ (run by hand after a change to the input layout):

    python3 fuzz/corpus/make_vmodel_seeds.py fuzz/corpus

An input is a mode byte, the car tree's length (16-bit little-endian), the
tree and the .anim file of the driver figure (see fuzz/vmodel.cpp).
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_anim_seeds as anim  # noqa: E402

TREE = b"""body
{
model
{
file=body.dof
offset
{
y=0.2
}
}
model_collide
{
file=hull.dof
material=metal
}
model_incar
{
file=body.dof
}
model_braking_l
{
file=body.dof
}
}
graphics
{
generic
{
model0
{
file=body.dof
from=wheelpos1
to=susppos9
fit=1
from_rotate=1
}
model1
{
file=body.dof
from=0 1 0
to=0 2 0
scale=2
}
}
}
steer
{
lock=540
model
{
file=body.dof
}
}
wipers
{
count=2
wiper0
{
file=body.dof
max_angle=90
}
}
pilot
{
body
{
model
{
file=driver.dof
offset
{
x=0.3
}
animation
{
steer_seq=1
steer_range=180
shiftmode=0
seq_up_seq=0
seq_down_seq=1
shiftspeed_factor=3
blendspeed_factor=5
}
}
}
}
"""


def seed(mode, tree, anim_bytes):
    return bytes([mode]) + struct.pack("<H", len(tree)) + tree + anim_bytes


DRIVER = anim.skeleton(anim.BONES) + anim.SKIN + anim.ANIM

SEEDS = {
    "driver.bin": seed(0, TREE, DRIVER),
    "shared_figure.bin": seed(4, TREE, DRIVER),
    "skin_too_big.bin": seed(1, TREE, DRIVER),
    "box_no_anim.bin": seed(8, TREE, b""),
    "bones_only.bin": seed(0, TREE, anim.skeleton(anim.BONES)),
    "manual_mode.bin": seed(0, TREE.replace(b"shiftmode=0", b"shiftmode=1"), DRIVER),
}


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(top, "vmodel")
    os.makedirs(folder, exist_ok=True)
    for fname, data in SEEDS.items():
        with open(os.path.join(folder, fname), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
