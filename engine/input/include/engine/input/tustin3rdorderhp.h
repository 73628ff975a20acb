// Third-order high-pass omega^2 s^3 / (s^3 + 2 zeta omega s^2 + omega^2 s +
// lambda omega^2), the washout of motion cues: zero gain at DC and gain
// omega^2 far above omega (rad/s); lambda (1/s) places the third pole (with
// lambda 0 the filter is omega^2 times the second-order high-pass).
//
// Filters only while running: it starts not running, and then every Update
// passes its input straight through (see Tustin2ndOrderLp).
#pragma once

#include <engine/input/tustinchannel.h>

class Tustin3rdOrderHp : public TustinChannel<3> {
 public:
  Tustin3rdOrderHp() = default;

  void Update(double xv) override {
    if (!running) {
      Fill(xv);
      return;
    }
    ShiftIn(xv);
    Filter();
  }
  // Sample time T (s), omega (rad/s), zeta, lambda; 1, 1, 1, 0 at
  // construction.
  void SetSampleTime(double t) { sampleTime = t; }
  void SetOmega(double w) { omega = w; }
  void SetZeta(double z) { zeta = z; }
  void SetLambda(double l) { lambda = l; }
  double GetSampleTime() const { return sampleTime; }
  double GetOmega() const { return omega; }
  double GetZeta() const { return zeta; }
  double GetLambda() const { return lambda; }
  void SetRunning(bool on) { running = on; }
  bool IsRunning() const { return running; }

  void CalcCoefficients();
  // Every input and output = v.
  void Reset(double v) { Init(v, v); }

 private:
  double sampleTime = 1.0;
  double omega = 1.0;
  double zeta = 1.0;
  double lambda = 0.0;
  bool running = false;
};
