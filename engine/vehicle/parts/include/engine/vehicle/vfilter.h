// VFilter: a first-order filter stepped at the car's 1 ms step: the value
// follows a target with rate 1 / damping per second. The car keeps one for
// its force-feedback damping.
#pragma once

class VFilter {
 public:
  // A damping below 0.00001 in magnitude cannot be divided by: it becomes
  // 1 with a warning.
  explicit VFilter(float damping_ = 1);
  void SetDamping(float damping_);
  // One step: value += (target - value) * rate * 0.001.
  float Update(float target);
  void SetValue(float v) { value = v; }

  float GetValue() const { return value; }
  float GetDamping() const { return damping; }
  float GetRate() const { return rate; }

  int enabled = 1;

 private:
  float value = 0;
  float damping = 1;
  float rate = 1;
};
