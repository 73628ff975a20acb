// PFilterMovingAverage: the mean of the last samples (up to 100).
#pragma once

class PFilterMovingAverage {
 public:
  static constexpr int MAX_SAMPLES = 100;

  explicit PFilterMovingAverage(int capacity);
  int AddSample(float x);  // the new count
  float GetAverage() const;

 private:
  int capacity;
  int count = 0;
  int next = 0;
  float samples[MAX_SAMPLES] = {};
};
