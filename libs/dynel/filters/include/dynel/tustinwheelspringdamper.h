// A wheel's vertical tyre motion as a spring-damper filter: the wheel mass m
// (kg) hangs between the body side (spring ka, damper ca: the suspension) and
// the road input (spring kb, damper cb: the tyre); rates in N/m and N*s/m.
// The output is the wheel's displacement for a road displacement input (m),
//
//   H(s) = (cb s + kb) / (m s^2 + (ca + cb) s + (ka + kb)),
//
// so its static gain is kb / (ka + kb).
//
// State, as the table of Update and Reset:
//   STATE_IDLE     (construction; Update while disabled) output = input
//   STATE_RESET    (Reset)                                at rest; coefficient
//                                                         changes keep the output
//   STATE_RUNNING  (Update while enabled)                 filtering
// While not running, CalcCoefficients adjusts the older output so that the
// new coefficients continue from the present output instead of jumping.
#pragma once

#include <dynel/tustinchannel.h>

class TustinWheelSpringDamper : public TustinChannel<2> {
 public:
  enum { STATE_IDLE = 0, STATE_RESET = 1, STATE_RUNNING = 2 };

  // T 1, m 10, ka 10000, ca 5000, kb 250000, cb 3000, idle and disabled (so
  // Update passes its input through until the owner enables it); no
  // coefficients until CalcCoefficients.
  TustinWheelSpringDamper() = default;

  // Enabled: filters (state running). Disabled: output = input (state idle).
  void Update(double xv) override {
    if (enabled) {
      state = STATE_RUNNING;
      ShiftIn(xv);
      Filter();
    } else {
      state = STATE_IDLE;
      Fill(xv);
    }
  }
  // At rest on v (every input and output v), state reset.
  void Reset(double v);
  void CalcCoefficients();

  void SetSampleTime(double t) { sampleTime = t; }
  void SetMass(double m_) { m = m_; }
  void SetKa(double v) { ka = v; }
  void SetCa(double v) { ca = v; }
  void SetKb(double v) { kb = v; }
  void SetCb(double v) { cb = v; }
  void SetEnabled(bool on) { enabled = on ? 1 : 0; }
  double GetSampleTime() const { return sampleTime; }
  double GetMass() const { return m; }
  double GetKa() const { return ka; }
  double GetCa() const { return ca; }
  double GetKb() const { return kb; }
  double GetCb() const { return cb; }
  bool IsEnabled() const { return enabled != 0; }
  int GetState() const { return state; }

 private:
  int state = STATE_IDLE;
  double sampleTime = 1.0;
  double m = 10.0;
  double ka = 10000.0;
  double ca = 5000.0;
  double kb = 250000.0;
  double cb = 3000.0;
  int enabled = 0;
};
