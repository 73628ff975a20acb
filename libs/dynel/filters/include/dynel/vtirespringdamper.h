// A wheel's tyre spring-damper with its velocity: the vertical tyre filter
// that the wheel owns and steps every 1 ms physics step
// (TustinWheelSpringDamper) and the output's rate of change.
//
// The wheel feeds Step with its tyre input (m, the road's displacement under
// the tyre) and reads GetOutput (the wheel's displacement, m) and GetVelocity
// (the output's change over the last step, m per step; the wheel divides by
// its 0.001 s step for m/s). SetParams hands in the wheel's mass and rates;
// it may be called every step, and recomputes only when a value changed.
//
// The velocity is the plain difference per step of the output, taken from the
// Tustin differentiator (T = 1) as the mean of its last two outputs. The
// differentiator's bare output would ring for ever at half the step rate
// (its pole at z = -1) once new coefficients arrive while the filter runs
// (SetParams with new values, the self-test's damping switch).
//
// Allocates nothing. Not thread safe: the simulation thread steps it.
#pragma once

#include <dynel/tustindifferentiator.h>
#include <dynel/tustinwheelspringdamper.h>

class VTireSpringDamper {
 public:
  // Mass (kg), spring rates (N/m) and damping rates (N*s/m): a (suspension,
  // body side) and b (tyre, road side).
  struct Params {
    double m, ka, kb, ca, cb;
  };

  // The wheel's set-up: SetUp(0.001, {m 20, ka 20000, kb 240000, ca 4000,
  // cb 0}).
  VTireSpringDamper();

  // Sets the filter up afresh: sample time t (s, also the stored step),
  // enabled, parameters p (live and stored), coefficients, at rest on 0; the
  // differentiator (whose T stays) at rest on 0, last input, output and
  // velocities 0.
  void SetUp(double t, const Params& p);

  // Takes the five values when any of them differs from the filter's present
  // ones: the filter's parameters, the stored m and cb, and new coefficients.
  // Nothing changes when all five are the same. Returns whether they changed.
  bool SetParams(float m, float ka, float kb, float ca, float cb);
  // One step with the tyre input x (m).
  void Step(double x);

  double GetOutput() const { return lastOutput; }
  double GetLastInput() const { return lastInput; }
  // Change of the output over the last step (per step at the differentiator's
  // T = 1; per second when the differentiator's T is the step).
  double GetVelocity() const { return velocity; }
  double GetPreviousVelocity() const { return previousVelocity; }

  // The step (s) of the last SetUp.
  double GetStepTime() const { return stepTime; }
  // The stored copies of the parameters: base values an owner returns to
  // after changing the filter's live ones (the self-test switches damping
  // around them).
  const Params& GetStored() const { return stored; }
  // Velocity and previous velocity = v.
  void SetVelocity(double v) { velocity = previousVelocity = v; }

  TustinWheelSpringDamper& GetFilter() { return filter; }
  const TustinWheelSpringDamper& GetFilter() const { return filter; }
  TustinDifferentiator<1>& GetDifferentiator() { return differentiator; }
  const TustinDifferentiator<1>& GetDifferentiator() const { return differentiator; }

 private:
  TustinWheelSpringDamper filter;
  TustinDifferentiator<1> differentiator;
  double stepTime = 0.0;
  Params stored = {};
  double lastInput = 0.0;
  double lastOutput = 0.0;
  double velocity = 0.0;
  double previousVelocity = 0.0;
};
