// Second-order high-pass s^2 / (s^2 + 2 zeta omega s + omega^2): zero gain at
// DC, unit gain far above omega (rad/s). Filters only while running
// (TustinRunningFilter).
#pragma once

#include <dynel/tustinrunningfilter.h>

class Tustin2ndOrderHp : public TustinRunningFilter<2> {
 public:
  Tustin2ndOrderHp() = default;

  void CalcCoefficients();
  // Every input and output = v.
  void Reset(double v) { Init(v, v); }
};
