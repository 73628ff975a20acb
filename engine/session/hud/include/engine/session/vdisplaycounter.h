// VDisplayCounter: a persistent number (a count of runs on an installation,
// say) painted as an image panel with image digits. Its value is read from
// the engine's main settings when the manager is created and stored back
// (dspcounter.last_counter) when the counter dies; the tree then writes
// itself to its file. A host sets the value and paints it in its overlay
// pass.
//
// The image (data/images/counter.tga): the digits 0..9 and a blank cell side
// by side in the top 80 pixel rows, 46 pixels a cell; the panel background
// is the part below, from the bottom up to 0.6875 of the height.
// Positions are in the 800 x 600 virtual screen, y from the top.
//
// Main thread only (painting on the rendering context).
#pragma once

#include <tessel/qrect.h>

#include <cstdint>

class QInfo;

class VDisplayCounter {
 public:
  static constexpr int DIGITS = 5;
  static constexpr int MAX_COUNTER = 99999;
  static constexpr int CELL_PIXELS = 46;
  static constexpr int STRIP_PIXELS = 80;
  static constexpr int BLANK_CELL = 10;

  // One painted digit: its cell of the image and its quad (window pixels,
  // y up; (x, y) the lower-left corner).
  struct Cell {
    int cell;
    float x, y, w, h;
  };

  // settings: the tree to read (null: the manager's main tree).
  explicit VDisplayCounter(QInfo* settings = nullptr);
  ~VDisplayCounter();
  VDisplayCounter(const VDisplayCounter&) = delete;
  VDisplayCounter& operator=(const VDisplayCounter&) = delete;

  bool IsEnabled() const { return (flags & 1) != 0; }
  int32_t GetCounter() const { return counter; }
  // Kept within 0..MAX_COUNTER, which the five cells show.
  void SetCounter(int32_t n);
  int GetDivider() const { return divider; }
  const QRect& GetRect() const { return pos; }

  // Paints the panel at its place on the shell window (when enabled).
  void PaintCounter();
  // Paints the panel with its top-left corner at (x, y), window pixels with
  // y up.
  void Paint(float x, float y, float w, float h);
  // The five cells a panel at (x, y, w, h) shows (the digit row offset
  // included); the count written.
  int Layout(float x, float y, float w, float h, Cell out[DIGITS]) const;
  // The panel's top-left corner and size for a window of that height.
  void ScreenRect(int windowHeight, float* x, float* y, float* w, float* h) const;

 private:
  uint32_t flags = 0;
  int image = 0;  // texture reference, 0 when none
  QRect pos;
  float offX = 0, offY = 0;
  int divider = 1;
  int32_t counter = 0;
};
