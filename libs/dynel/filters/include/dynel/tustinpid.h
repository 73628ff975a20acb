// PID controller c 2T (Kp + Ki / s + Kd s) on the control error. The scale c
// starts at 1 / (2T) for the construction T = 1, which makes the filter the
// plain PID Kp + Ki / s + Kd s; an owner that changes T sets c again (SetScale)
// if it wants to keep that. Coefficients are computed at construction (all
// gains 0: output 0) and by CalcCoefficients.
//
// The denominator z^2 - 1 has poles at z = 1 (the integral) and z = -1 (the
// Tustin derivative), so with Kd > 0 a jump of the input leaves an
// alternation at half the sample rate in the output.
#pragma once

#include <dynel/tustinchannel.h>

class TustinPID : public TustinChannel<2> {
 public:
  TustinPID() { CalcCoefficients(); }

  void SetSampleTime(double t) { sampleTime = t; }
  void SetScale(double c) { scale = c; }
  void SetGains(double kp_, double ki_, double kd_) {
    kp = kp_;
    ki = ki_;
    kd = kd_;
  }
  double GetSampleTime() const { return sampleTime; }
  double GetScale() const { return scale; }
  double GetKp() const { return kp; }
  double GetKi() const { return ki; }
  double GetKd() const { return kd; }
  void CalcCoefficients();

 private:
  double sampleTime = 1.0;
  double scale = 0.5;  // 1 / (2T)
  double kp = 0.0;
  double ki = 0.0;
  double kd = 0.0;
};
