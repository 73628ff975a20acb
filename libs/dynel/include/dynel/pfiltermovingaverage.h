// PFilterMovingAverage: the mean of the last samples (capacity 1 to 100; a
// capacity outside is reported and clamped). A value class stepped by its
// owner.
#pragma once

class PFilterMovingAverage {
 public:
  static constexpr int MAX_SAMPLES = 100;

  explicit PFilterMovingAverage(int capacity);
  int AddSample(float x);  // the new count
  float GetAverage() const;
  int GetCapacity() const { return capacity; }

 private:
  int capacity;
  int count = 0;
  int next = 0;
  float samples[MAX_SAMPLES] = {};
};
