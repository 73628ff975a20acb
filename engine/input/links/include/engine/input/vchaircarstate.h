// VChairCarState: the local car and its race as the chair and seat outputs
// send them, filled by the program that owns the car (the controller host's
// GetChairCarState). Car axes: x lateral, y vertical, z longitudinal. Units:
// ms, m, m/s, m/s^2, rad/s, Nm, degrees where named.
#pragma once

#include <cstdint>
#include <string>

struct VChairCarState {
  static constexpr int MAX_WHEELS = 4;

  int32_t timeMs = 0;          // simulation clock
  float acceleration[3] = {};  // of the previous step, car axes
  float rotation[9] = {};      // the body's 3x3 rotation, as the rigid body keeps it
  float position[3] = {};      // body, world
  float velocity[3] = {};      // body, world
  float speed = 0;             // length of the body's velocity
  float aligningTorque = 0;    // summed over the steered wheels, Nm
  int wheelCount = 0;
  float wheelRotationalVelocity[MAX_WHEELS] = {};
  float springTravel[MAX_WHEELS] = {};  // rest length - current length, m
  float engineRotationalVelocity = 0;   // rad/s
  float engineTorque = 0;
  int32_t gear = 0;  // 0 neutral, 1 reverse, 2 first gear ...
  float steeringAngle = 0;
  float lapDistance = 0;      // along the lap, m
  float pitch = 0, roll = 0;  // world, degrees
  float gravity = 9.81f;      // the environment's, m/s^2
  // The race and the scene's timing.
  int32_t racePosition = 0;  // 1 leads
  int32_t splitTime = 0, laps = 0, lapTime = 0, bestLap = 0;
  int32_t paceNoteImage = -1;  // -1: no pace note is current
  float trackLength = 0;
  bool headlights = false;
  bool speedLimiter = false;
  // The car's current control record.
  float throttle = 0, brakes = 0, clutch = 0, handbrake = 0;
  int32_t trackPreview = 0;
  std::string carFolder, trackFolder;
};
