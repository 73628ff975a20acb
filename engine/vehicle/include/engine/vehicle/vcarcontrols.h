// VCarControls: the control record that the controller engine fills for the
// local car each simulation step: 36 floats, all 0 after Reset. Steer is
// the steering-wheel angle in degrees, positive to the left; the others are
// 0 .. 1.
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

  void Reset() {
    for (float& v : value) v = 0;
  }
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
