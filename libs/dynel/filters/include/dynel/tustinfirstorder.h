// The common part of the first-order filters: a Tustin channel of order 1
// with its sample time T (s) and corner omega (rad/s), both 1 at
// construction. Coefficients are computed by the filter's CalcCoefficients,
// not by the setters; until then the filter outputs 0.
#pragma once

#include <dynel/tustinchannel.h>

class TustinFirstOrder : public TustinChannel<1> {
 public:
  void SetSampleTime(double t) { sampleTime = t; }
  void SetOmega(double w) { omega = w; }
  double GetSampleTime() const { return sampleTime; }
  double GetOmega() const { return omega; }

 protected:
  TustinFirstOrder() = default;

  double sampleTime = 1.0;
  double omega = 1.0;
};
