// VTOD: thirteen curves over the hour of the day (0..24) that drive light
// and sky, each sampled into a 50-entry look-up table for the sun. Loaded at
// every track load from the track's "tod" folder, falling back to the
// installation's defaults. Main thread only.
#pragma once

class PLut;
class QCurve;

class VTOD {
 public:
  enum {
    EXPOSURE,
    EXPOSURE_FACTOR,
    RAYLEIGH,
    MIE,
    SUN_DIFFUSE_R,
    SUN_DIFFUSE_G,
    SUN_DIFFUSE_B,
    SUN_AMBIENT_R,
    SUN_AMBIENT_G,
    SUN_AMBIENT_B,
    SUN_INTENSITY,
    EXTINCTION_FACTOR,
    NIGHT,
    MAX_CURVE
  };
  static constexpr int LUT_SIZE = 50;

  VTOD() = default;
  ~VTOD();
  VTOD(const VTOD&) = delete;
  VTOD& operator=(const VTOD&) = delete;

  // The file name (without ".crv") of curve n.
  static const char* GetCurveName(int n);

  bool LoadBatch(const char* folder, const char* fallbackFolder);
  bool LoadCurve(const char* folder, const char* fallbackFolder, const char* name, QCurve** curve,
                 PLut** lut);
  void RegenerateTables();

  QCurve* GetCurve(int n) const { return n >= 0 && n < MAX_CURVE ? curve[n] : nullptr; }
  PLut* GetLut(int n) const { return n >= 0 && n < MAX_CURVE ? lut[n] : nullptr; }
  // Table n at the hour (0 when not loaded).
  float GetValue(int n, float hours) const;

 private:
  void Free(int n);

  QCurve* curve[MAX_CURVE] = {};
  PLut* lut[MAX_CURVE] = {};
};
