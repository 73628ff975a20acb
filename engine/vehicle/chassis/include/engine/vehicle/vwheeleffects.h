// VWheelEffects: the numbers a wheel's presentation works out from its
// state for what it shows: whether its skid mark starts, goes on or ends,
// the brake heat the brake shader glows with, the material its tyre throws
// up from gravel and grass, and the spray behind a rear wheel in the rain.
// Plain functions of plain values; the wheel calls them every step or
// frame and hands the results to the skid-mark node and the emitters.
#pragma once

class VWheelEffects {
 public:
  // Skid intensity (|lateral| + |longitudinal|) above which a wheel lays a
  // mark, and below which it ends its strip; in between nothing changes.
  static constexpr float MARK_START = 0.1f;
  static constexpr float MARK_END = 0.02f;
  // Thrown material and spray speeds are kept within this (m/s).
  static constexpr float MAX_THROW = 3.0f;

  enum MarkAction { MARK_KEEP = 0, MARK_LAY, MARK_END_STRIP };
  // What the wheel does with its skid mark at intensity b; hasStrip: it is
  // laying one. A surface without marks never lays one.
  static MarkAction Mark(float b, bool hasStrip, bool surfaceAllowsMarks);

  // The brake's heat for the shader: (temperature - ambient) / (maximum -
  // ambient). A maximum not above the ambient (a car file's mistake) gives
  // 0: the brake does not glow rather than glowing at infinity.
  static float Heat(float brakeTemperature, float ambient, float maxTemperature);

  // Material thrown by a spinning tyre: c = spin x radius - the contact's
  // longitudinal speed, kept within +-MAX_THROW either way (a wheel spinning
  // backwards throws as far as one spinning forwards). False when |c| is
  // not above 0.15 (nothing thrown).
  static bool Throw(float spin, float radius, float longitudinalSpeed, float* c);

  // Spray behind a rear wheel: d = |longitudinal speed| x 0.05 (reversing
  // sprays like driving forwards); false when d is not above 0.05. Below 1
  // the spray rises at 3d with size d, from 1 on at 3 with size 1.
  static bool Spray(float longitudinalSpeed, float* rise, float* size);
};
