// The common part of the motion-cue filters (second-order low- and high-pass,
// third-order high-pass): a Tustin channel of order N with its sample time T
// (s), natural frequency omega (rad/s) and damping ratio zeta (all 1 at
// construction; used by the filter's next CalcCoefficients), and its running
// flag.
//
// The filter filters only while running. It starts not running, and then
// every Update passes its input straight through (all inputs and outputs take
// the input), so that an owner can hold it on the signal until it is set up;
// SetRunning(true) starts filtering from that state.
#pragma once

#include <dynel/tustinchannel.h>

template <int N>
class TustinRunningFilter : public TustinChannel<N> {
 public:
  void Update(double xv) override {
    if (!running) {
      this->Fill(xv);
      return;
    }
    this->ShiftIn(xv);
    this->Filter();
  }

  void SetSampleTime(double t) { sampleTime = t; }
  void SetOmega(double w) { omega = w; }
  void SetZeta(double z) { zeta = z; }
  double GetSampleTime() const { return sampleTime; }
  double GetOmega() const { return omega; }
  double GetZeta() const { return zeta; }
  void SetRunning(bool on) { running = on; }
  bool IsRunning() const { return running; }

 protected:
  TustinRunningFilter() = default;

  double sampleTime = 1.0;
  double omega = 1.0;
  double zeta = 1.0;
  bool running = false;
};
