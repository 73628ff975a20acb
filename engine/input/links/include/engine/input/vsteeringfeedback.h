// VSteeringFeedback: the local car's steering feedback as the controller
// engine's effects take it (VControllerEngine::SetFeedback): the steered
// wheels' feedback torque through the car's feedback filter times its
// force-feedback factor, softened near the centre; the kerb rumble of the
// wheels on kerbs; the road noise of the other wheels' surfaces.
//
// ComputeSteeringFeedback is the plain rule over a filled record (tests);
// the car's record is filled by VCarLocalLink.
//
// Simulation thread (the controllers' output phase).
#pragma once

class VFilter;

struct VSteeringFeedbackWheel {
  bool steered = false;  // the wheel's steering flag
  float torque = 0;      // its feedback torque (N·m)
  bool hasSurface = false;
  int surfaceType = 0;  // VSurfaceType numbering; 5 is a kerb
  float steerNoise = 0;
  float kerbFactor = 1;
};

struct VSteeringFeedbackCar {
  static constexpr int MAX_WHEELS = 12;
  float speed = 0;  // length of the body's velocity, m/s
  int wheelCount = 0;
  VSteeringFeedbackWheel wheel[MAX_WHEELS];
  // The track's default surface (for a wheel without one).
  bool hasDefaultSurface = false;
  float defaultSteerNoise = 0;
  float steerLeft = 0, steerRight = 0;  // the controls
  float factor = 1;                     // the car's force-feedback factor
  VFilter* filter = nullptr;            // the car's feedback filter (none: unfiltered)
};

struct VSteeringFeedbackSettings {
  float dampingThreshold2 = 0;  // ini.ff_damping_threshold squared
  float centerVelocityThreshold = 0;
  float centerSqueeze = 1;
  float centerMinFactor = 1;
};

struct VSteeringFeedback {
  float torque = 0;  // W
  float kerb = 0;    // K
  float speed = 0;   // v
  float road = 0;    // N
};

VSteeringFeedback ComputeSteeringFeedback(const VSteeringFeedbackCar& car,
                                          const VSteeringFeedbackSettings& s);
