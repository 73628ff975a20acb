/*
 * Keeps the latest samples in a ring and sums them afresh on each read, so rounding errors do not
 * build up between calls.
 */
#include <dynel/pfiltermovingaverage.h>

#include <tessel/qdebug.h>

PFilterMovingAverage::PFilterMovingAverage(int capacity_) : capacity(capacity_) {
  if (capacity <= 0) {
    qwarn("PFilterMovingAverage: maxSample must be >0");
    capacity = 1;
  }
  if (capacity > MAX_SAMPLES) {
    qwarn("PFilterMovingAverage: maxSample %d is above %d; using %d", capacity, MAX_SAMPLES, MAX_SAMPLES);
    capacity = MAX_SAMPLES;
  }
}

int PFilterMovingAverage::AddSample(float x) {
  samples[next] = x;
  // With capacity 3 the slots go 0, 1, 2, 0: a full ring overwrites its oldest sample.
  next = (next + 1) % capacity;
  if (count < capacity) count++;
  return count;
}

float PFilterMovingAverage::GetAverage() const {
  if (count == 0) return 0;
  float sum = 0;
  for (int i = 0; i < count; i++) sum += samples[i];
  return sum / float(count);
}
