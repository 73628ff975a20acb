#!/usr/bin/env python3
"""Writes the seed inputs of the texture-loading fuzz targets from the image
reader targets' seeds (qimage_*, ddds) and the texture-font descriptions
(dtexfont), so that they follow those when they are made again:

  fuzz/corpus/make_texture_seeds.py            (from the top folder)

  dmaterial_texture/  a mode byte (kind, divisor, maxima, pool), an image
  dcubemap/           six face pictures, each but the last with a 16-bit
                      little-endian length before it
  dtexfont_load/      a description and its glyph picture, each with a
                      16-bit length, then the outline picture
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def read(path):
    with open(os.path.join(HERE, path), "rb") as f:
        return f.read()


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def parts(*files):
    """All but the last with a 16-bit length before them."""
    out = b""
    for p in files[:-1]:
        out += struct.pack("<H", len(p)) + p
    return out + files[-1]


# Kinds as the target numbers them (bits 0-2 of the mode byte).
KINDS = {"tga": 0, "bmp": 1, "jpg": 2, "rgb": 3, "psd": 4, "mip": 5, "dds": 6, "png": 7}
DIVISOR2 = 1 << 3
SMALL = 1 << 5
POOL = 1 << 6

texture = [
    ("raw32_tga", "tga", "qimage_tga/raw32.tga", 0),
    ("rle32_tga_halved", "tga", "qimage_tga/rle32.tga", DIVISOR2),
    ("rle24_tga_small", "tga", "qimage_tga/rle24_cross.tga", SMALL),
    ("grey8_tga_pool", "tga", "qimage_tga/grey8.tga", POOL),
    ("rgb24_bmp_pool", "bmp", "qimage_bmp/rgb24.bmp", POOL),
    ("grey8_bmp_small", "bmp", "qimage_bmp/grey8.bmp", SMALL | DIVISOR2),
    ("rgb_jpg", "jpg", "qimage_jpeg/rgb.jpg", 0),
    ("be_rle_rgb", "rgb", "qimage_sgi/be_rle.rgb", SMALL),
    ("layers_psd", "psd", "qimage_psd/layers.psd", 0),
    ("k2_mip", "mip", "qimage_mip/k2.mip", DIVISOR2),
    ("dxt5_dds_pool", "dds", "ddds/dxt5_12x12.dds", POOL),
    ("bgra_dds", "dds", "ddds/bgra_5x3.dds", 0),
    ("dxt5_cut_dds", "dds", "ddds/dxt5_cut.dds", 0),
    ("not_decoded_png", "png", "qimage_tga/raw32.tga", 0),
]
for name, kind, source, mode in texture:
    write("dmaterial_texture", name, bytes([KINDS[kind] | mode]) + read(source))

raw32 = read("qimage_tga/raw32.tga")  # 7 x 5
rle32 = read("qimage_tga/rle32.tga")  # 24 x 6
write("dcubemap", "six_raw", parts(*[raw32] * 6))
write("dcubemap", "six_rle", parts(*[rle32] * 6))
write("dcubemap", "fourth_face_larger", parts(raw32, raw32, raw32, rle32, raw32, raw32))
write("dcubemap", "fifth_face_cut", parts(rle32, rle32, rle32, rle32, read("qimage_tga/rle32_cut.tga"), rle32))
write("dcubemap", "grey_faces", parts(*[read("qimage_tga/grey8.tga")] * 6))

for name, dtf, picture, outline in [
    ("two_runs", "two_runs.dtf", rle32, b""),
    ("version2", "version2.dtf", raw32, b""),
    ("outline", "outline.dtf", rle32, raw32),
    ("wide_codes", "wide_codes.dtf", read("qimage_tga/rle24_cross.tga"), b""),
    ("missing_picture", "six_runs.dtf", b"", b""),
]:
    write("dtexfont_load", name, parts(read("dtexfont/" + dtf), picture, outline))
