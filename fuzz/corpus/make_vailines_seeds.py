#!/usr/bin/env python3
# Seeds of the AI line file target: byte 0 the road's line count (odd: the
# default file), byte 1 the top speed and smoothing width, then the file.
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vailines")
os.makedirs(here, exist_ok=True)


def lines(n, scale=None, start=0):
    s = ""
    if scale is not None:
        s += "global\n{\n  scale_velocity=%s\n}\n" % scale
    s += "lines\n{\n  count=%d\n" % n
    for i in range(start, n):
        s += "  line%d\n  {\n    u_racingline=%.3f\n    u_overtake=0.5\n    flags=%d\n    velocity=%.1f\n  }\n" % (
            i, (i % 10) / 10.0, i % 3, 20 + i)
    return s + "}\n"


seeds = {
    "own_full": bytes([20, 60]) + lines(20).encode(),
    "default_scaled": bytes([21, 55]) + lines(21, "1.5").encode(),
    "short_file": bytes([40, 10]) + lines(12).encode(),
    "odd_values": bytes([9, 3]) + b"lines\n{\n  line0\n  {\n    velocity=nan\n    u_racingline=inf\n  }\n"
                  b"  line1\n  {\n    velocity=-1e39\n    flags=99999999999\n  }\n}\nglobal\n{\n  scale_velocity=0\n}\n",
    "empty": bytes([0, 0]),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
