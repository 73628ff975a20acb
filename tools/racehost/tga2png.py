#!/usr/bin/env python3
"""Converts the race host's pictures (uncompressed or run-length 24/32-bit
TGA, as the engine writes them) to PNG beside them, with the standard
library only.

    tga2png.py picture.tga ...     writes picture.png for each
"""
import struct
import sys
import zlib


def read_tga(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 18:
        raise ValueError("too short for a TGA file")
    id_len, cmap_type, kind = data[0], data[1], data[2]
    width, height, bits, desc = struct.unpack_from("<HHBB", data, 12)
    if cmap_type != 0 or kind not in (2, 10) or bits not in (24, 32):
        raise ValueError("not a 24/32-bit true-colour TGA")
    if width == 0 or height == 0 or width > 16384 or height > 16384:
        raise ValueError("bad size %dx%d" % (width, height))
    bpp = bits // 8
    pos = 18 + id_len
    count = width * height
    if kind == 2:
        pixels = data[pos:pos + count * bpp]
        if len(pixels) < count * bpp:
            raise ValueError("the pixels are cut short")
    else:
        out = bytearray()
        while len(out) < count * bpp:
            if pos >= len(data):
                raise ValueError("the pixels are cut short")
            head = data[pos]
            pos += 1
            n = (head & 0x7F) + 1
            if head & 0x80:
                px = data[pos:pos + bpp]
                pos += bpp
                out += px * n
            else:
                out += data[pos:pos + n * bpp]
                pos += n * bpp
        pixels = bytes(out[:count * bpp])
    rows = []
    top_down = bool(desc & 0x20)
    for y in range(height):
        src = y if top_down else height - 1 - y
        row = pixels[src * width * bpp:(src + 1) * width * bpp]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::bpp]
        rgb[1::3] = row[1::bpp]
        rgb[2::3] = row[0::bpp]
        rows.append(b"\x00" + bytes(rgb))
    return width, height, b"".join(rows)


def write_png(path, width, height, raw):
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main(args):
    failed = 0
    for path in args:
        try:
            w, h, raw = read_tga(path)
            png = path[:-4] + ".png" if path.lower().endswith(".tga") else path + ".png"
            write_png(png, w, h, raw)
        except (OSError, ValueError) as e:
            print("tga2png: %s: %s" % (path, e), file=sys.stderr)
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
