// QMotionDamping: the wheel damping of a motion platform as a function of
// the car's speed: constant (mode 0) or linear (mode 1, offset + gradient x).
#pragma once

struct QMotionDamping {
  int mode = 0;
  float offset = 0.01f, gradient = 0;
  float lastInput = 0, result = 0;

  void SetConstant(float value) {
    mode = 0;
    offset = value;
  }
  void SetLinear(float gradient_, float offset_) {
    mode = 1;
    gradient = gradient_;
    offset = offset_;
  }
  // 0 for modes 0 and 1 (result set), mode - 1 for others (result unchanged).
  int Evaluate(float x) {
    lastInput = x;
    if (mode == 0) {
      result = offset;
    } else if (mode == 1) {
      result = offset + x * gradient;
    } else {
      return mode - 1;
    }
    return 0;
  }
};
