// PRamp: 0 below the minimum, 1 from the maximum on, linear between. A
// value class stepped by its owner.
#pragma once

class PRamp {
 public:
  // A range narrower than 0.0001 is reported and widened to it.
  PRamp(float minimum, float maximum);
  void Update(float x);
  float GetValue() const { return value; }
  float GetMinimum() const { return minimum; }
  float GetMaximum() const { return maximum; }

 private:
  float minimum, maximum, range, value = 0;
};
