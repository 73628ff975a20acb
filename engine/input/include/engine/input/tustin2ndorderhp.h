// Second-order high-pass s^2 / (s^2 + 2 zeta omega s + omega^2): zero gain at
// DC, unit gain far above omega (rad/s).
//
// Filters only while running: it starts not running, and then every Update
// passes its input straight through (see Tustin2ndOrderLp).
#pragma once

#include <engine/input/tustinchannel.h>

class Tustin2ndOrderHp : public TustinChannel<2> {
 public:
  Tustin2ndOrderHp() = default;

  void Update(double xv) override {
    if (!running) {
      Fill(xv);
      return;
    }
    ShiftIn(xv);
    Filter();
  }
  // Sample time T (s), omega (rad/s), zeta; all 1 at construction.
  void SetSampleTime(double t) { sampleTime = t; }
  void SetOmega(double w) { omega = w; }
  void SetZeta(double z) { zeta = z; }
  double GetSampleTime() const { return sampleTime; }
  double GetOmega() const { return omega; }
  double GetZeta() const { return zeta; }
  void SetRunning(bool on) { running = on; }
  bool IsRunning() const { return running; }

  void CalcCoefficients();
  // Every input and output = v.
  void Reset(double v) { Init(v, v); }

 private:
  double sampleTime = 1.0;
  double omega = 1.0;
  double zeta = 1.0;
  bool running = false;
};
