// DEdgeBlend: darkens the strips at the left and right edges of a
// projector's picture with alpha ramps, so that two overlapping projectors
// add up to an even brightness, and draws a test pattern for adjusting them.
// The ramps are shaped by an exponent P and a gamma; the renderer draws them
// over the finished frame, the projector warp edits P and gamma.
//
// Main thread with the GL context current.
#pragma once

#include <tessel/qrect.h>

#include <cstdint>

class DBitMapTexture;
class QBitMap;
class QInfo;

class DEdgeBlend {
 public:
  enum Flags { ENABLED = 1, TEST_PATTERN = 2 };
  enum Sides { LEFT = 1, RIGHT = 2 };
  static constexpr int TEXTURES = 4;
  static constexpr int RAMP_WIDTH = 256, RAMP_HEIGHT = 512;
  static constexpr int PATTERN_WIDTH = 1024, PATTERN_HEIGHT = 512;
  // P and gamma stay within these: a gamma of 0 or below, or a negative P,
  // gives ramps outside 0..1.
  static constexpr float MIN_GAMMA = 0.05f, MAX_GAMMA = 10.0f, MAX_P = 20.0f;

  DEdgeBlend();
  ~DEdgeBlend();
  DEdgeBlend(const DEdgeBlend&) = delete;
  DEdgeBlend& operator=(const DEdgeBlend&) = delete;

  void LoadSettings(QInfo* info, const char* prefix);
  // P and gamma into the tree (the file is the owner's to write).
  void SaveSettings(QInfo* info, const char* prefix) const;

  // The ramp of each blended side.
  void BuildRamps();
  void BuildRamp(int index);
  void BuildTestPattern();
  void TestPatternOn();
  void TestPatternOff() { flags &= ~TEST_PATTERN; }
  void SetTestAlpha(int a);
  void Paint();

  // Alpha of the strip at x in 0..1 (0 at the picture's outer edge).
  float Ramp(float x) const;
  // The pictures the textures are made of; owned by the caller.
  QBitMap* MakeRamp(int index) const;
  QBitMap* MakeTestPattern() const;

  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  void Enable(bool on) { flags = on ? (flags | ENABLED) : (flags & ~ENABLED); }
  bool IsTestPatternOn() const { return (flags & TEST_PATTERN) != 0; }
  int GetSides() const { return sides; }
  void SetSides(int s) { sides = s; }
  float GetP() const { return p; }
  float GetGamma() const { return gamma; }
  // Both are held within their bounds.
  void SetP(float v);
  void SetGamma(float v);
  float GetWidth() const { return width; }
  void SetWidth(float w) { width = w; }
  int GetTestAlpha() const { return testAlpha; }
  DBitMapTexture* GetTexture(int i) const { return (i >= 0 && i < TEXTURES) ? texture[i] : nullptr; }
  DBitMapTexture* GetTestPatternTexture() const { return testTexture; }

 private:
  int32_t flags;
  int32_t sides;
  QRect rect;  // unused
  DBitMapTexture* texture[TEXTURES];
  DBitMapTexture* testTexture;
  int32_t testAlpha;
  float p;
  float gamma;
  float width;
};
