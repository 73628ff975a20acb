// VPerlin2D: two-dimensional noise of up to four octaves over the ground,
// which makes a surface bumpy. Each surface type owns one; a wheel samples
// it at its contact point (the ground coordinates x and z, metres).
//
// Two bases: simplex noise (Gustavson's 2-D formulation, scaled by -30, the
// one surface types use) and smoothed value noise. Octave i samples the base
// at the ground point times its frequency (simplex noise times 0.15 more),
// scales it by its amplitude and drops the dead zone of its threshold; the
// octaves add up. The noise is mirrored: (-x, y) and (x, -y) give what
// (x, y) gives.
//
// A plain record of 24 four-byte cells. The permutation table is a constant
// shared by every generator, so any thread may call GetValue; the setters
// belong to the owner's thread.
#pragma once

#include <cstdint>

class VPerlin2D {
 public:
  enum Mode { VALUE = 0, SIMPLEX = 1 };
  static constexpr int MAX_OCTAVES = 4;
  static constexpr int MAX_PARAMS = 3;
  // Simplex samples are taken at this fraction of the octave's frequency.
  static constexpr float SIMPLEX_SCALE = 0.15f;

  // mode 0: value noise; any other: simplex noise.
  explicit VPerlin2D(int mode = SIMPLEX);

  // Octave must be below the octave count, else a warning and nothing
  // changes.
  void SetFrequency(int octave, float f);
  void SetAmplitude(int octave, float a);
  // Any of the four octaves, whatever the count (others are ignored).
  void SetThreshold(int octave, float t);
  void SetAllAmplitudes(float a);
  void SetAllThresholds(float t);
  // 0 to 4; other counts are ignored.
  void SetOctaves(int n);
  int GetOctaves() const { return octaves; }
  // 0 outside 0..3.
  float GetFrequency(int octave) const;
  float GetAmplitude(int octave) const;
  float GetThreshold(int octave) const;
  float GetPersistencePower(int octave) const;
  int GetMode() const { return mode; }
  // Three free values, index 0..2 (others ignored; reading gives 0).
  void SetParam(int index, float value);
  float GetParam(int index) const;
  // Frequencies become base x (1 / step)^octave.
  void SetBaseFrequency(float f);
  void SetFrequencyStep(float s);
  float GetBaseFrequency() const { return baseFrequency; }
  float GetFrequencyStep() const { return frequencyStep; }
  // The persistence powers become p^octave (kept; GetValue does not use
  // them).
  void SetPersistence(float p);
  float GetPersistence() const { return persistence; }

  // The noise at the ground point (x, y).
  float GetValue(float x, float y) const;

  // The bases on their own. Points further than 2^24 from the origin (where
  // a float has no fraction left) and points that are not numbers give 0.
  static float Simplex(float x, float y);
  static float Value(float x, float y);

 private:
  void UpdateFrequencies();

  int32_t mode;
  float frequency[MAX_OCTAVES];
  float persistenceAmp[MAX_OCTAVES];
  float baseFrequency;
  float persistence;
  float frequencyStep;
  float amplitude[MAX_OCTAVES];
  float threshold[MAX_OCTAVES];
  int32_t octaves;
  float params[MAX_PARAMS];
};
static_assert(sizeof(VPerlin2D) == 24 * 4, "a noise generator is 24 four-byte cells");
