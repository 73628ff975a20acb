// Integrates a motion target (position, velocity, acceleration) into a
// motion that stays inside a platform's travel: the commanded acceleration
// tracks the target, fades out as the speed nears its limit, and brakes in
// time (at most brakeDecel) so that the position stops at its upper or lower
// limit. Two Tustin integrators turn the command into velocity and position.
// Units are the platform's (m, m/s, m/s^2); the step is the integrators'
// sample time.
#pragma once

#include <dynel/tustinintegrator.h>
#include <dynel/vectortemplate3.h>

class TustinLimitIntegrator {
 public:
  struct Params {
    double upper = 1.0;  // position limits
    double lower = -1.0;
    double vmax = 0.3;                  // speed limit
    double amax = 2.0;                  // acceleration limit
    double bound = 100.0;               // kept for the owner; the update does not use it
    double gains[3] = {1.0, 1.0, 1.0};  // kept for the owner; not used
    double brakeDecel = 2.0;            // A: deceleration when braking towards a limit
    double softStart = 0.0;             // m: where the braking zone starts
    double kp = 25.0;                   // tracking gains of position and velocity
    double kv = 10.0;
  };

  explicit TustinLimitIntegrator(double sampleTime = 0.001);

  void SetSampleTime(double t);
  void SetParams(const Params& p) { params = p; }
  const Params& GetParams() const { return params; }
  // Continue from this motion (clamped into the limits).
  void Reset(double p, double v, double a);
  // One step towards the target (clamped into the limits).
  void Update(double p, double v, double a);
  // (position, velocity, commanded acceleration).
  VectorTemplate3<double> GetOutput() const { return output; }
  // The last target as clamped into the limits.
  VectorTemplate3<double> GetTarget() const { return {targetP, targetV, targetA}; }

 private:
  void ClampTarget(double* p, double* v, double* a) const;

  TustinIntegrator<1> accToVel;
  TustinIntegrator<1> velToPos;
  double targetP = 0.0, targetV = 0.0, targetA = 0.0;
  double position = 0.0, velocity = 0.0, command = 0.0;
  VectorTemplate3<double> output;
  Params params;
};
