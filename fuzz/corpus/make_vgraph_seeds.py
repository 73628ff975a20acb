#!/usr/bin/env python3
"""Writes the seed inputs of the vgraph fuzz target into fuzz/corpus/vgraph/.
Run by hand after a change to the graph words:

    python3 fuzz/corpus/make_vgraph_seeds.py fuzz/corpus

An input is one byte for the line's source (modulo the number of sources),
then the rest of a "graph " line (also run as the rest of a "debug " line).
"""
import os
import sys


def main(root):
    out = os.path.join(root, "vgraph")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "step_delta_load": b"\x00step delta -10 2500 wheel0.load",
        "network_pitch": b"\x04-1 1 car.pitch_acc",
        "flat_range": b"\x000 0 susp0.length",
        "clear": b"\x00clear",
        "debug_page": b"\x0012",
        "huge_range": b"\x03step 1e38 -1e38 pmda3",
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
