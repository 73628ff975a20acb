#!/usr/bin/env python3
"""Writes the seed inputs of the two script fuzz targets:
fuzz/corpus/qscriptcodereader/ (whole compiled files, .vcx) and
fuzz/corpus/qscriptvirtualmachine/ (the code alone; the target puts the
header in front). Run by hand after a change to the format:

    python3 fuzz/corpus/make_qscript_seeds.py fuzz/corpus

A compiled file: a 16-bit length and the header text "VScript", the 32-bit
version (950), then 32-bit little-endian words: an opcode and its operands;
"pushconst" is followed by its constant (int, float, or a 16-bit length and
the bytes of a string). Jump targets are byte offsets from the file start.
("checkindex", n) stands for the index check the compiler writes before an
element's access (the code writer's IndexCheck: fourteen instructions that
stop the script unless the int on top is 0 to n - 1).
"""
import os
import struct
import sys

OPS = {
    "assignoffset": (0, 2), "=": (1, 2), "+": (2, 0), "-": (3, 0), "*": (4, 0), "/": (5, 0),
    "%": (6, 0), "==": (7, 0), "!=": (8, 0), "<": (9, 0), ">": (10, 0), "<=": (11, 0),
    ">=": (12, 0), "||": (13, 0), "&&": (14, 0), "convert": (15, 1), "addvar": (16, 3),
    "killvar": (17, 2), "pushconst": (18, 1), "pushvar": (19, 2), "pushvaroffset": (20, 2),
    "pop": (21, 0), "popat": (22, 0), "copytop": (23, 0), "copyat": (24, 0), "lock": (25, 0),
    "unlock": (26, 0), "extfunc": (27, 1), "interrupt": (28, 0), "goto": (29, 0), "end": (30, 0),
}
FLOAT, INT, STRING, FILE = 10002, 10003, 10004, 10005
LOCAL, GLOBAL, SHARED = 0, 1, 2
OPEN, WRITE, SQRT, POW, SUBSTRING, LENGTH, FIND = range(1000000000, 1000000007)


def header(text=b"VScript", version=950):
    return struct.pack("<H", len(text)) + text + struct.pack("<i", version)


def assemble(program, base):
    """program: list of (mnemonic, operands...), ("label", name) and
    ("jump", name); ("pushconst", INT, "@name") pushes a label's offset,
    "@name+n" that offset plus n. base: the offset at which the code
    starts."""
    def target(fix, ref):
        name, _, plus = ref.partition("+")
        return fix[name] + int(plus or 0) if name in fix else -1

    def encode(fix):
        out = b""
        labels = {}
        for item in program:
            name, args = item[0], item[1:]
            if name == "label":
                labels[args[0]] = base + len(out)
                continue
            if name == "jump":
                out += struct.pack("<3i", 18, INT, fix.get(args[0], -1))
                out += struct.pack("<3i", 18, INT, 0) + struct.pack("<i", 29)
                continue
            if name == "word":
                out += struct.pack("<i", args[0])
                continue
            if name == "checkindex":
                check = (struct.pack("<3i", 18, INT, base + len(out) + 110) + struct.pack("<3i", 18, INT, args[0])
                         + struct.pack("<3i", 18, INT, 2) + struct.pack("<2i", 24, 12)
                         + struct.pack("<3i", 18, INT, 0) + struct.pack("<3i", 18, INT, 3)
                         + struct.pack("<4i", 24, 9, 13, 29) + struct.pack("<3i", 18, INT, 0)
                         + struct.pack("<2iH", 18, STRING, 0) + struct.pack("<i", 3))
                assert len(check) == 110
                out += check
                continue
            code, n = OPS[name]
            out += struct.pack("<i", code)
            if name == "pushconst":
                kind, value = args
                out += struct.pack("<i", kind)
                if isinstance(value, str) and value.startswith("@"):
                    out += struct.pack("<i", target(fix, value[1:]))
                elif kind == FLOAT:
                    out += struct.pack("<f", value)
                elif kind == STRING:
                    out += struct.pack("<H", len(value)) + value
                else:
                    out += struct.pack("<i", value)
            else:
                out += struct.pack("<%di" % n, *args[:n])
        return out, labels
    _, labels = encode({})
    code, _ = encode(labels)
    return code


BASE = len(header())

PROGRAMS = {
    "end_only": [("end",)],
    "push_pop": [("pushconst", INT, 5), ("pop",), ("end",)],
    "int_loop": [
        ("addvar", INT, 0, GLOBAL), ("addvar", INT, 1, GLOBAL),
        ("label", "loop"),
        ("pushconst", INT, "@done"), ("pushconst", INT, 100), ("pushvar", INT, 0), ("<",), ("goto",),
        ("pushvar", INT, 0), ("pushvar", INT, 1), ("+",), ("=", INT, 1), ("pop",),
        ("pushconst", INT, 1), ("pushvar", INT, 0), ("+",), ("=", INT, 0), ("pop",),
        ("jump", "loop"),
        ("label", "done"),
        ("pushvar", INT, 1), ("killvar", INT, 1), ("killvar", INT, 0), ("end",)],
    "factorial": [
        ("jump", "main"),
        ("label", "fact"), ("lock",), ("addvar", INT, 0, LOCAL), ("=", INT, 0), ("pop",),
        ("pushconst", INT, "@endif"), ("pushconst", INT, 2), ("pushvar", INT, 0), ("<",), ("goto",),
        ("pushconst", INT, 1), ("killvar", INT, 0), ("jump", "fact_end"),
        ("label", "endif"),
        ("pushconst", INT, "@back"), ("pushconst", INT, 1), ("pushvar", INT, 0), ("-",), ("jump", "fact"),
        ("label", "back"), ("pushvar", INT, 0), ("*",), ("killvar", INT, 0), ("jump", "fact_end"),
        ("label", "fact_end"), ("unlock",), ("pushconst", INT, 1), ("copyat",), ("pushconst", INT, 2),
        ("popat",), ("pushconst", INT, 0), ("goto",),
        ("label", "main"), ("pushconst", INT, "@done"), ("pushconst", INT, 6), ("jump", "fact"),
        ("label", "done"), ("end",)],
    # Fibonacci as the compiler makes it: the early return of the parameter
    # and the calls whose test holds run in the machine's joined call forms.
    "fibonacci": [
        ("jump", "main"),
        ("label", "fib"), ("lock",), ("addvar", INT, 0, LOCAL), ("=", INT, 0), ("pop",),
        ("pushconst", INT, "@endif"), ("pushconst", INT, 2), ("pushvar", INT, 0), ("<",), ("goto",),
        ("pushvar", INT, 0), ("killvar", INT, 0), ("jump", "fib_end"),
        ("label", "endif"),
        ("pushconst", INT, "@r2"), ("pushconst", INT, 2), ("pushvar", INT, 0), ("-",), ("jump", "fib"),
        ("label", "r2"),
        ("pushconst", INT, "@r1"), ("pushconst", INT, 1), ("pushvar", INT, 0), ("-",), ("jump", "fib"),
        ("label", "r1"), ("+",), ("killvar", INT, 0), ("jump", "fib_end"),
        ("label", "fib_end"), ("unlock",), ("pushconst", INT, 1), ("copyat",), ("pushconst", INT, 2),
        ("popat",), ("pushconst", INT, 0), ("goto",),
        ("label", "main"), ("pushconst", INT, "@done"), ("pushconst", INT, 7), ("jump", "fib"),
        ("label", "done"), ("end",)],
    "strings": [
        ("addvar", STRING, 3, LOCAL),
        ("pushconst", INT, 7), ("pushconst", STRING, b"x"), ("+",), ("=", STRING, 3), ("pop",),
        ("pushconst", FLOAT, 2.5), ("pushvar", STRING, 3), ("+",), ("pop",),
        ("pushconst", INT, 12), ("pushconst", STRING, b"12"), ("==",), ("pop",),
        ("pushconst", STRING, b"hello"), ("pushconst", STRING, b"lo"), ("extfunc", FIND), ("pop",),
        ("pushconst", STRING, b"hello"), ("pushconst", INT, 1), ("pushconst", INT, 3), ("extfunc", SUBSTRING),
        ("extfunc", LENGTH), ("convert", STRING), ("convert", FLOAT), ("convert", INT), ("pop",),
        ("killvar", STRING, 3), ("end",)],
    "floats": [
        ("addvar", FLOAT, 0, GLOBAL), ("addvar", FLOAT, 1, GLOBAL),
        ("pushconst", FLOAT, 2.25), ("extfunc", SQRT), ("=", FLOAT, 0), ("pop",),
        ("pushconst", FLOAT, 2.0), ("pushconst", FLOAT, 10.0), ("extfunc", POW), ("pushvar", FLOAT, 0), ("/",),
        ("pushconst", INT, 3), ("pushvar", FLOAT, 0), ("%",), ("pop",), ("pop",),
        ("pushconst", INT, 1), ("pushvaroffset", FLOAT, 0), ("pushconst", INT, 0), ("assignoffset", FLOAT, 0),
        ("copytop",), ("pushconst", INT, 0), ("&&",), ("pop",),
        ("killvar", FLOAT, 1), ("killvar", FLOAT, 0), ("end",)],
    "shared_interrupt": [
        ("addvar", INT, 77, SHARED), ("addvar", STRING, 78, SHARED),
        ("pushconst", INT, 5), ("=", INT, 77), ("interrupt",), ("pushvar", INT, 77), ("||",),
        ("lock",), ("addvar", INT, 77, LOCAL), ("unlock",), ("interrupt",),
        ("killvar", STRING, 78), ("killvar", INT, 77), ("end",)],
    "file_write": [
        ("addvar", FILE, 0, LOCAL), ("pushconst", STRING, b"out.txt"), ("extfunc", OPEN), ("=", FILE, 0),
        ("pop",), ("pushconst", STRING, b"ab"), ("pushvar", FILE, 0), ("extfunc", WRITE),
        ("pushconst", INT, "@after"), ("pushvar", FILE, 0), ("goto",), ("label", "after"),
        ("killvar", FILE, 0), ("end",)],
    # The float series of the benchmarks: operators on values of both kinds,
    # joined into statements.
    "float_series": [
        ("addvar", FLOAT, 0, GLOBAL), ("pushconst", FLOAT, 0.0), ("=", FLOAT, 0), ("pop",),
        ("addvar", FLOAT, 1, GLOBAL), ("pushconst", FLOAT, 1.0), ("=", FLOAT, 1), ("pop",),
        ("addvar", INT, 2, GLOBAL), ("pushconst", INT, 0), ("=", INT, 2), ("pop",),
        ("label", "loop"),
        ("pushconst", INT, "@done"), ("pushconst", INT, 20), ("pushvar", INT, 2), ("<",), ("goto",),
        ("pushconst", INT, 1), ("pushvar", INT, 2), ("pushconst", INT, 2), ("*",), ("+",),
        ("pushvar", FLOAT, 1), ("/",), ("pushvar", FLOAT, 0), ("+",), ("=", FLOAT, 0), ("pop",),
        ("pushvar", FLOAT, 1), ("pushconst", FLOAT, 0.0), ("-",), ("=", FLOAT, 1), ("pop",),
        ("pushconst", INT, 1), ("pushvar", INT, 2), ("+",), ("=", INT, 2), ("pop",),
        ("jump", "loop"),
        ("label", "done"),
        ("pushvar", FLOAT, 0), ("killvar", INT, 2), ("killvar", FLOAT, 1), ("killvar", FLOAT, 0), ("end",)],
    # A jump into the constant of a pushconst, whose word is "unlock".
    "operand_jump": [
        ("label", "c"), ("pushconst", INT, 26), ("pop",), ("addvar", INT, 0, GLOBAL),
        ("pushconst", INT, 1), ("pushvar", INT, 0), ("+",), ("=", INT, 0), ("pop",),
        ("pushconst", INT, "@done"), ("pushconst", INT, 3), ("pushvar", INT, 0), ("<",), ("goto",),
        ("pushconst", INT, 7), ("pushconst", INT, "@c+8"), ("pushconst", INT, 0), ("goto",),
        ("label", "done"), ("pushvar", INT, 0), ("end",)],
    # Elements by a checked index, as the compiler writes them: within the
    # array, then one past its end.
    "checked_index": [
        ("addvar", INT, 10, GLOBAL), ("addvar", INT, 11, GLOBAL), ("addvar", INT, 12, GLOBAL),
        ("addvar", INT, 0, GLOBAL),
        ("label", "loop"),
        ("pushvar", INT, 0), ("pushconst", INT, 0), ("copyat",), ("pushconst", INT, 1), ("popat",),
        ("pushvar", INT, 0), ("checkindex", 3), ("assignoffset", INT, 10), ("pop",),
        ("pushvar", INT, 0), ("checkindex", 3), ("pushvaroffset", INT, 10), ("pushconst", INT, 1), ("+",),
        ("=", INT, 0), ("pop",), ("jump", "loop"), ("end",)],
    "bad_jump": [("pushconst", INT, 3), ("pushconst", INT, 0), ("goto",), ("end",)],
    "bad_opcode": [("word", 32), ("end",)],
    # 31, which no file holds as an opcode.
    "opcode31": [("pushconst", INT, 0), ("word", 31), ("word", 3), ("end",)],
    "no_end": [("pushconst", INT, 1)],
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus"
    files = os.path.join(root, "qscriptcodereader")
    code = os.path.join(root, "qscriptvirtualmachine")
    for d in (files, code):
        os.makedirs(d, exist_ok=True)
    for name, program in PROGRAMS.items():
        body = assemble(program, BASE)
        with open(os.path.join(files, name + ".vcx"), "wb") as f:
            f.write(header() + body)
        with open(os.path.join(code, name), "wb") as f:
            f.write(body)
    end = assemble([("end",)], BASE)
    for name, data in {
        "older.vcx": header(version=949) + end,
        "newer.vcx": header(version=951) + end,
        "other_header.vcx": header(b"VSCRIPT") + end,
        "empty.vcx": b"",
        "cut_header.vcx": header()[:9],
        "cut_string.vcx": header() + struct.pack("<2iH", 18, STRING, 40) + b"abc",
    }.items():
        with open(os.path.join(files, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
