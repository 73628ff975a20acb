// WorldAutoExposure: measures the average luminance of the off-screen image
// by downsampling it level by level and reading back the last level, turns
// it into a target exposure (gradient / luminance + offset, clamped) and
// lets the exposure follow the target with a first-order filter, one step
// per elapsed millisecond. The scene copies the measurement and the
// exposure into its shader parameters after each update.
//
// Owned by the renderer; measures only once Create gave it the motion
// blur's render target. Main thread only.
#pragma once

#include <tessel/qtimer.h>

#include <cstdint>

class DFBOTexture;
class QInfo;
class WorldRenderer;

class WorldAutoExposure {
 public:
  enum { MAX_LEVELS = 20, MAX_LEVEL_SIZE = 512, PROBE_FRAMES = 10 };

  WorldAutoExposure();
  ~WorldAutoExposure();
  WorldAutoExposure(const WorldAutoExposure&) = delete;
  WorldAutoExposure& operator=(const WorldAutoExposure&) = delete;

  // The keys under the prefix ("renderer.auto_exposure").
  void LoadSettings(QInfo* info, const char* prefix);
  // Builds the downsampling chain for the base target.
  void Create(DFBOTexture* base, WorldRenderer* renderer);
  // Adapts and, when due, measures.
  void Update();
  // Target, exposure and filter value := value.
  void SetExposure(float value);
  // The probed pixel's luminance; the next PROBE_FRAMES measurements probe
  // it again.
  float GetProbeLuminance();
  // The average luminance of the base (0 without one).
  float Measure();

  // The target exposure for a measured luminance (above 0).
  float TargetFor(float luminance) const;
  // The filter's steps for elapsed milliseconds t (at most 100 per call).
  void Adapt(int32_t t);

  float GetLuminance() const { return luminance; }
  float GetExposure() const { return exposure; }
  float GetTarget() const { return target; }
  void SetTarget(float t) { target = t; }
  int GetLastLevel() const { return lastLevel; }
  DFBOTexture* GetLevel(int i) const { return (i >= 0 && i < MAX_LEVELS) ? level[i] : nullptr; }
  int GetTimePerSample() const { return timePerSample; }
  float GetGain() const { return gain; }
  float GetMinimum() const { return minimum; }
  float GetMaximum() const { return maximum; }
  const float* GetProbePixel() const { return probePixel; }

  // Luminance of a sum of pixel values (0.59 g + 0.28 r + 0.13 b).
  static float Luminance(float r, float g, float b) { return 0.59f * g + 0.28f * r + 0.13f * b; }
  // Average of the finite values of the first n RGBA float pixels, as a
  // luminance.
  static float AverageLuminance(const float* rgba, int n);

 private:
  DFBOTexture* base;
  DFBOTexture* level[MAX_LEVELS];
  int32_t lastLevel;
  float probePixel[4];
  float probeLuminance;
  int32_t probeFrames;
  int32_t programs[3];  // downsample vertex, fragment, a third never loaded
  WorldRenderer* renderer;
  QTimer timer;
  int32_t timePerSample;
  float luminance;
  float filterValue, gain;
  float offset, gradient;
  float minimum, maximum;
  float target;
  float exposure;
  int32_t lastUpdate;
};
