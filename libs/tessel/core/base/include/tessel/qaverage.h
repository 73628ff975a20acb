// QAverage: running mean over the last n values (frame-rate counters).
// Kept in single-precision floats; the sum is updated incrementally and
// never recomputed from the ring.
#pragma once

#include <tessel/qobject.h>

class QAverage : public QObject {
 public:
  explicit QAverage(int n);
  const char* ClassName() const override { return "QAverage"; }
  void DbgPrint() const override;
  ~QAverage() override;

  // Adds a value; returns the new mean.
  float Add(float x);
  float GetMean() const { return mean; }
  int GetCount() const { return count; }
  int GetCapacity() const { return n; }

 protected:
  float sum = 0.0f;
  float mean = 0.0f;
  int count = 0;
  int n;
  int pos = 0;
  float inverseN;
  float* ring;
};
