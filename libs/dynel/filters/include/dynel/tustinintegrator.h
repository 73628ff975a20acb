// Tustin integrator K / s for sample time T (s): the trapezoid rule,
// y[0] = y[1] + K T (x[0] + x[1]) / 2. Constructed with K = 1, T = 1 and its
// coefficients (b0 0.5, b1 0.5, a1 1).
#pragma once

#include <dynel/tustinchannel.h>

template <int N>
class TustinIntegrator : public TustinChannel<N> {
  static_assert(N == 1, "integrators of order 1");

 public:
  TustinIntegrator() { CalcCoefficients(); }

  void SetGain(double k) { gain = k; }
  void SetSampleTime(double t) { sampleTime = t; }
  double GetGain() const { return gain; }
  double GetSampleTime() const { return sampleTime; }
  void CalcCoefficients();

 private:
  double gain = 1.0;
  double sampleTime = 1.0;
};

template <>
void TustinIntegrator<1>::CalcCoefficients();
