#!/usr/bin/env python3
"""Reference values for the tyre model tests, computed independently of the
C++ code: the force formulas written out again here in plain double precision
(Python floats), from the coefficient sets below.

The C++ model works in 32-bit floats; the coefficients and inputs are rounded
to float32 here first (as the ini reader does), so what remains between the two
is only the float32 rounding of the arithmetic. The tests compare with a
relative tolerance of 1e-5 of the largest magnitude of the quantity over the
table (see tyre_golden_test.cpp).

Besides the plain sets, a few sets drive the guards and clamps of the
formulas (B = 99999, the epsilon divisors, Ex/Et held at 1, a tiny or negative
cornering stiffness, a vanishing combined-slip weight), and one Magic Formula
6.1 set comes in through a tyre property file (golden_mf61.tir), so that the
import's mapping of properties onto coefficients is checked too.

Run:  python3 tyre_golden.py            prints the C++ table of expected values
      python3 tyre_golden.py --ini      writes golden_tyres.ini and golden_mf61.tir
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', float(x)))[0]


DEG = f32(57.29578)
TWO_OVER_PI = f32(0.63661975)

# ---------------------------------------------------------------- coefficient sets
P89 = dict(
    a0=1.65, a1=-34, a2=1250, a3=3036, a4=12.8, a5=0.00501, a6=-0.02103, a7=0.77394, a8=0.002289,
    a9=0.013442, a10=0.003709, a111=19.1656, a112=1.21356, a12=6.26206, a13=-4.52,
    b0=1.55, b1=-20, b2=1130, b3=1.2, b4=229, b5=0.02, b6=0.0, b7=-0.01, b8=-0.6, b9=0.005,
    b10=0.08, b11=1.5, b12=-3.0,
    c0=2.34, c1=1.495, c2=6.416654, c3=-3.57403, c4=-0.087737, c5=0.09841, c6=0.0027699,
    c7=-0.0001151, c8=0.1, c9=-1.33329, c10=0.025501, c11=-0.02357, c12=0.03027, c13=-0.0647,
    c14=0.0211329, c15=0.89469, c16=-0.099443, c17=-3.336941)

MF = dict(
    r0=0.3135, fz0=4000,
    pcx1=1.6411, pdx1=1.1739, pdx2=-0.16395, pdx3=5.0, pex1=0.46403, pex2=0.25022, pex3=0.067842,
    pex4=-3.7604e-5, pkx1=22.303, pkx2=0.48896, pkx3=0.21253, phx1=2.1214e-4, phx2=0.0011598,
    pvx1=1.1983e-5, pvx2=1.8919e-5, rbx1=13.276, rbx2=-13.778, rbx3=0.5, rcx1=1.2568, rex1=0.65225,
    rex2=-0.24948, rhx1=0.0050722,
    pcy1=1.3507, pdy1=1.0489, pdy2=-0.18033, pdy3=-2.8821, pey1=-0.0074722, pey2=-0.0063208,
    pey3=-0.9935, pey4=-7.6014, pky1=-21.92, pky2=2.0012, pky3=-0.024778, phy1=0.0026747,
    phy2=8.9094e-5, phy3=0.031415, pvy1=0.037318, pvy2=-0.010049, pvy3=-0.32931, pvy4=-0.69553,
    rby1=7.1433, rby2=9.1916, rby3=-0.027856, rby4=0.3, rcy1=1.0719, rey1=-0.27572, rey2=0.32802,
    rhy1=5.7448e-6, rhy2=-3.1368e-5, rvy1=-0.027825, rvy2=0.053604, rvy3=-0.27568, rvy4=12.12,
    rvy5=1.9, rvy6=-10.704,
    qbz1=10.904, qbz2=-1.8412, qbz3=-0.52041, qbz4=0.039211, qbz5=0.41511, qbz6=0.2, qbz9=8.9846,
    qbz10=0.1, qcz1=1.2136, qdz1=0.093509, qdz2=-0.0092183, qdz3=-0.057061, qdz4=0.73954,
    qdz6=-0.0067783, qdz7=0.0052254, qdz8=-0.18175, qdz9=0.029952, qez1=-1.5697, qez2=0.33394,
    qez3=0.0, qez4=0.26711, qez5=-3.594, qhz1=0.0047326, qhz2=0.0026687, qhz3=0.11998,
    qhz4=0.059083, ssz1=0.033372, ssz2=0.0043624, ssz3=0.56742, ssz4=-0.24116)

SCALES = ['lfz0', 'lcx', 'lmux', 'lex', 'lkx', 'lhx', 'lvx', 'lgax', 'lcy', 'lmuy', 'ley', 'lky', 'lhy',
          'lvy', 'lgay', 'ltr', 'lres', 'lgaz', 'lxal', 'lyka', 'lvyka', 'ls', 'lsgkp', 'lsgal', 'lgyr',
          'lmx', 'lvmx', 'lmy', 'lmr', 'lt']
# Scaling factors away from 1, so that one applied in the wrong place shows.
ODD_SCALES = dict(lfz0=1.1, lcx=0.95, lmux=0.9, lex=1.05, lkx=1.2, lhx=0.8, lvx=1.3, lgax=0.7,
                  lcy=1.02, lmuy=0.93, ley=1.1, lky=0.85, lhy=1.4, lvy=0.6, lgay=0.75, lgaz=1.3,
                  lxal=1.15, lyka=0.9, lvyka=1.25, ls=0.8, lmr=1.1, lt=0.95)

# Classic set whose B falls back to 99999 everywhere: C = b0 = 0 (so the
# longitudinal stiffness is 0), a4 = 0 (the lateral stiffness is not written)
# and D = 0 for the moment (Mz = Sv).
P89_DEGENERATE = dict(P89, b0=0.0, a4=0.0, c1=0.0, c2=0.0)

# Curvatures above 1: Ex and Et, clamped to 1 by every Magic Formula variant.
MF_CLAMPS = dict(MF, pex1=1.6, qez1=1.5, qez2=0.0)
# Friction coefficients so small that |C*D| < 0.001 (the epsilon divisors of Bx
# and By), a combined-slip weight at alpha = 0 of about 1e-6 (so Gxa = 0 and
# no longitudinal force is left), and a cornering stiffness of |Ky| < 0.001
# (negative: 5.2 uses -0.001, Pacejka 2006 -0.01 in its place), with a
# vertical shift SVy small enough that SVy / Ky' stays a few radians, so the
# sign of the stand-in shows in the residual moment at zero slip ratio.
# (Ky's floor is not combined with Et = 1: the equivalent slip then reaches
# 1e7 rad and B*x - E*(B*x - atan(B*x)) cancels to nothing in float32.)
MF_GUARDS = dict(MF, pdx1=1e-8, pdx2=0.0, pdx3=0.0, pdy1=1e-8, pdy2=0.0, pdy3=0.0,
                 rbx1=1e4, rbx2=0.0, rbx3=0.0, rcx1=1.0, rex1=0.0, rex2=0.0, rhx1=100.0,
                 pky1=-1e-7, pvy1=1e-6, pvy2=0.0, pvy3=1e-5, pvy4=0.0)

# The Magic Formula 6.1 set of golden_mf61.tir: FITTYP 61, the radius under
# [DIMENSION], LFZO spelt with the letter O, and every scaling factor away from
# 1, the ones no evaluation reads included. QBZ4 is in the file but is not a
# property the import takes, so the evaluation sees qbz4 = 0.
MF61_SCALES = dict(lfz0=0.95, lcx=1.05, lmux=1.1, lex=0.9, lkx=0.85, lhx=1.2, lvx=0.7, lgax=1.3,
                   lcy=0.97, lmuy=1.08, ley=0.95, lky=1.15, lhy=0.6, lvy=1.4, lgay=1.25, ltr=3.0,
                   lres=4.0, lgaz=0.8, lxal=0.85, lyka=1.1, lvyka=0.75, ls=1.2, lsgkp=5.0, lsgal=6.0,
                   lgyr=7.0, lmx=8.0, lvmx=9.0, lmy=10.0, lmr=11.0, lt=1.05)
MF61_FILE_ONLY = dict(lmp=12.0, lkyc=13.0, lkzc=14.0)

SETS = {
    'p89': (0, P89, {}),
    'mf52': (1, MF, {}),
    'mf52s': (1, MF, ODD_SCALES),
    'p2006': (2, MF, {}),
    'p2006s': (2, MF, ODD_SCALES),
    'mf61': (3, dict(MF, qbz4=0.0), MF61_SCALES),
    'p89g': (0, P89_DEGENERATE, {}),
    'mf52c': (1, MF_CLAMPS, {}),
    'p2006c': (2, MF_CLAMPS, {}),
    'mf52g': (1, MF_GUARDS, {}),
    'p2006g': (2, MF_GUARDS, {}),
}
# Sets that come from a property file rather than from ini keys.
IMPORTED = {'mf61': 'golden_mf61.tir'}

# (load kN, slip ratio %, slip angle deg, camber deg): exact in float32.
POINTS = [
    (4.0, 0.0, 0.0, 0.0),
    (4.0, 5.0, 0.0, 0.0),
    (4.0, -12.5, 0.0, 1.5),
    (3.0, 0.0, 3.0, 0.0),
    (5.5, 0.0, -6.0, 2.0),
    (4.0, 4.0, 4.0, 0.0),
    (2.5, -8.0, 7.5, -3.0),
    (6.0, 25.0, -10.0, 1.0),
]


def coeffs(name):
    model, base, scales = SETS[name]
    c = {k: f32(v) for k, v in base.items()}
    for s in SCALES:
        c[s] = f32(scales.get(s, 1.0))
    return model, c


def sgn(x):
    return 1.0 if x >= 0 else -1.0


def mf(B, C, D, E, x):
    return D * math.sin(C * math.atan(B * x - E * (B * x - math.atan(B * x))))


def g(B, C, E, x):
    return math.cos(C * math.atan(B * x - E * (B * x - math.atan(B * x))))


def near0(v):
    return -f32(0.00001) < v < f32(0.00001)

# ---------------------------------------------------------------- Pacejka 89/96


def p89(c, load, sr, sa, cam):
    out = {}
    Fz = load
    # longitudinal
    C = c['b0']; D = (c['b1'] * Fz + c['b2']) * Fz
    if near0(C) or near0(D):
        B = 99999.0
    else:
        B = (c['b3'] * Fz * Fz + c['b4'] * Fz) * math.exp(-c['b5'] * Fz) / (C * D)
    E = c['b6'] * Fz * Fz + c['b7'] * Fz + c['b8']
    Sh = c['b9'] * Fz + c['b10']; Sv = c['b11'] * Fz + c['b12']
    out['longStiffness'] = B * C * D
    out['peakFx'] = D + Sv
    out['fx'] = mf(B, C, D, E, sr + Sh) + Sv
    # lateral
    C = c['a0']; D = (c['a1'] * Fz + c['a2']) * Fz; E = c['a6'] * Fz + c['a7']
    if near0(C) or near0(D) or near0(c['a4']):
        B = 99999.0
    else:
        BCD = c['a3'] * math.sin(2 * math.atan(Fz / c['a4'])) * (1 - c['a5'] * abs(cam))
        out['latStiffness'] = BCD
        B = BCD / (C * D)
    Sh = c['a8'] * cam + c['a9'] * Fz + c['a10']
    Sv = (c['a111'] * Fz + c['a112']) * cam * Fz + c['a12'] * Fz + c['a13']
    out['peakFy'] = D + Sv
    out['fy'] = mf(B, C, D, E, sa + Sh) + Sv
    # aligning
    C = c['c0']; D = c['c1'] * Fz * Fz + c['c2'] * Fz
    E = (c['c7'] * Fz * Fz + c['c8'] * Fz + c['c9']) * (1 - c['c10'] * abs(cam))
    if near0(C) or near0(D):
        B = 99999.0
    else:
        B = ((c['c3'] * Fz * Fz + c['c4'] * Fz) * (1 - c['c6'] * abs(cam)) * math.exp(-c['c5'] * Fz)) / (C * D)
    Sh = c['c11'] * cam + c['c12'] * Fz + c['c13']
    Sv = (c['c14'] * Fz * Fz + c['c15'] * Fz) * cam + c['c16'] * Fz + c['c17']
    out['mz'] = mf(B, C, D, E, sa + Sh) + Sv
    return out

# ---------------------------------------------------------------- Magic Formula 5.2


def mf52(c, load, sr, sa, cam):
    k = sr * f32(0.01)
    Fz = load * 1000.0
    gam = cam / DEG
    al = sa / DEG
    Fz0 = c['fz0'] * c['lfz0']
    dfz = (Fz - Fz0) / Fz0
    # pure longitudinal
    SVx = Fz * (c['pvx1'] + c['pvx2'] * dfz) * c['lvx'] * c['lmux']
    SHx = (c['phx1'] + c['phx2'] * dfz) * c['lhx']
    kx = k + SHx
    gx = gam * c['lgax']
    Cx = c['pcx1'] * c['lcx']
    Dx = (c['pdx1'] + c['pdx2'] * dfz) * (1 - c['pdx3'] * gx * gx) * c['lmux'] * Fz
    Ex = min(1.0, (c['pex1'] + c['pex2'] * dfz + c['pex3'] * dfz ** 2) * (1 - c['pex4'] * sgn(kx)) * c['lex'])
    Kx = Fz * (c['pkx1'] + c['pkx2'] * dfz) * math.exp(c['pkx3'] * dfz) * c['lkx']
    Bx = Kx / (Cx * Dx) if abs(Cx * Dx) >= f32(0.001) else Kx / (Cx * Dx + f32(0.001))
    Fx0 = mf(Bx, Cx, Dx, Ex, kx) + SVx
    # pure lateral
    gy = gam * c['lgay']
    Cy = c['pcy1'] * c['lcy']
    Dy = (c['pdy1'] + c['pdy2'] * dfz) * (1 - c['pdy3'] * gy * gy) * c['lmuy'] * Fz
    Ky = (c['pky1'] * Fz0 * math.sin(2 * math.atan(Fz / (c['pky2'] * Fz0))) * (1 - c['pky3'] * abs(gy))
          * c['lfz0'] * c['lky'])
    By = Ky / (Cy * Dy) if abs(Cy * Dy) >= f32(0.001) else Ky / (Cy * Dy + f32(0.001))
    SHy = (c['phy1'] + c['phy2'] * dfz) * c['lhy'] + c['phy3'] * gy
    SVy = Fz * ((c['pvy1'] + c['pvy2'] * dfz) * c['lvy'] + (c['pvy3'] + c['pvy4'] * dfz) * gy) * c['lmuy']
    ay = al + SHy
    Ey = min(1.0, (c['pey1'] + c['pey2'] * dfz) * (1 - (c['pey3'] + c['pey4'] * gy) * sgn(ay)) * c['ley'])
    Fy0 = mf(By, Cy, Dy, Ey, ay) + SVy
    # aligning terms
    gz = gam * c['lgaz']
    at = al + c['qhz1'] + c['qhz2'] * dfz + (c['qhz3'] + c['qhz4'] * dfz) * gz
    Kyg = Ky if abs(Ky) >= f32(0.001) else (f32(0.001) if Ky >= 0 else -f32(0.001))
    ar = al + SHy + SVy / Kyg
    Bt = ((c['qbz1'] + c['qbz2'] * dfz + c['qbz3'] * dfz ** 2) * (1 + c['qbz4'] * gz + c['qbz5'] * abs(gy))
          * c['lky'] / c['lmuy'])
    Ct = c['qcz1']
    Dt = Fz * (c['qdz1'] + c['qdz2'] * dfz) * (1 + c['qdz3'] * gz + c['qdz4'] * gz * gz) * (c['r0'] / Fz0) * c['lt']
    Et = min(1.0, (c['qez1'] + c['qez2'] * dfz + c['qez3'] * dfz ** 2)
             * (1 + (c['qez4'] + c['qez5'] * gz) * TWO_OVER_PI * math.atan(Bt * Ct * at)))
    Br = c['qbz9'] * c['lky'] / c['lmuy'] + c['qbz10'] * By * Cy
    Dr = Fz * c['r0'] * ((c['qdz6'] + c['qdz7'] * dfz) + (c['qdz8'] + c['qdz9'] * dfz) * gz) * c['lmuy']
    # combined longitudinal
    Bxa = c['rbx1'] * math.cos(math.atan(c['rbx2'] * k)) * c['lxal']
    Cxa = c['rcx1']; Exa = c['rex1'] + c['rex2'] * dfz; SHxa = c['rhx1']
    G0 = g(Bxa, Cxa, Exa, SHxa)
    Gxa = 0.0 if abs(G0) <= f32(0.00001) else g(Bxa, Cxa, Exa, al + SHxa) / G0
    Fx = Gxa * Fx0
    # combined lateral
    DVyk = load * (c['rvy1'] + c['rvy2'] * dfz + c['rvy3'] * gam) * math.cos(math.atan(c['rvy4'] * al))
    SVyk = DVyk * math.sin(c['rvy5'] * math.atan(c['rvy6'] * k)) * c['lvyka']
    SHyk = c['rhy1'] + c['rhy2'] * dfz
    Eyk = c['rey1'] + c['rey2'] * dfz
    Byk = c['rby1'] * math.cos(math.atan(c['rby2'] * (al - c['rby3']))) * c['lyka']
    Gyk = g(Byk, c['rcy1'], Eyk, k + SHyk) / g(Byk, c['rcy1'], Eyk, SHyk)
    Fy = Gyk * Fy0 + SVyk
    # combined aligning
    R = (Kx / Kyg) ** 2 * k * k
    ateq = math.sqrt(at * at + R) * sgn(at)
    areq = math.sqrt(ar * ar + R) * sgn(ar)
    Mzr = Dr * math.cos(math.atan(Br * areq)) * math.cos(al)
    t = Dt * g(Bt, Ct, Et, ateq) * math.cos(al)
    s = (c['ssz1'] + c['ssz2'] * Fy / Fz0 + (c['ssz3'] + c['ssz4'] * dfz) * gam) * c['r0'] * c['ls']
    Mz = -t * (Fy - SVyk) + Mzr + s * Fx
    return dict(fx=Fx, fy=-Fy, mz=-Mz, latStiffness=-By * Cy * Dy, longStiffness=Bx * Cx * Dx,
                peakFx=Dx + SVx, peakFy=Dy + SVy)

# ---------------------------------------------------------------- Pacejka 2006


def p2006(c, load, sr, sa, cam):
    k = sr * f32(0.01)
    Fz = load * 1000.0
    al = sa / DEG
    gs = math.sin(cam / DEG)
    Fz0 = c['fz0'] * c['lfz0']
    dfz = (Fz - Fz0) / Fz0
    SHx = (c['phx1'] + c['phx2'] * dfz) * c['lhx']
    kx = k + SHx
    Cx = c['pcx1'] * c['lcx']
    Ex = min(1.0, (c['pex1'] + c['pex2'] * dfz + c['pex3'] * dfz ** 2) * (1 - c['pex4'] * sgn(kx)) * c['lex'])
    Dx = (c['pdx1'] + c['pdx2'] * dfz) * c['lmux'] * Fz
    Kx = Fz * (c['pkx1'] + c['pkx2'] * dfz) * math.exp(c['pkx3'] * dfz) * c['lkx']
    Bx = Kx / (Cx * Dx + (0.1 if abs(Cx * Dx) < f32(0.001) else 0.0))
    Fx0 = mf(Bx, Cx, Dx, Ex, kx)
    Cy = c['pcy1'] * c['lcy']
    Dy = (c['pdy1'] + c['pdy2'] * dfz) * (1 - c['pdy3'] * gs * gs) * c['lmuy'] * Fz
    Ky = c['pky1'] * Fz0 * math.sin(2 * math.atan(Fz / (c['pky2'] * Fz0))) * (1 - c['pky3'] * gs * gs) * c['lyka']
    By = Ky / (Cy * Dy + (f32(0.001) if abs(Cy * Dy) < f32(0.001) else 0.0))
    SHy = (c['phy1'] + c['phy2'] * dfz) * c['lhy'] + c['phy3'] * gs * c['lky']
    SVy = (Fz * (c['pvy1'] + c['pvy2'] * dfz) * c['lvy'] * c['lmuy']
           + Fz * (c['pvy3'] + c['pvy4'] * dfz) * gs * c['lky'] * c['lmuy'])
    ay = al + SHy
    Ey = min(1.0, (c['pey1'] + c['pey2'] * dfz) * (1 - (c['pey3'] + c['pey4'] * gs) * sgn(ay)) * c['ley'])
    Fy0 = mf(By, Cy, Dy, Ey, ay) + SVy
    at = al + c['qhz1'] + c['qhz2'] * dfz + (c['qhz3'] + c['qhz4'] * dfz) * gs
    Kyg = Ky if abs(Ky) >= f32(0.01) else (f32(0.01) if Ky >= 0 else -f32(0.01))
    ar = al + SHy + SVy / Kyg
    Bt = ((c['qbz1'] + c['qbz2'] * dfz + c['qbz3'] * dfz ** 2) * (1 + c['qbz5'] * abs(gs) + c['qbz6'] * gs * gs)
          * c['lyka'] / c['lmuy'])
    Ct = c['qcz1']
    Dt = Fz * (c['r0'] / Fz0) * (c['qdz1'] + c['qdz2'] * dfz) * c['lt'] * (1 + c['qdz3'] * abs(gs) + c['qdz4'] * gs * gs)
    Et = min(1.0, (c['qez1'] + c['qez2'] * dfz + c['qez3'] * dfz ** 2)
             * (1 + (c['qez4'] + c['qez5'] * gs) * TWO_OVER_PI * math.atan(Bt * Ct * at)))
    Br = c['qbz9'] * c['lky'] / c['lmuy'] + c['qbz10'] * By * Cy
    Dr = (Fz * c['r0'] * ((c['qdz6'] + c['qdz7'] * dfz) * c['lmr'] + (c['qdz8'] + c['qdz9'] * dfz) * gs * c['lky'])
          * math.cos(at))
    Bxa = (c['rbx1'] + c['rbx3'] * gs * gs) * math.cos(math.atan(c['rbx2'] * k)) * c['lxal']
    Cxa = c['rcx1']; Exa = c['rex1'] + c['rex2'] * dfz; SHxa = c['rhx1']
    G0 = g(Bxa, Cxa, Exa, SHxa)
    Gxa = 0.0 if abs(G0) <= f32(0.00001) else g(Bxa, Cxa, Exa, al + SHxa) / G0
    Fx = Gxa * Fx0
    DVyk = load * (c['rvy1'] + c['rvy2'] * dfz + c['rvy3'] * gs) * math.cos(math.atan(c['rvy4'] * al))
    SVyk = DVyk * math.sin(c['rvy5'] * math.atan(c['rvy6'] * k)) * c['lvyka']
    SHyk = c['rhy1'] + c['rhy2'] * dfz
    Eyk = c['rey1'] + c['rey2'] * dfz
    Byk = (c['rby1'] + c['rby4'] * gs * gs) * math.cos(math.atan(c['rby2'] * (al - c['rby3']))) * c['lyka']
    Gyk = g(Byk, c['rcy1'], Eyk, k + SHyk) / g(Byk, c['rcy1'], Eyk, SHyk)
    Fy = Gyk * Fy0 + SVyk
    R = (Kx / Kyg) ** 2 * k * k
    ateq = math.sqrt(at * at + R) * sgn(at)
    areq = math.sqrt(ar * ar + R) * sgn(ar)
    Mzr = Dr * math.cos(math.atan(Br * areq))
    t = Dt * g(Bt, Ct, Et, ateq) * math.cos(al)
    s = (c['ssz1'] + c['ssz2'] * Fy / Fz0 + (c['ssz3'] + c['ssz4'] * dfz) * gs) * c['r0'] * c['ls']
    Mz = Mzr - t * (Fy - SVyk) + s * Fx
    return dict(fx=Fx, fy=-Fy, mz=-Mz, latStiffness=-By * Cy * Dy, longStiffness=Bx * Cx * Dx)


# Magic Formula 6.1 is evaluated by the 5.2 formulas.
EVAL = {0: p89, 1: mf52, 2: p2006, 3: mf52}
OUTS = ['fx', 'fy', 'mz', 'longStiffness', 'latStiffness', 'peakFx', 'peakFy']


TIR_SECTIONS = [('LONGITUDINAL_COEFFICIENTS', 'x'), ('LATERAL_COEFFICIENTS', 'y'),
                ('ALIGNING_COEFFICIENTS', 'z')]


def write_tir(path):
    model, base, scales = SETS['mf61']
    base = dict(MF)  # with its qbz4, which the import must not take
    with open(path, 'w') as f:
        f.write('[MDI_HEADER]\nFILE_TYPE                = \'tir\'\n')
        f.write('$ Magic Formula 6.1 set of the golden-value tests; written by tyre_golden.py --ini\n')
        f.write('[MODEL]\nFITTYP                   = 61                 $Magic Formula 6.1\n')
        f.write('[DIMENSION]\nUNLOADED_RADIUS          = %r $Free tyre radius\n' % base['r0'])
        f.write('[VERTICAL]\nFNOMIN                   = %r\n' % base['fz0'])
        f.write('[SCALING_COEFFICIENTS]\n')
        for k, v in list(scales.items()) + list(MF61_FILE_ONLY.items()):
            key = 'LFZO' if k == 'lfz0' else k.upper()
            f.write('%-24s = %r\n' % (key, v))
        for section, axis in TIR_SECTIONS:
            f.write('[%s]\n' % section)
            for k, v in base.items():
                if len(k) >= 4 and k[2] == axis:
                    f.write('%-24s = %r\n' % (k.upper(), v))


def write_ini(path):
    with open(path, 'w') as f:
        f.write('; Tyre coefficient sets of the golden-value tests; written by tyre_golden.py --ini\n')
        for name, (model, base, scales) in SETS.items():
            if name in IMPORTED:
                f.write('%s\n{\n  import_file=%s\n}\n' % (name, IMPORTED[name]))
                continue
            f.write('%s\n{\n  model=%d\n' % (name, model))
            for k, v in base.items():
                f.write('  %s=%r\n' % (k, v))
            for s in SCALES:
                if s in scales:
                    f.write('  %s=%r\n' % (s, scales[s]))
            f.write('}\n')


def main():
    if '--ini' in sys.argv:
        write_ini('golden_tyres.ini')
        write_tir(IMPORTED['mf61'])
        return
    print('// Generated by tests/data/tyre_golden.py (plain double precision).')
    print('// set, load kN, slip ratio %, slip angle deg, camber deg, then')
    print('// fx, fy, mz, longStiffness, latStiffness, peakFx, peakFy (NAN: not written)')
    for name in SETS:
        model, c = coeffs(name)
        for (load, sr, sa, cam) in POINTS:
            o = EVAL[model](c, load, sr, sa, cam)
            vals = ', '.join(('%.9g' % o[k]) if k in o else 'NAN' for k in OUTS)
            print('    {"%s", %r, %r, %r, %r, {%s}},' % (name, load, sr, sa, cam, vals))


if __name__ == '__main__':
    main()
