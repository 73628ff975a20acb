// SliderMap: slider positions (0..1000) to the viewer's physical values and
// back. Every operating-point and coefficient slider runs from 0 to 1000.
//
//   load         n * 30 N              (0 .. 30,000 N)
//   slip ratio   n / 500 - 1           (-1 .. 1)
//   slip angle   n / 5 - 100 degrees   (-100 .. 100)
//   camber       n / 50 - 10 degrees   (-10 .. 10)
//   coefficient  n / (1000 / span) + minimum
//
// Plain functions; any thread.
#pragma once

class SliderMap {
 public:
  static constexpr int POSITIONS = 1000;

  static float Load(int n) { return float(n * 30); }
  static float SlipRatio(int n) { return float(n) / 500.0f - 1.0f; }
  static float SlipAngle(int n) { return float(n) / 5.0f - 100.0f; }
  static float Camber(int n) { return float(n) / 50.0f - 10.0f; }
  static float Coefficient(int n, float minimum, float span) {
    return float(n) / (float(POSITIONS) / span) + minimum;
  }
  // The slider position of a coefficient value: (value - minimum) / span *
  // 1000, truncated toward zero. Values outside the range (and values that
  // are not numbers) give a position outside 0..1000 that the slider clamps
  // to its end; the result is never an overflowed integer.
  static int CoefficientPosition(float value, float minimum, float span);
};
