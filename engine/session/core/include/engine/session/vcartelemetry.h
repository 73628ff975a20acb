// VCarTelemetry: one sample of what the telemetry log records of a car,
// filled by the car (VSceneCar::GetTelemetry) on the thread that steps it.
//
// SI units: m, m/s, m/s^2, rad, rad/s, N, Nm; the body's rotation is its 3x3
// matrix in row order (m0..m8). Wheel values are per wheel, wheels 0 to
// wheels - 1.
#pragma once

#include <marl/dvector3.h>

struct VCarTelemetry {
  static constexpr int MAX_WHEELS = 8;

  int wheels = 0;
  float suspLength[MAX_WHEELS] = {};
  float arbForce[MAX_WHEELS] = {};  // the anti-roll bar's force on the suspension
  float slipAngle[MAX_WHEELS] = {};
  float slipRatio[MAX_WHEELS] = {};
  // Tyre forces in the tyre's frame: longitudinal, lateral, and the vertical
  // force on the tyre (negative under load).
  float fx[MAX_WHEELS] = {}, fy[MAX_WHEELS] = {}, fz[MAX_WHEELS] = {};
  float steer[MAX_WHEELS] = {};  // steering angle
  float aligningTorque = 0;

  // Control values 0..1.
  float throttle = 0, brake = 0, clutch = 0;

  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  DVector3 position, velocity, angularVelocity, acceleration;

  float engineSpeed = 0;  // rad/s
  float engineTorque = 0;
  int gearIndex = 0;   // 0 neutral, 1 reverse, 2 and up forward
  int gearNumber = 0;  // the gear as shown (-1 reverse, 0 neutral, 1 first ...)

  float odometer = 0;     // m driven
  float lapDistance = 0;  // m along the track within the lap
  float u = 0;            // lateral place on the road (0..1)
  float aiLineDelta = 0;  // lateral offset from the racing line
  float fuelLitres = 0;
  // The car's display name and its folder under data/cars (the car's own
  // strings, valid while it lives).
  const char* name = "";
  const char* shortName = "";
};
