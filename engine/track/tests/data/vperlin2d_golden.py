#!/usr/bin/python3
# Writes vperlin2d_golden.txt: road-noise values at a few points, computed
# apart from the engine's code from the definitions of the two noise bases
# (2-D simplex noise in Gustavson's formulation scaled by -30, smoothed value
# noise with 32-bit wrapping lattice hash) and of the octave sum with its dead
# zones. Arithmetic in doubles; the engine works in floats, so the tests
# allow a small difference. Run once by hand
# (/usr/bin/python3 vperlin2d_golden.py > vperlin2d_golden.txt); the tests
# only read the committed output.

PERM = [
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
]
assert sorted(PERM) == list(range(256))
P = PERM + PERM

# (x, y) of the twelve edge gradients of the 3-D set.
GRAD = [(1, 1), (-1, 1), (1, -1), (-1, -1), (1, 0), (-1, 0), (1, 0), (-1, 0),
        (0, 1), (0, -1), (0, 1), (0, -1)]
F2 = 0.36602542
G2 = 0.21132487


def floor_(v):
    # Positive values truncate; everything else truncates and subtracts 1.
    return int(v) if v > 0 else int(v) - 1


def simplex(xin, yin):
    s = (xin + yin) * F2
    i = floor_(xin + s)
    j = floor_(yin + s)
    t = (i + j) * G2
    x0 = xin - (i - t)
    y0 = yin - (j - t)
    i1, j1 = (1, 0) if x0 > y0 else (0, 1)
    corners = [(x0, y0, 0, 0), (x0 - i1 + G2, y0 - j1 + G2, i1, j1),
               (x0 - 1 + 2 * G2, y0 - 1 + 2 * G2, 1, 1)]
    ii = i & 255
    jj = j & 255
    total = 0.0
    for x, y, di, dj in corners:
        g = GRAD[P[ii + di + P[jj + dj]] % 12]
        f = 0.5 - x * x - y * y
        if f >= 0:
            total += f ** 4 * (g[0] * x + g[1] * y)
    return -30.0 * total


def lattice(i, j):
    m = 0xFFFFFFFF
    n = (i + 57 * j) & m
    n = ((n << 13) & m) ^ n
    v = (n * ((n * n * 15731 + 789221) & m) - 771171059) & m
    return 1.0 - (v & 0x7FFFFFFF) / 1073741824.0


def smoothed(i, j):
    corners = (lattice(i - 1, j - 1) + lattice(i + 1, j - 1) + lattice(i - 1, j + 1) +
               lattice(i + 1, j + 1)) / 16
    sides = (lattice(i - 1, j) + lattice(i + 1, j) + lattice(i, j - 1) + lattice(i, j + 1)) / 8
    return corners + sides + lattice(i, j) / 4


def value(x, y):
    ix = int(x)
    iy = int(y)
    fx = x - ix
    fy = y - iy
    a = smoothed(ix, iy) + (smoothed(ix + 1, iy) - smoothed(ix, iy)) * fx
    b = smoothed(ix, iy + 1) + (smoothed(ix + 1, iy + 1) - smoothed(ix, iy + 1)) * fx
    return a + (b - a) * fy


def octaves(x, y, simplex_mode, freqs, amps, thresholds):
    x = abs(x)
    y = abs(y)
    total = 0.0
    for f, a, t in zip(freqs, amps, thresholds):
        n = simplex(x * f * 0.15, y * f * 0.15) if simplex_mode else value(x * f, y * f)
        n *= a
        if n > t:
            total += n - t
        elif n < -t:
            total += n + t
    return total


POINTS = [(0.3, 0.7), (3.0, 5.0), (-3.0, 5.0), (12.25, -7.5), (101.7, 33.3), (0.0, 0.0),
          (250.125, 480.875)]
DEFAULT = ((1, 2, 4, 8), (1, 1, 1, 1), (0, 0, 0, 0))
TUNED = ((2, 4), (0.1, 0.05), (0.02, 0.01))

print("# Road noise from vperlin2d_golden.py (Python %s, doubles). One value a line:" %
      __import__("platform").python_version())
print("#   kind x y value")
print("# simplex, value: the bases at (x, y); default_simplex, default_value: a")
print("# fresh generator of that mode (four octaves 1 2 4 8, amplitudes 1, no")
print("# thresholds); tuned: simplex, octaves 2 4, amplitudes 0.1 0.05,")
print("# thresholds 0.02 0.01.")
for x, y in POINTS:
    print("simplex %r %r %.9f" % (x, y, simplex(x, y)))
    print("value %r %r %.9f" % (x, y, value(abs(x), abs(y))))
    print("default_simplex %r %r %.9f" % (x, y, octaves(x, y, True, *DEFAULT)))
    print("default_value %r %r %.9f" % (x, y, octaves(x, y, False, *DEFAULT)))
    print("tuned %r %r %.9f" % (x, y, octaves(x, y, True, *TUNED)))
