// Tustin differentiators: TustinDifferentiator<1> is s, TustinDifferentiator<2>
// is s^2, both for sample time T (s), constructed with T = 1 and its
// coefficients (output in units per step, per step squared).
//
// The bilinear transform puts the differentiator's pole at z = -1: a jump of
// the input (or an Init that does not match the signal's slope) leaves an
// undamped alternation at half the sample rate in the output. The mean of two
// consecutive outputs of TustinDifferentiator<1> is the plain difference
// (x[0] - x[1]) / T and carries no such alternation.
#pragma once

#include <dynel/tustinchannel.h>

template <int N>
class TustinDifferentiator : public TustinChannel<N> {
  static_assert(N == 1 || N == 2, "differentiators of order 1 and 2");

 public:
  TustinDifferentiator() { CalcCoefficients(); }

  void SetSampleTime(double t) { sampleTime = t; }
  double GetSampleTime() const { return sampleTime; }
  void CalcCoefficients();

 private:
  double sampleTime = 1.0;
};

template <>
void TustinDifferentiator<1>::CalcCoefficients();
template <>
void TustinDifferentiator<2>::CalcCoefficients();
