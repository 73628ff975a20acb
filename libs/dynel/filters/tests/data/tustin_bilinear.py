#!/usr/bin/python3
# Writes tustin_bilinear.txt: the discrete coefficients of each Tustin filter
# for a set of sample times and parameters, computed independently of the
# filters' own formulas by SciPy's bilinear transform of the continuous
# transfer function. Run once by hand (Debian: apt-get install python3-scipy;
# /usr/bin/python3 tustin_bilinear.py > tustin_bilinear.txt); the tests only
# read the committed output.
import scipy
from scipy import signal

SAMPLE_TIMES = (0.001, 0.005)


def cases():
    # (name, T, parameters, numerator, denominator), polynomials in s with the
    # highest power first.
    for t in SAMPLE_TIMES + (1.0,):
        yield "diff1", t, (), [1, 0], [1]
        yield "diff2", t, (), [1, 0, 0], [1]
        for k in (1.0, 2.5):
            yield "int1", t, (k,), [k], [1, 0]
    for t in SAMPLE_TIMES:
        for w in (1.0, 20.0, 150.0):
            yield "lp1", t, (w,), [w], [1, w]
            yield "hp1", t, (w,), [1, 0], [1, w]
        for w, z in ((20.0, 0.65), (5.0, 1.0), (150.0, 0.2), (30.0, 1.5)):
            den = [1, 2 * z * w, w * w]
            yield "lp2", t, (w, z), [w * w], den
            yield "lp2vel", t, (w, z), [w * w, 0], den
            yield "lp2acc", t, (w, z), [w * w, 0, 0], den
            yield "hp2", t, (w, z), [1, 0, 0], den
        for w, z, l in ((20.0, 0.65, 1.0), (5.0, 1.0, 0.0), (50.0, 0.3, 4.0)):
            yield "hp3", t, (w, z, l), [w * w, 0, 0, 0], [1, 2 * z * w, w * w, l * w * w]
        for kp, ki, kd in ((2.0, 3.0, 0.01), (1.0, 0.0, 0.0), (0.5, 10.0, 0.002)):
            c = 1 / (2 * t)  # the scale that makes the filter Kp + Ki/s + Kd s
            g = c * 2 * t
            yield "pid", t, (kp, ki, kd), [g * kd, g * kp, g * ki], [1, 0]
        for m, ka, ca, kb, cb in ((20.0, 20000.0, 4000.0, 240000.0, 0.0),
                                  (10.0, 120000.0, 2000.0, 120000.0, 10.0),
                                  (10.0, 10000.0, 5000.0, 250000.0, 3000.0),
                                  (350.0, 30000.0, 3000.0, 200000.0, 150.0)):
            yield "wsd", t, (m, ka, ca, kb, cb), [cb, kb], [m, ca + cb, ka + kb]


def g(v):
    return "%.17g" % v


print("# Tustin filter coefficients from scipy.signal.bilinear (SciPy %s)," % scipy.__version__)
print("# written by tustin_bilinear.py. One filter a line:")
print("#   name T parameters... | b0 .. bN | a1 .. aN")
print("# with a as the filters store it (y[0] = sum b[i] x[i] + sum a[i] y[i]),")
print("# the negated denominator of the discrete transfer function.")
for name, t, params, num, den in cases():
    b, a = signal.bilinear(num, den, fs=1.0 / t)
    a0 = a[0]
    b = [v / a0 for v in b]
    a = [-v / a0 for v in a[1:]]
    print(" ".join([name, g(t)] + [g(p) for p in params] + ["|"] + [g(v) for v in b] + ["|"] + [g(v) for v in a]))
