// First-order high-pass s / (s + omega): zero gain at DC, unit gain far above
// omega (rad/s). Coefficients come from CalcCoefficients (TustinFirstOrder).
#pragma once

#include <dynel/tustinfirstorder.h>

class Tustin1stOrderHp : public TustinFirstOrder {
 public:
  Tustin1stOrderHp() = default;
  void CalcCoefficients();
};
