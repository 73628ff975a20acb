// PLut: a table of floats evenly spread over xmin..xmax, read with linear
// interpolation. Values outside the range take the end values.
#pragma once

class QCurve;

class PLut {
 public:
  explicit PLut(int count = 2);
  ~PLut();
  PLut(const PLut&) = delete;
  PLut& operator=(const PLut&) = delete;

  void SetValue(int index, float value);
  float GetValue(float x) const;
  float GetValueAt(int index) const { return index >= 0 && index < count ? values[index] : 0; }
  void SetRange(float xmin_, float xmax_);
  void UpdateRange();
  // Samples the curve over its declared x range.
  void FromCurve(const QCurve* curve);
  int GetCount() const { return count; }
  float GetXMin() const { return xmin; }
  float GetXMax() const { return xmax; }

 private:
  int count;
  float* values;
  float xmin = 0, xmax = 0, range = 0, invRange = 0;
};
