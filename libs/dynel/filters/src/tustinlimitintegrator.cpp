/*
 * Follows a target position, velocity and acceleration with a double integrator kept within travel
 * limits. Update forms an acceleration command from the tracking errors, bounds it by where the
 * motion could still stop, then integrates it to velocity and on to position. Position itself is
 * not clamped here; the limits act through the command.
 */
#include <dynel/tustinlimitintegrator.h>

#include <cmath>

#include <dynel/tustinmath.h>

namespace {

// Where the stopping position lies between the start of the braking zone
// (0) and the limit (1); at or past the limit when the zone is empty.
double ZoneDepth(double stop, double start, double limit) {
  const double span = limit - start;
  // The division needs a finite, nonzero span. Signs cancel for a lower limit: start 0, limit -2
  // and stop -1 give 0.5.
  if (span == 0.0 || !std::isfinite(span)) return 1.0;
  return TustinClamp((stop - start) / span, 0.0, 1.0);
}

}  // namespace

TustinLimitIntegrator::TustinLimitIntegrator(double sampleTime) {
  SetSampleTime(sampleTime);
}

void TustinLimitIntegrator::SetSampleTime(double t) {
  accToVel.SetSampleTime(t);
  accToVel.CalcCoefficients();
  velToPos.SetSampleTime(t);
  velToPos.CalcCoefficients();
}

void TustinLimitIntegrator::ClampTarget(double* p, double* v, double* a) const {
  *p = TustinClamp(*p, params.lower, params.upper);
  *v = TustinClamp(*v, -params.vmax, params.vmax);
  *a = TustinClamp(*a, -params.amax, params.amax);
}

// Each integrator gets its input and output history, so the next Update continues from the clamped
// state without a jump.
void TustinLimitIntegrator::Reset(double p, double v, double a) {
  ClampTarget(&p, &v, &a);
  targetP = p;
  targetV = v;
  targetA = a;
  accToVel.Init(a, v);
  velToPos.Init(v, p);
  position = p;
  velocity = v;
  command = a;
  output.Set(p, v, a);
}

void TustinLimitIntegrator::Update(double p, double v, double a) {
  ClampTarget(&p, &v, &a);
  targetP = p;
  targetV = v;
  targetA = a;
  const Params& q = params;
  // The floor of 0.001 avoids dividing by a zero vmax, and the cap at 1 covers a velocity already
  // beyond it.
  const double speed = std::fmin(TustinAbs(velocity) / TustinMax(q.vmax, 0.001), 1.0);
  const double g = 1.0 - TustinRepeatedSquare(speed, 3);
  double cmd = g * (q.kp * (p - position) + q.kv * (v - velocity) + a);
  // Where the motion would stop braking at brakeDecel from now on.
  const double brake = TustinMax(q.brakeDecel, 1e-9);
  // Braking distance is v^2 / (2 brake), signed by direction: position 1, velocity 2 and brake 4
  // give 1.5.
  const double stop = position + TustinSign(velocity) * velocity * velocity / (2.0 * brake);
  double low, high;
  if (velocity > 0) {
    const double d = ZoneDepth(stop, q.softStart, q.upper);
    // The bound runs from amax while the squared term is 0 to -brake when it is 1; with amax 5 and
    // brake 8, 13 - 8 = 5.
    high = stop >= q.upper ? -brake : (1.0 - TustinRepeatedSquare(d, 8)) * (brake + q.amax) - brake;
    low = position < q.lower + 0.001 ? 0.0 : -q.amax;
  } else {
    const double d = ZoneDepth(stop, q.softStart, q.lower);
    low = brake - (1.0 - TustinRepeatedSquare(d, 8)) * (brake + q.amax);
    // Standing still also lands in this branch, so pushing further up has to be barred here near
    // the upper limit.
    high = position > q.upper - 0.001 ? 0.0 : q.amax;
  }
  cmd = TustinClamp(cmd, low, high);
  command = cmd;
  // Velocity goes first, because the position integrator takes this step's new velocity as its
  // input.
  accToVel.Update(cmd);
  velocity = accToVel.GetOutput();
  velToPos.Update(velocity);
  position = velToPos.GetOutput();
  output.Set(position, velocity, command);
}
