// Second-order low-pass omega^2 / (s^2 + 2 zeta omega s + omega^2): unit gain
// at DC, natural frequency omega (rad/s), damping ratio zeta. Filters only
// while running (TustinRunningFilter).
#pragma once

#include <dynel/tustinrunningfilter.h>

class Tustin2ndOrderLp : public TustinRunningFilter<2> {
 public:
  Tustin2ndOrderLp() = default;

  virtual void CalcCoefficients();
  // Every input and output = v: at rest on v.
  virtual void Reset(double v);

 protected:
  // Of the last CalcCoefficients: omega^2, omega^2 T^2 and the common
  // denominator D = omega^2 T^2 + 4 zeta omega T + 4.
  double omega2 = 0.0;
  double omega2T2 = 0.0;
  double denominator = 0.0;
};
