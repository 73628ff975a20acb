// Third-order high-pass omega^2 s^3 / (s^3 + 2 zeta omega s^2 + omega^2 s +
// lambda omega^2), the washout of motion cues: zero gain at DC and gain
// omega^2 far above omega (rad/s); lambda (1/s) places the third pole (with
// lambda 0 the filter is omega^2 times the second-order high-pass). Filters
// only while running (TustinRunningFilter).
#pragma once

#include <dynel/tustinrunningfilter.h>

class Tustin3rdOrderHp : public TustinRunningFilter<3> {
 public:
  Tustin3rdOrderHp() = default;

  // Lambda: 0 at construction.
  void SetLambda(double l) { lambda = l; }
  double GetLambda() const { return lambda; }

  void CalcCoefficients();
  // Every input and output = v.
  void Reset(double v) { Init(v, v); }

 private:
  double lambda = 0.0;
};
