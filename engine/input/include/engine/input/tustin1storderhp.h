// First-order high-pass s / (s + omega): zero gain at DC, unit gain far above
// omega (rad/s). Coefficients are computed by CalcCoefficients, not by the
// setters; until then the filter outputs 0.
#pragma once

#include <engine/input/tustinchannel.h>

class Tustin1stOrderHp : public TustinChannel<1> {
 public:
  Tustin1stOrderHp() = default;

  // Sample time T (s) and corner omega (rad/s); both 1 at construction.
  void SetSampleTime(double t) { sampleTime = t; }
  void SetOmega(double w) { omega = w; }
  double GetSampleTime() const { return sampleTime; }
  double GetOmega() const { return omega; }
  void CalcCoefficients();

 private:
  double sampleTime = 1.0;
  double omega = 1.0;
};
