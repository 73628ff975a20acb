// DDistorter: the projector warp. The user drags the 25 points of a 5 x 5
// control grid over the projected picture and the distorter turns the grid
// into a warp texture: for every pixel of the warped picture, where in the
// unwarped frame to read from (a 16-bit displacement per axis, x in red and
// green, y in blue and alpha, 32768 meaning none). The renderer applies it
// in its last pass. The editing mode has on-screen help, a test pattern and
// the edge blend's gamma and P on the wheel.
//
// Main thread with the GL context current.
#pragma once

#include <marl/dnonuniformhermitespline.h>
#include <tessel/qstring.h>
#include <tessel/qtimer.h>

#include <cstdint>

class DBitMapTexture;
class DEdgeBlend;
class QBitMap;
class QInfo;
struct QEvent;

class DDistorter {
 public:
  enum Flags { ENABLED = 1, EDITING = 2 };
  enum Mode { MODE_NORMAL = 0, MODE_EDGE_BLEND = 1, MODE_TEST_GRID = 2, MODES = 3 };
  static constexpr int GRID = 5, POINTS = GRID * GRID;
  // Milliseconds after the last point move before the warp is made again.
  static constexpr int REGENERATE_MS = 500;
  // Warp texture sides accepted from the settings.
  static constexpr int MIN_TEXTURE = 2, MAX_TEXTURE = 4096;
  static constexpr int PATTERN_WIDTH = 1024, PATTERN_HEIGHT = 512;
  struct Point {
    float x, y, spare;
  };

  DDistorter();
  ~DDistorter();
  DDistorter(const DDistorter&) = delete;
  DDistorter& operator=(const DDistorter&) = delete;

  void SetViewSize(int width, int height);
  // The tree and prefix are kept: Ctrl+S saves into them.
  void LoadSettings(QInfo* info, const char* prefix);
  bool SaveSettings(QInfo* info, const char* prefix);
  void Reset();
  void Generate();
  void StartEditing();
  void Update();
  void NextMode();
  int PickPoint(int x, int y) const;
  // The editing keys and mouse while editing; true when the event was used.
  bool ProcessEvent(const QEvent* event);
  void PaintPoints();
  void PaintOverlay();
  void Free();

  // The warp picture for the grid as it is; owned by the caller. Null when
  // disabled.
  QBitMap* MakeWarp();
  // The test pattern; owned by the caller.
  QBitMap* MakeTestPattern() const;
  // Sample k of n along an axis (0..1, about half a texel in from the ends).
  static float SamplePosition(int k, int n);
  // A displacement of -1..1 views as its 16-bit texel value.
  static int Encode(float displacement);

  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  bool IsEditing() const { return (flags & EDITING) != 0; }
  void Enable(bool on) { flags = on ? (flags | ENABLED) : (flags & ~ENABLED); }
  int GetMode() const { return mode; }
  int GetSelected() const { return selected; }
  void Select(int i) { selected = (i >= -1 && i < POINTS) ? i : -1; }
  float GetPointsAlpha() const { return pointsAlpha; }
  int GetTestAlpha() const { return testAlpha; }
  const Point& GetPoint(int i) const { return point[i]; }
  void SetPoint(int i, float x, float y);
  int GetTextureWidth() const { return textureWidth; }
  int GetTextureHeight() const { return textureHeight; }
  DBitMapTexture* GetTexture() const { return warpTexture; }
  DBitMapTexture* GetTestPatternTexture() const { return testTexture; }
  void SetEdgeBlend(DEdgeBlend* e) { edgeBlend = e; }
  DEdgeBlend* GetEdgeBlend() const { return edgeBlend; }
  // Times the warp was made (tests and statistics).
  int GetGenerations() const { return generations; }
  static float GetTolerance() { return tolerance; }

 private:
  void BuildTestPattern();

  int32_t flags;
  int32_t viewWidth, viewHeight;
  int32_t textureWidth, textureHeight;
  DBitMapTexture* warpTexture;
  int32_t selected;
  int32_t marked;
  QTimer editTimer;
  float pointsAlpha;
  int32_t mode;
  int32_t testAlpha;
  DBitMapTexture* testTexture;
  Point point[POINTS];
  DNonUniformHermiteSpline column[GRID * 2];
  DNonUniformHermiteSpline row[2];
  DEdgeBlend* edgeBlend;
  // Where Ctrl+S saves.
  QInfo* settings;
  qstring settingsPrefix;
  int32_t generations;

  static float tolerance;
};
