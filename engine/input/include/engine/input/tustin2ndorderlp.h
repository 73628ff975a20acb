// Second-order low-pass omega^2 / (s^2 + 2 zeta omega s + omega^2): unit gain
// at DC, natural frequency omega (rad/s), damping ratio zeta.
//
// The filter filters only while running. It starts not running, and then
// every Update passes its input straight through (all inputs and outputs take
// the input), so that an owner can hold it on the signal until it is set up;
// SetRunning(true) starts filtering from that state.
#pragma once

#include <engine/input/tustinchannel.h>

class Tustin2ndOrderLp : public TustinChannel<2> {
 public:
  Tustin2ndOrderLp() = default;

  void Update(double xv) override {
    if (!running) {
      Fill(xv);
      return;
    }
    ShiftIn(xv);
    Filter();
  }
  // Sample time T (s), omega (rad/s), zeta; all 1 at construction. Used by
  // the next CalcCoefficients.
  void SetSampleTime(double t) { sampleTime = t; }
  void SetOmega(double w) { omega = w; }
  void SetZeta(double z) { zeta = z; }
  double GetSampleTime() const { return sampleTime; }
  double GetOmega() const { return omega; }
  double GetZeta() const { return zeta; }
  void SetRunning(bool on) { running = on; }
  bool IsRunning() const { return running; }

  virtual void CalcCoefficients();
  // Every input and output = v: at rest on v.
  virtual void Reset(double v);

 protected:
  double sampleTime = 1.0;
  double omega = 1.0;
  double zeta = 1.0;
  bool running = false;
  // Of the last CalcCoefficients: omega^2, omega^2 T^2 and the common
  // denominator D = omega^2 T^2 + 4 zeta omega T + 4.
  double omega2 = 0.0;
  double omega2T2 = 0.0;
  double denominator = 0.0;
};
