// First-order relaxation towards a target: each step moves the value by
// (target - value) dt rate, rate in 1/s. The value starts at 0.
//
// A step never moves past the target: dt rate is taken as at most 1 (a step
// longer than the relaxation time reaches the target), since a larger factor
// would overshoot, and beyond 2 grow without bound.
//
// Allocates nothing. Not thread safe: the simulation thread steps it.
#pragma once

class VRelaxationFilter {
 public:
  explicit VRelaxationFilter(float rate_ = 0.0f) : rate(rate_) {}

  void Step(float target, float dt);

  float GetValue() const { return value; }
  void SetValue(float v) { value = v; }
  float GetRate() const { return rate; }
  void SetRate(float r) { rate = r; }

 private:
  float rate;
  float value = 0.0f;
};
