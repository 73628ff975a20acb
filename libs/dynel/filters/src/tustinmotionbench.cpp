/*
 * Drives a test signal through two low-passes in series and then the motion limiter, and tabulates
 * each stage. Value makes the signal from the time in ms, one loop pass of Run standing for 1 ms.
 * Run starts from the present filter state, so Reset has to come first for a repeat from the
 * signal's offset.
 */
#include <dynel/tustinmotionbench.h>

#include <cmath>
#include <cstddef>

TustinMotionBench::TustinMotionBench() : limiter(SAMPLE_TIME), table(size_t(ROWS) * COLUMNS, 0.0) {
  lowPass1.SetSampleTime(SAMPLE_TIME);
  lowPass1.SetOmega(LOWPASS_OMEGA);
  lowPass1.CalcCoefficients();
  lowPass2.SetSampleTime(SAMPLE_TIME);
  lowPass2.SetOmega(OMEGA);
  lowPass2.SetZeta(ZETA);
  lowPass2.CalcCoefficients();
  lowPass2.SetRunning(true);
  Reset();
}

double TustinMotionBench::Value(double tMs) const {
  const Signal& s = signal;
  if (tMs < 1000.0) return s.offset;
  if (tMs < 11000.0) {
    // A square wave whose amplitude is peak to peak: offset 0 and amplitude 2 give +1 and -1. It
    // starts on the high side, as sin(0) passes the >= test.
    const double side = std::sin(s.step * (tMs - 1000.0) * s.f1) >= 0 ? 1.0 : -1.0;
    return s.offset + side * s.amplitude / 2;
  }
  // Times below 11000 have already returned, so the first test holds the offset for the one second
  // between the two patterns.
  if (tMs < 12000.0 || tMs >= 42000.0) return s.offset;
  // Time counts from the start of this section, so both sines begin at 0 and the signal leaves the
  // offset without a jump.
  const double u = (tMs - 12000.0) * s.step;
  return s.offset + std::sin(s.f3 * u) * (s.a1 * std::sin(s.f2 * u) + s.a0);
}

void TustinMotionBench::Reset() {
  const double o = signal.offset;
  // Every stage starts at rest on the offset, each fed from the one before, so no start-up
  // transient enters the table.
  lowPass1.Init(o, o);
  lowPass2.Reset(o);
  cue = lowPass2.GetResult();
  // The limiter clamps the cue into its limits.
  limiter.Reset(cue.Element(0), cue.Element(1), cue.Element(2));
  limited = limiter.GetOutput();
}

void TustinMotionBench::Run() {
  for (int i = 0; i < ROWS * ROW_STEPS; i++) {
    const double t = i;
    const double in = Value(t);
    lowPass1.Update(in);
    // Each stage takes the output its predecessor produced in this same step.
    lowPass2.Update(lowPass1.GetOutput());
    cue = lowPass2.GetResult();
    limiter.Update(cue.Element(0), cue.Element(1), cue.Element(2));
    limited = limiter.GetOutput();
    // The filters advance on every step, but only the first of each ROW_STEPS steps is stored.
    if (i % ROW_STEPS) continue;
    double* row = &table[size_t(i / ROW_STEPS) * COLUMNS];
    row[COL_TIME] = t;
    row[COL_SIGNAL] = in;
    row[COL_LOWPASS] = lowPass1.GetOutput();
    row[COL_POSITION] = cue.Element(0);
    row[COL_VELOCITY] = cue.Element(1);
    row[COL_ACCELERATION] = cue.Element(2);
    row[COL_LIMITED_POSITION] = limited.Element(0);
    row[COL_LIMITED_VELOCITY] = limited.Element(1);
    row[COL_LIMITED_ACCELERATION] = limited.Element(2);
  }
}

double TustinMotionBench::Get(int row, int column) const {
  if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return 0.0;
  return table[size_t(row) * COLUMNS + size_t(column)];
}
