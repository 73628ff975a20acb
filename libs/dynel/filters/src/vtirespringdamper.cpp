/*
 * Runs each sample through a spring-damper filter and takes a velocity from its output with a
 * differentiator. SetUp starts everything from rest; SetParams swaps parameters between calls of
 * Step.
 */
#include <dynel/vtirespringdamper.h>

VTireSpringDamper::VTireSpringDamper() {
  SetUp(0.001, {20.0, 20000.0, 240000.0, 4000.0, 0.0});
}

void VTireSpringDamper::SetUp(double t, const Params& p) {
  stored = p;
  stepTime = t;
  filter.SetEnabled(true);
  filter.SetSampleTime(t);
  filter.SetMass(p.m);
  filter.SetKa(p.ka);
  filter.SetCa(p.ca);
  filter.SetKb(p.kb);
  filter.SetCb(p.cb);
  filter.CalcCoefficients();
  filter.Reset(0.0);
  differentiator.Init(0.0, 0.0);
  lastInput = lastOutput = velocity = previousVelocity = 0.0;
}

bool VTireSpringDamper::SetParams(float m, float ka, float kb, float ca, float cb) {
  // Returning early on equal values makes a call per sample cheap; a change recalculates the
  // coefficients without a reset, so the motion carries on.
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
  // Must come before the new velocity is stored, or both fields would hold the same sample.
  previousVelocity = velocity;
  // (y[0] + y[1]) / 2 = (x[0] - x[1]) / T for the Tustin differentiator.
  velocity = 0.5 * (differentiator.GetOutput(0) + differentiator.GetOutput(1));
}
