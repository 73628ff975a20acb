// The exact time responses of a continuous transfer function N(s) / D(s),
// from its partial fractions, for checking the discrete filters against the
// systems they stand for. D must have distinct poles, none at s = 0, and N a
// degree not above D's.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

class ContinuousSystem {
 public:
  using Complex = std::complex<double>;

  // Coefficients with the highest power of s first.
  ContinuousSystem(std::vector<double> num_, std::vector<double> den_) : num(num_), den(den_) {
    const size_t n = den.size() - 1;
    // Durand-Kerner on the monic denominator.
    std::vector<Complex> p(n);
    for (size_t i = 0; i < n; i++) p[i] = std::pow(Complex(0.4, 0.9), double(i)) * Scale();
    for (int iter = 0; iter < 2000; iter++) {
      for (size_t i = 0; i < n; i++) {
        Complex q = Eval(den, p[i]) / den[0];
        for (size_t j = 0; j < n; j++)
          if (j != i) q /= p[i] - p[j];
        p[i] -= q;
      }
    }
    poles = p;
  }

  const std::vector<Complex>& Poles() const { return poles; }
  // The largest pole magnitude (rad/s): the fastest motion of the system.
  double FastestPole() const {
    double m = 0;
    for (const Complex& p : poles) m = std::fmax(m, std::abs(p));
    return m;
  }
  Complex H(Complex s) const { return Eval(num, s) / Eval(den, s); }

  // Response at t >= 0 to a unit step at t = 0, from rest.
  double Step(double t) const {
    double y = num.back() / den.back();
    for (const Complex& p : poles) y += (Eval(num, p) * std::exp(p * t) / (p * Derivative(p))).real();
    return y;
  }
  // Response at t >= 0 to sin(w t) from t = 0 on, from rest.
  double Sine(double w, double t) const {
    double y = (H(Complex(0, w)) * std::exp(Complex(0, w * t))).imag();
    for (const Complex& p : poles)
      y += (Eval(num, p) * w * std::exp(p * t) / (Derivative(p) * (p * p + w * w))).real();
    return y;
  }
  // The steady state of the response to sin(w t): |H(jw)| sin(w t + arg H(jw)).
  double SineSteady(double w, double t) const {
    return (H(Complex(0, w)) * std::exp(Complex(0, w * t))).imag();
  }

 private:
  static Complex Eval(const std::vector<double>& c, Complex s) {
    Complex v = 0;
    for (double k : c) v = v * s + k;
    return v;
  }
  Complex Derivative(Complex s) const {
    Complex v = 0;
    const size_t n = den.size() - 1;
    for (size_t i = 0; i < n; i++) v = v * s + den[i] * double(n - i);
    return v;
  }
  // A radius of the order of the roots, for the starting points.
  double Scale() const {
    return std::pow(std::fabs(den.back() / den[0]), 1.0 / double(den.size() - 1)) + 1.0;
  }

  std::vector<double> num, den;
  std::vector<Complex> poles;
};
