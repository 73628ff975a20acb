#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets for text settings, small file
formats and the network receive paths into fuzz/corpus/<target>/. Run by
hand after a change to an input layout:

    python3 fuzz/corpus/make_input_seeds.py fuzz/corpus

Seeds stay small; the fuzzer finds the rest.
"""
import os
import struct
import sys


def message(*values):
    """A message as the sender builds it: the little-endian time stamp, then
    little-endian values; strings carry a 16-bit length."""
    out = struct.pack("<i", 1234)
    for kind, v in values:
        if kind == "int":
            out += struct.pack("<i", v)
        elif kind == "short":
            out += struct.pack("<h", v)
        elif kind == "float":
            out += struct.pack("<f", v)
        elif kind == "char":
            out += v.encode("latin-1")
        elif kind == "string":
            out += struct.pack("<H", len(v)) + v.encode("latin-1")
    return out


TYPED = message(("int", -7), ("string", "hello"), ("float", 1.5), ("short", 300), ("string", "x"), ("char", "z"))

# The first datagram of an ENet connect (protocol header, CONNECT command
# and its body), as the library sends it.
ENET_CONNECT = bytes.fromhex(
    "8fff8d1582ff00010000ffff00000578000100000000000200000000000000000000138800000002"
    "00000002efb01a1100000000"
)

# The ini text of a curve file.
CURVE = (
    "curve\n{\n  xname=rpm\n  yname=torque\n  xmin=0\n  xmax=8000\n  ymin=0\n  ymax=400\n"
    "  points=3\n  point0\n  {\n    x=0\n    y=100\n  }\n"
    "  point1\n  {\n    x=4000\n    y=350\n    type=1\n  }\n"
    "  point2\n  {\n    x=8000\n    y=200\n  }\n}\n"
)

SEEDS = {
    "qcurve": {
        "three_points.crv": CURVE,
        "too_many.crv": "curve\n{\n  points=2147483647\n  point0.x=1\n}\n",
        "negative.crv": "curve.points=-5\ncurve.xmin=nan\ncurve.xmax=1e39\n",
    },
    "qmultigraph": {
        "two_series.txt": "speed 10.5\nrpm 3000\nspeed 12\nrpm 3100\nspeed -1e38\n",
        "odd_tokens.txt": "\"quoted name\" 1\nlonely",
    },
    "qdate": {
        "leap.txt": "2024-02-29",
        "bad_month.txt": "2023-13-40",
        "early.txt": "1969-12-31",
        "short.txt": "99-1-1",
    },
    "qinfo_gethost": {
        "plus.txt": "+5",
        "plus_two.txt": "+2+3",
        "group.txt": "/4+1",
        "too_big.txt": "+2147483647",
        "out_of_range.txt": "+300",
        "host_port.txt": "debughost:4000",
        "port_too_big.txt": "h:99999999999",
    },
    "qnmac": {
        "dashes.txt": "00-1a-2b-3c-4d-5e",
        "colons.txt": "00:1A:2B:3C:4D:5E",
        "plain.txt": "001a2b3c4d5e",
        "short.txt": "00-1a-2b",
    },
    "qsplit": {
        "query.txt": "name=value&car=lambo&a=12&b=1",
        "cmdline.txt": 'prog -x "quoted arg" \'single\' a\\ b "open',
        "mixed.txt": "a;b;;c\td/e/f  g",
        "empty.txt": "",
    },
    "qos_wildcard": {
        "star.bin": b"*.ini\0settings.INI",
        "negate.bin": b"!(*.bak)\0file.txt",
        "question.bin": b"c?r*\0cars",
        "no_name.bin": b"**?*",
    },
    "qfile": {
        "tokens.txt": 'first "quoted token" third\n\tline two\r\nlast',
        "long_line.txt": "x" * 300 + "\nshort\n",
        "utf16.txt": b"\xff\xfeh\x00i\x00\r\x00\n\x00",
        "numbers.bin": bytes(range(16)),
    },
    "qarchive_update": {
        # The hand-made archive whose directory ends in a partial entry.
        "damaged_dir_tail.ar": b"AR01D\x0d\x00@\x14\x00abc\x00\x33d\x00\x00\x04z\x00\x00a.txt\x00"
        b"\x04\x00\x00\x00\x1e\x00\x00\x00x\x00\x00\x00\x16\x00\x00\x00",
        # A directory of nothing but a long damaged tail.
        "long_damaged_tail.ar": b"AR01D\x0d" + b"\xd6" * 11 + b"\x00\x04\x00\x00\x00" + b"|" * 53
        + b"\x1e\x00\x00\x00\x16\x0a\x00\x00\x00",
    },
    "qinfo_firstblock": {
        "nul_name.ini": b"a=1\n\x00\x00x=6 4\nb=2\n",
        "two_blocks.ini": "first\n{\n  a=1\n  b\n  {\n    c=2\n  }\n}\nsecond\n{\n  d=3\n}\n",
        "no_close.ini": "x=1\nblock\n{\n  y=2\n",
        "crlf.ini": "top\r\n{\r\n  k = v ; note\r\n}\r\n",
    },
    "qnhttprequest": {
        "ok.bin": b"\x00HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "chunked.bin": b"\x00HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "small_limit.bin": b"\x02HTTP/1.0 200 OK\r\n\r\n" + b"y" * 100,
        "not_found.bin": b"\x01HTTP/1.1 404 Not Found\r\n\r\n",
        "garbage.bin": b"\x00\xff\xfe not http",
        # A first header line that folds onto nothing, after earlier answers.
        "zz_folded_first_header.bin": b"\x00HTTP/1.1 200 OK\r\n X-Folded: on\r\nContent-Length: 2\r\n\r\nok",
    },
    # Mode byte, then the datagram or packet (see each target).
    "qnchannel": {
        "channel_typed.bin": b"\x00" + TYPED,
        "socket_typed.bin": b"\x01" + TYPED,
        "string_past_end.bin": b"\x00" + message(("int", 1)) + b"\xff\x7fabc",
        "oversized.bin": b"\x00" + bytes(i & 0xFF for i in range(2100)),
    },
    "qnserver": {
        "reliable_typed.bin": b"\x02" + TYPED,
        "unreliable_ch1.bin": b"\x04" + TYPED,
        "then_disconnect.bin": b"\x0a" + message(("string", "bye")),
        "enet_connect.bin": b"\x01" + ENET_CONNECT,
        "not_enet.bin": b"\x01garbage datagram",
    },
    "qnclient": {
        "reliable_typed.bin": b"\x02" + TYPED,
        "unreliable_ch1.bin": b"\x04" + TYPED,
        "then_disconnect.bin": b"\x0a" + message(("string", "bye")),
        "enet_connect.bin": b"\x01" + ENET_CONNECT,
        "not_enet.bin": b"\x01garbage datagram",
        # The same through a client with a network simulator attached.
        "sim_reliable_typed.bin": b"\x12" + TYPED,
        "sim_then_disconnect.bin": b"\x1a" + message(("string", "bye")),
        "sim_not_enet.bin": b"\x11garbage datagram",
    },
}

# Seeds taken from other targets' folders: the same formats, other readers.
COPIED = {
    "panalyzer": "psignals",
    "vminimap": "vsplinerep",
    "ptirfile_load": "ptirfile",
    "qarchive_update": "qarchive",
    "qinfo_firstblock": "qinfo",
}


# The time-of-day curves: bytes 0-1 choose the track's curves, then the
# curve file (the renderer's own curves fill in the others).
CURVE = """curve
{
  xmin=0
  xmax=24
  ymin=0
  ymax=2
  points=3
  point0
  {
    x=0
    y=0.1
  }
  point1
  {
    x=12
    y=1.5
    type=1
  }
  point2
  {
    x=24
    y=0.1
  }
}
"""
SEEDS["vtod"] = {
    "none_of_the_track.crv": b"\x00\x00" + CURVE.encode(),
    "every_curve.crv": b"\xff\x1f" + CURVE.encode(),
    "exposure_night.crv": b"\x01\x10" + CURVE.encode(),
    "points_past_the_day.crv": b"\x04\x00" + CURVE.replace("x=24", "x=1e39").replace("points=3", "points=2147483647").encode(),
    "broken.crv": b"\x02\x00curve\n{\n  points=-1\n  xmin=nan\n",
}


# The motion blur: the settings, the mask picture (the TGA seeds' 32-bit
# one) and the filter program (the renderer's empty fragment program), each
# of the first two behind a 16-bit length.
BLUR_FBO = """renderer
{
  motion_blur
  {
    method=4
    passes=1
    fbo_width=64
    fbo_height=64
    velocity_map=1
    masker
    {
      enable=1
      blur=1
      texture_size=16
    }
    distorter
    {
      enable=0
    }
  }
}
"""
BLUR_EDGES = """renderer.motion_blur.method=4
renderer.motion_blur.passes=-1
renderer.motion_blur.samples=2147483647
renderer.motion_blur.fbo_width=4294967296
renderer.motion_blur.fbo_height=-2147483648
renderer.motion_blur.view_width_scale=nan
renderer.motion_blur.fs_filter2=../../etc/passwd
renderer.motion_blur.masker.enable=1
renderer.motion_blur.masker.texture_size=1e39
"""


def blur_seed(settings, mask, program):
    settings = settings.encode()
    return struct.pack("<H", len(settings)) + settings + struct.pack("<H", len(mask)) + mask + program


def blur_seeds(root):
    with open(os.path.join(root, "qimage_tga", "raw32.tga"), "rb") as f:
        mask = f.read()
    shaders = os.path.join(root, "..", "..", "data", "renderer", "shaders")
    with open(os.path.join(shaders, "empty_f.cg"), "rb") as f:
        program = f.read()
    return {
        "fbo_mask_filter": blur_seed(BLUR_FBO, mask, program),
        "edges": blur_seed(BLUR_EDGES, mask, program),
        "method_none_bad_mask": blur_seed(BLUR_FBO.replace("method=4", "method=0"), mask[:30], b"void main() {"),
    }


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus"
    SEEDS["worldmotionblur"] = blur_seeds(root)
    for target, files in SEEDS.items():
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name, data in files.items():
            if isinstance(data, str):
                data = data.encode("latin-1")
            with open(os.path.join(root, target, name), "wb") as f:
                f.write(data)
    for target, source in COPIED.items():
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name in sorted(os.listdir(os.path.join(root, source))):
            with open(os.path.join(root, source, name), "rb") as f:
                data = f.read()
            with open(os.path.join(root, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
