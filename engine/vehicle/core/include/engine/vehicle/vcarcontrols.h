// VCarControls: what a driver does in one simulation step: the controller
// engine fills one for the local car, the computer driver one for the car
// it drives, and the car takes it whole (VCar::SetControls). 36 floats and
// nothing else, all 0 after Clear; a field no producer sets stays 0 (the
// reserved ones always). Steer is the steering-wheel angle in degrees,
// positive to the left (unlimited here; the steering model limits it); the
// others are 0 .. 1 (horn and the indicator switches: not 0 is on).
#pragma once

struct VCarControls {
  static constexpr int FLOATS = 36;
  // Positions of the filled values in the record.
  enum Field {
    STEER = 0,
    THROTTLE = 1,
    BRAKES = 2,
    CLUTCH = 5,
    HANDBRAKE = 6,
    HORN = 8,
    INDICATOR_LEFT = 33,
    INDICATOR_RIGHT = 34,
    HAZARD_LIGHTS = 35,
  };
  float value[FLOATS] = {};

  void Clear() {
    for (float& v : value) v = 0;
  }
  void Reset() { Clear(); }
  float& steer() { return value[STEER]; }
  float& throttle() { return value[THROTTLE]; }
  float& brakes() { return value[BRAKES]; }
  float& clutch() { return value[CLUTCH]; }
  float& handbrake() { return value[HANDBRAKE]; }
  float& horn() { return value[HORN]; }
  float& indicatorLeft() { return value[INDICATOR_LEFT]; }
  float& indicatorRight() { return value[INDICATOR_RIGHT]; }
  float& hazardLights() { return value[HAZARD_LIGHTS]; }
};
static_assert(sizeof(VCarControls) == 36 * 4, "the control record is 36 floats");
