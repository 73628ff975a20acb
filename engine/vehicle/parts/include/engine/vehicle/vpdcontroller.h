// VPDController: proportional-derivative gains on an error signal. The
// computer driver steers with it. The integral gain is kept but takes no
// part in the output.
#pragma once

class QInfo;

class VPDController {
 public:
  // "<prefix>.proportional" (1), "<prefix>.integral" (0),
  // "<prefix>.derivative" (0).
  void Load(const QInfo* info, const char* prefix);
  void Set(float p, float i, float d) {
    proportional = p;
    integral = i;
    derivative = d;
  }
  // dt in s: derivative = (last error - error) / dt; a dt of 0 leaves the
  // derivative as it was.
  void Update(float error, float dt);
  float GetOutput() const { return derivativeValue * derivative + lastError * proportional; }
  // Console line "<name>: derivative=... (err=...), out=...".
  void Print(const char* name) const;

  float proportional = 1;
  float integral = 0;
  float derivative = 0;
  float lastError = 0;
  float derivativeValue = 0;
};
