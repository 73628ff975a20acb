// First-order low-pass omega / (s + omega): unit gain at DC, -3 dB at omega
// (rad/s). Coefficients come from CalcCoefficients (TustinFirstOrder).
#pragma once

#include <dynel/tustinfirstorder.h>

class Tustin1stOrderLp : public TustinFirstOrder {
 public:
  Tustin1stOrderLp() = default;
  void CalcCoefficients();
};
