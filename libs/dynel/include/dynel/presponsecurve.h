// PResponseCurve: a curve of three straight segments through (0, 0),
// (x1, y1), (x2, y2) and (1, 1) of the input divided by the maximum,
// scaled back by it; the identity above 1. The director camera shapes its
// moves with these. A value class.
#pragma once

class PResponseCurve {
 public:
  // Knees (0.3, 0.3) and (0.7, 0.7), maximum 5.
  PResponseCurve();
  // Knees must lie 0 < x1 < x2 < 1 and the maximum above 0: otherwise the
  // call is reported and changes nothing.
  void Set(float x1, float y1, float x2, float y2, float maximum);
  // Slopes 1, knees (0.2, 0.2) and (0.7, 0.7), offsets 0; the maximum stays.
  void SetLinear();
  float GetValue(float x) const;

 private:
  float slope0 = 1, slope1 = 1, slope2 = 1;
  float x1 = 0.2f, y1 = 0.2f, x2 = 0.7f, y2 = 0.7f;
  float offset1 = 0, offset2 = 0;
  float maximum = 5;
};
