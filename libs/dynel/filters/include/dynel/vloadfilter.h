// The wheel's load filter: a critically damped second-order low-pass on the
// wheel's surface distance (or load), natural frequency omega = 3 pi f for
// the wheel's `load_filter_frequency` f (Hz), stepped explicitly with the
// step dt (s):
//
//   acceleration = (x - position) omega^2 - 2 omega velocity
//   velocity    += acceleration dt
//   position    += old velocity dt
//
// The output is the position from before the step, so a change of the input
// shows one step later and then rises without overshoot. f = 0 (or below, or
// not a number) switches the filter off: the output is the input.
//
// The explicit step is only stable while omega dt < 2 and free of overshoot
// while omega dt <= 1 (its two poles sit at 1 - omega dt). A frequency too high
// for the step is therefore filtered at omega = 1/dt (the fastest response
// without overshoot, about 106 Hz at 1 ms) instead of letting the load ring
// or grow without bound.
//
// Allocates nothing. Not thread safe: the simulation thread steps it.
#pragma once

class VLoadFilter {
 public:
  explicit VLoadFilter(float f = 0.0f);

  // Takes frequency f (Hz) and, for f > 0, omega and omega^2; the state
  // stays.
  void Init(float f);
  // One step of dt seconds with input x; returns the output (also GetOutput).
  double Step(double x, double dt);

  double GetOutput() const { return output; }
  double GetFrequency() const { return frequency; }
  double GetOmega() const { return omega; }
  double GetPosition() const { return position; }
  double GetVelocity() const { return velocity; }
  double GetAcceleration() const { return acceleration; }

 private:
  double omega2 = 0.0;
  double omega = 0.0;
  double frequency = 0.0;
  double acceleration = 0.0;
  double previousVelocity = 0.0;
  double output = 0.0;
  double position = 0.0;
  double velocity = 0.0;
};
