/*
 * Runs a spring-damper filter over an input and derives the velocity of its output. Step takes no
 * time argument: the filter is set for a sample time of 0.001, so calls must match that rate.
 */
#include <engine/input/vtirespringdamper.h>

VTireSpringDamper::VTireSpringDamper() {
  filter.SetEnabled(true);
  filter.SetSampleTime(0.001);
  filter.SetMass(stored.m);
  filter.SetKa(stored.ka);
  filter.SetCa(stored.ca);
  filter.SetKb(stored.kb);
  filter.SetCb(stored.cb);
  filter.CalcCoefficients();
  filter.Reset(0.0);
}

bool VTireSpringDamper::SetParams(float m, float ka, float kb, float ca, float cb) {
  // Unchanged parameters return early, which saves computing the coefficients again on every call.
  if (m == filter.GetMass() && ka == filter.GetKa() && kb == filter.GetKb() && ca == filter.GetCa() &&
      cb == filter.GetCb())
    return false;
  stored.m = m;
  stored.cb = cb;
  filter.SetMass(m);
  filter.SetKa(ka);
  filter.SetKb(kb);
  filter.SetCa(ca);
  filter.SetCb(cb);
  filter.CalcCoefficients();
  return true;
}

void VTireSpringDamper::Step(double x) {
  lastInput = x;
  filter.Update(x);
  lastOutput = filter.GetOutput();
  differentiator.Update(lastOutput);
  previousVelocity = velocity;
  // (y[0] + y[1]) / 2 = (x[0] - x[1]) / T for the Tustin differentiator.
  velocity = 0.5 * (differentiator.GetOutput(0) + differentiator.GetOutput(1));
}
