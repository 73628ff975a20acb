/*
 * Evaluates a curve of three straight segments joined at two knees, on input scaled by the
 * maximum. Set works out a slope and offset per segment, and GetValue picks the segment and
 * applies its line.
 */
#include <dynel/presponsecurve.h>

#include <tessel/qdebug.h>

PResponseCurve::PResponseCurve() {
  Set(0.3f, 0.3f, 0.7f, 0.7f, 5);
}

void PResponseCurve::Set(float x1_, float y1_, float x2_, float y2_, float maximum_) {
  // Each segment divides by its width: knees out of order would divide by
  // zero or fold the curve back.
  if (!(x1_ > 0 && x1_ < x2_ && x2_ < 1 && maximum_ > 0)) {
    qwarn("PResponseCurve:Set(%f,%f,%f,%f,%f); knees must lie 0<x1<x2<1 and the maximum above 0; ignored",
          double(x1_), double(y1_), double(x2_), double(y2_), double(maximum_));
    return;
  }
  x1 = x1_;
  y1 = y1_;
  x2 = x2_;
  y2 = y2_;
  maximum = maximum_;
  slope0 = y1 / x1;
  slope1 = (y2 - y1) / (x2 - x1);
  // Makes the line pass through the first knee: knees (0.5, 0.25) and (0.75, 0.5) give slope 1 and
  // offset -0.25.
  offset1 = y1 - x1 * slope1;
  slope2 = (1 - y2) / (1 - x2);
  offset2 = y2 - x2 * slope2;
}

void PResponseCurve::SetLinear() {
  slope0 = slope1 = slope2 = 1;
  // The knees still select a segment, but all three now describe the same line.
  x1 = y1 = 0.2f;
  x2 = y2 = 0.7f;
  offset1 = offset2 = 0;
}

float PResponseCurve::GetValue(float x) const {
  const float b = x / maximum;
  if (b < x1) return maximum * (b * slope0);
  if (b < x2) return maximum * (b * slope1 + offset1);
  // Above the maximum the input comes back unchanged.
  if (b > 1) return maximum * b;
  return maximum * (b * slope2 + offset2);
}
