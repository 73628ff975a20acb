// Self-test of a motion-cue chain at 1 ms: a test signal through a
// first-order low-pass (omega 10 rad/s), the enhanced second-order low-pass
// (omega 20 rad/s, zeta 0.65; position, velocity, acceleration) and the
// limit integrator, recorded every 25 ms into 2000 rows (50 s). Construct,
// Run, then read the table.
//
// The test signal of time t (ms): the offset up to 1000 ms; the offset +-
// amplitude/2 after the sign of sin(step (t - 1000) f1) up to 11000 ms; the
// offset up to 12000 ms; then up to 42000 ms, with u = (t - 12000) step,
// offset + sin(f3 u) (A1 sin(f2 u) + A0); the offset after.
#pragma once

#include <numbers>
#include <vector>

#include <dynel/tustin1storderlp.h>
#include <dynel/tustin2ndorderlpenhanced.h>
#include <dynel/tustinlimitintegrator.h>

class TustinMotionBench {
 public:
  static constexpr int ROWS = 2000;
  static constexpr int ROW_STEPS = 25;  // 1 ms steps per row
  enum {
    COL_TIME,  // ms
    COL_SIGNAL,
    COL_LOWPASS,   // first-order low-pass output
    COL_POSITION,  // enhanced low-pass
    COL_VELOCITY,
    COL_ACCELERATION,
    COL_LIMITED_POSITION,  // limit integrator
    COL_LIMITED_VELOCITY,
    COL_LIMITED_ACCELERATION,
    COLUMNS
  };
  struct Signal {
    double step = 0.001;                      // s per ms
    double f1 = std::numbers::pi;             // rad/s: square wave, 1 s halves
    double f2 = 2 * std::numbers::pi * 0.05;  // rad/s: the envelope
    double f3 = 2 * std::numbers::pi * 0.5;   // rad/s: the carrier
    double a0 = 0.2;
    double a1 = 0.1;
    double amplitude = 0.4;
    double offset = 0.1;
  };
  static constexpr double SAMPLE_TIME = 0.001;
  static constexpr double LOWPASS_OMEGA = 10.0;
  static constexpr double OMEGA = 20.0;
  static constexpr double ZETA = 0.65;

  TustinMotionBench();
  // Every filter at rest on the signal's offset.
  void Reset();
  void Run();
  double Get(int row, int column) const;
  // The test signal at t ms.
  double Value(double tMs) const;
  const Signal& GetSignal() const { return signal; }
  const TustinLimitIntegrator& GetLimiter() const { return limiter; }

 private:
  Signal signal;
  Tustin1stOrderLp lowPass1;
  Tustin2ndOrderLpEnhanced lowPass2;
  TustinLimitIntegrator limiter;
  VectorTemplate3<double> cue;
  VectorTemplate3<double> limited;
  std::vector<double> table;
};
