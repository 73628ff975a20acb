/*
 * Smooths the motion of a body whose state arrives over the network at intervals. AddState takes
 * in a received position, velocity and rotation and, outside linear mode, fits a cubic curve from
 * where the body stands to where it should be after the correction time. Update then moves the
 * body along that curve, or along a blend of the last two states, and turns the step into a force
 * and a torque. The settings are shared by all instances and are loaded with defaults on first use
 * while g_time is 0.
 */
#include <engine/net/vlagcorrection.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <algorithm>
#include <cmath>

namespace {

// The correction time T (s), its inverse, the factor K and the state
// interval (s) of the linear blend. T is 0 until the settings are read.
float g_time = 0;
float g_inverse = 0;
float g_factor = 1;
float g_interval = 1;

constexpr float kPi = 3.14159265f;

float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Seconds between two ms times (wrapping like the network clock).
float Age(int32_t now, int32_t then) {
  return float(int32_t(uint32_t(now) - uint32_t(then))) * 0.001f;
}

}  // namespace

void VLagCorrection::SetSettings(int timePerUpdateMs, float correctFactor, const char* mainIniName) {
  g_factor = correctFactor;
  g_interval = float(timePerUpdateMs) * 0.001f;
  g_time = g_interval * correctFactor;
  // The negated test also catches a NaN factor. With 1000 ms and factor 1 the time is 1 s; a zero
  // or negative product falls back to 0.1 s, so the inverse below stays finite.
  if (!(g_time >= 0.00001f)) {
    qwarn("%s:multiplayer.time_per_update is too low", mainIniName ? mainIniName : "vorta.ini");
    qwarn("Using 0.1s for correction time");
    g_time = 0.1f;
  }
  g_inverse = 1.0f / g_time;
}

void VLagCorrection::LoadSettings(const QInfo* info, const char* mainIniName) {
  const int ms = info ? info->GetInt("multiplayer.time_per_update", 1000) : 1000;
  const float k = info ? info->GetFloat("multiplayer.lag.correct_factor", 1.0f) : 1.0f;
  SetSettings(ms, k, mainIniName);
}

void VLagCorrection::ClearSettings() {
  g_time = 0;
  g_inverse = 0;
  g_factor = 1;
  g_interval = 1;
}

float VLagCorrection::GetCorrectionTime() {
  return g_time;
}

float VLagCorrection::GetCorrectFactor() {
  return g_factor;
}

VLagCorrection::VLagCorrection() = default;

void VLagCorrection::Reset(const VLagBody& body) {
  // Clearing the flags and hasState makes the next state count as the first: it is accepted
  // whatever its time, and its curve starts without an older tangent.
  flags = 0;
  started = true;
  hasState = false;
  previousVelocity.SetToZero();
  newestVelocity.SetToZero();
  newestPosition = body.GetPosition();
  previousPosition = newestPosition;
  interpolatedPosition = newestPosition;
  previousRotation = newestRotation = interpolatedRotation = body.GetRotation();
  a.SetToZero();
  b.SetToZero();
  c.SetToZero();
  d = newestPosition;
}

DVector3 VLagCorrection::CurveAt(float t) const {
  return a * (t * t * t) + b * (t * t) + c * t + d;
}

DVector3 VLagCorrection::CurveTangentAt(float t) const {
  return a * (3 * t * t) + b * (2 * t) + c;
}

void VLagCorrection::AddState(VLagBody& body, int32_t time, const DVector3& p, const DVector3& v,
                              const DQuaternion& r, int simNow, int32_t netNow, bool linear) {
  if (g_time == 0) LoadSettings(nullptr);
  // A state that overtook a newer one on the way is out of date: it would
  // only turn the time span (and with it the correcting force) around.
  if (hasState && int32_t(uint32_t(time) - uint32_t(newestTime)) < 0) return;
  if (linear) {
    previousRotation = newestRotation;
    newestRotation = r;
    previousPosition = newestPosition;
    previousVelocity = newestVelocity;
  } else {
    const DVector3 p0 = body.GetPosition();
    const float h = g_time;
    DVector3 p1;
    if (flags & FLAG_CURVE) {
      const float tau = std::max(0.00001f, Age(simNow, receiptSimTime) * g_inverse);
      // The old curve is still running, so the new one leaves along its present tangent and the
      // path has no kink. The rotation likewise restarts from the turn shown at this moment, using
      // the same blend value as InterpolateCubic.
      p1 = p0 + CurveTangentAt(tau) * (2.0f / 3.0f);
      DQuaternion shown;
      previousRotation.Slerp(newestRotation, Clamp(tau * g_factor, 0, 1), &shown);
      previousRotation = shown;
      newestRotation = r;
    } else {
      flags |= FLAG_CURVE;
      p1 = p0 + newestVelocity * (h / 3.0f);
      previousRotation = newestRotation;
      newestRotation = r;
    }
    // Bezier points: p3 is where the state's velocity carries it in h seconds, and p2 lies a third
    // of that way back, so the curve arrives with velocity v. The coefficients below are the same
    // curve in powers of t; at t = 1 they add up to p3.
    const DVector3 p3 = p + v * h;
    const DVector3 p2 = p3 - (v * h) * (1.0f / 3.0f);
    DVector3 lead = p1 - p0;
    const float len = (p3 - p2).Length();
    // A body at rest gives no direction to scale, so p1 then stays on p0.
    if (lead.SquaredLength() > 0) {
      lead.Normalize(len);
    }
    p1 = p0 + lead;
    a = p3 - p2 * 3 + p1 * 3 - p0;
    b = p0 * 3 - p1 * 6 + p2 * 3;
    c = p1 * 3 - p0 * 3;
    d = p0;
  }
  newestPosition = p;
  newestVelocity = v;
  body.SetVelocity(v);
  hasState = true;
  previousTime = newestTime;
  newestTime = time;
  receiptNetTime = netNow;
  receiptSimTime = simNow;
}

void VLagCorrection::InterpolateLinear(VLagBody& body, int simNow, int32_t netNow) {
  const float interval = g_interval > 0 ? g_interval : 1.0f;
  const float age = Age(simNow, receiptSimTime);
  const float e0 = age / interval;
  const float e = Clamp(e0, 0, 1);
  const float f = Clamp(Age(netNow, newestTime), MIN_AGE, MAX_AGE);
  const float u = Clamp(Age(netNow, previousTime), MIN_AGE, MAX_AGE);
  // Both states are carried forward on the network clock, then mixed by the time since receipt on
  // the simulation clock. With an interval of 1 s and 0.25 s since receipt, the older state weighs
  // 0.75 and the newest 0.25.
  const DVector3 vb = previousVelocity * (1 - e) + newestVelocity * e;
  interpolatedPosition = (previousPosition + vb * u) * (1 - e) + (newestPosition + newestVelocity * f) * e;
  body.SetPosition(interpolatedPosition);
  // The turn stops growing when the position does.
  const float er = Clamp(age, 0, MAX_AGE) / interval;
  previousRotation.Slerp(newestRotation, er, &interpolatedRotation);
}

void VLagCorrection::InterpolateCubic(VLagBody& body, int simNow) {
  const float s = Age(simNow, receiptSimTime);
  const float tau = s * g_inverse;
  DVector3 p;
  if (flags & FLAG_CURVE) {
    p = CurveAt(tau);
    // From the next update the body runs straight on from the newest state. This joins the curve
    // without a jump, since at s = T both give newestPosition + newestVelocity * T.
    if (tau >= 1) flags &= ~FLAG_CURVE;
  } else {
    p = newestPosition + newestVelocity * s;
  }
  interpolatedPosition = p;
  body.SetPosition(p);
  // The factor cancels the one inside T, so the turn takes one state interval: with an interval of
  // 1 s and factor 2, T is 2 s, and at 0.5 s tau is 0.25 and the blend 0.5.
  previousRotation.Slerp(newestRotation, Clamp(tau * g_factor, 0, 1), &interpolatedRotation);
}

void VLagCorrection::Update(VLagBody& body, int simNow, int32_t netNow, bool linear) {
  // Taken before interpolating, which overwrites the body's position; the force and torque come
  // from the difference.
  const DVector3 savedPos = body.GetPosition();
  const DQuaternion savedRot = body.GetRotation();
  if (g_time == 0) LoadSettings(nullptr);
  if (linear)
    InterpolateLinear(body, simNow, netNow);
  else
    InterpolateCubic(body, simNow);
  body.SpinWheels(newestVelocity.Length());
  body.SetRotation(interpolatedRotation);
  body.PreStep();
  const DVector3 dpos = body.GetPosition() - savedPos;
  if (dpos.SquaredLength() > WARP_DISTANCE2) {
    body.WarpRotation(interpolatedRotation);
    return;
  }
  // The span between the last two states is in milliseconds here: a step of 0.1 with states 50 ms
  // apart and a mass of 1000 gives a force of 5000.
  const float span = float(int32_t(uint32_t(newestTime) - uint32_t(previousTime)));
  const float mass = body.GetMass();
  body.AddWorldForce(dpos * (span * mass));
  // The turn from the saved to the new rotation.
  DQuaternion inv, turn;
  savedRot.GetInverse(&inv);
  turn.Product(interpolatedRotation, inv);
  DVector3 axis;
  float angle;
  // The angle is handled in degrees until it is wrapped to -180..180, so that a turn of 350
  // becomes -10 and the torque acts the short way round.
  turn.ToAxisAngle(&axis, &angle);
  while (angle > 180) angle -= 360;
  while (angle < -180) angle += 360;
  angle *= kPi / 180.0f;
  const DVector3 inertia = body.GetInertia();
  const DVector3 torque(axis.x * angle * inertia.x, axis.y * angle * inertia.y, axis.z * angle * inertia.z);
  body.AddWorldTorque(torque * (span * mass));
}
