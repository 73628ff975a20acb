// VMotionCarState: the local car as the motion-platform controllers read it
// once per output, filled by the program that owns the car (the controller
// host's GetMotionCarState). Car axes: x lateral, y vertical, z
// longitudinal; the controller turns them into the platform's axes (x
// forward, y and z the negated car x and y). Units: m/s^2, rad/s^2, m/s,
// rad, N, kg, rad/s.
#pragma once

#include <cstdint>

struct VMotionCarState {
  // The engine's outside motion source, when it is active and gives its
  // vectors (world axes as the source sends them).
  bool external = false;
  float externalAcceleration[3] = {}, externalAngularAcceleration[3] = {}, externalVelocity[3] = {};
  float externalTorque = 0;

  float acceleration[3] = {};  // the car's, of the previous step
  float accFactor = 1;         // car.acc_factor
  float bodyForce[3] = {};     // the body's stored force
  float mass = 1;              // kg, above 0
  float speed = 0;             // length of the body's linear velocity
  float bodyAngularAcceleration[3] = {};
  float carAngularAcceleration[3] = {};
  float roll = 0, pitch = 0;  // against the mean contact normal under the wheels

  // A car physics plug-in's output: position, velocity, acceleration groups
  // (x, y, z, xa, ya, za each), its steering torque and jam position.
  bool plugin = false;
  float pva[3][6] = {};
  float pluginTorque = 0, pluginJam = 0;

  // The driving level's system_model_switch, when the level table has one.
  bool hasLevel = false;
  int32_t systemModelSwitch = 1;

  int32_t gearCount = 0;               // gears including neutral and reverse
  float engineRotationalVelocity = 0;  // rad/s
  // Bit 0 or 1: the car is in a state the platform must not follow.
  uint32_t stateFlags = 0;
};
