// QBufferInt: a fixed-capacity append-only array of int values.
#pragma once

class QBufferInt {
 public:
  explicit QBufferInt(int n);
  ~QBufferInt();
  QBufferInt(const QBufferInt&) = delete;
  QBufferInt& operator=(const QBufferInt&) = delete;

  // Appends; when full it warns "QBufferInt:Add(); buffer is full!" and
  // keeps the value out.
  void Add(int value);
  int GetCount() const { return count; }
  int GetCapacity() const { return n; }
  // Value i (0 for an index outside the values held).
  int Get(int i) const { return (i >= 0 && i < count) ? values[i] : int(0); }
  const int* GetValues() const { return values; }
  void Reset() { count = 0; }

 protected:
  int* values;
  int count = 0;
  int n;
};
