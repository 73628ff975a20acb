// QBufferFloat: a fixed-capacity append-only array of float values.
#pragma once

class QBufferFloat {
 public:
  explicit QBufferFloat(int n);
  ~QBufferFloat();
  QBufferFloat(const QBufferFloat&) = delete;
  QBufferFloat& operator=(const QBufferFloat&) = delete;

  // Appends; when full it warns "QBufferFloat:Add(); buffer is full!" and
  // keeps the value out.
  void Add(float value);
  int GetCount() const { return count; }
  int GetCapacity() const { return n; }
  // Value i (0 for an index outside the values held).
  float Get(int i) const { return (i >= 0 && i < count) ? values[i] : float(0); }
  const float* GetValues() const { return values; }
  void Reset() { count = 0; }

 protected:
  float* values;
  int count = 0;
  int n;
};
