// PPidController: a PID controller in velocity form whose output is the
// controlled value itself (it accumulates). A value class stepped by its
// owner.
#pragma once

class QInfo;

class PPidController {
 public:
  void SetGains(float p_, float i_, float d_);
  // "<prefix>.proportional" (1), ".integral" (0), ".derivative" (0).
  void LoadGains(QInfo* info, const char* prefix);
  // dt in seconds; below 0.00001 nothing changes.
  void Update(float setPoint, float dt);
  // "<name>: err=..., output=..." on the debug reporter.
  void Print(const char* name) const;
  float GetOutput() const { return output; }
  float GetError() const { return error; }
  void SetOutput(float v) { output = v; }

  float p = 1, i = 0, d = 0;

 private:
  float error = 0, previousError = 0, output = 0, integral = 0;
};
