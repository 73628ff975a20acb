// PLut: a table of floats evenly spread over xmin..xmax, read with linear
// interpolation. Below xmin it gives the first value, above xmax the last.
// Springs, dampers, engine torque and the time-of-day curves read theirs
// every step. A value class: the owner steps it on its own thread.
#pragma once

class QCurve;

class PLut {
 public:
  explicit PLut(int count = 2);
  ~PLut();
  PLut(const PLut&) = delete;
  PLut& operator=(const PLut&) = delete;

  void SetValue(int index, float value);
  // x not a number gives the first value (reported once per table).
  float GetValue(float x) const;
  float GetValueAt(int index) const { return index >= 0 && index < count ? values[index] : 0; }
  void SetRange(float xmin_, float xmax_);
  void UpdateRange();
  float GetMax() const;
  void Scale(float factor);
  // Samples the curve over its declared x range. A range that is not
  // finite leaves the table as it was; a sample that is not finite becomes
  // 0. Both are reported.
  void FromCurve(const QCurve* curve);
  // The derivative table (dv/dx per cell) into target, over the same range;
  // the first cell takes the slope of the first segment.
  void CopyTo(PLut* target) const;
  // A new derivative table of the same count (the caller owns it).
  PLut* CreateDerivate() const;
  int GetCount() const { return count; }
  float GetXMin() const { return xmin; }
  float GetXMax() const { return xmax; }

 private:
  int count;
  float* values;
  float xmin = 0, xmax = 0, range = 0, invRange = 0;
  mutable bool nanReported = false;
};
