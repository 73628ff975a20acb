// DRasterDiscard: while one lives, OpenGL makes no pixel (GL_RASTERIZER_DISCARD:
// primitives are dropped before rasterisation and clears are ignored). The
// draw calls, their state changes and everything the program does around
// them still run. For a frame that is painted but never shown, where nothing
// reads its pixels back: everything that steps with the painting steps, and
// the software rasteriser's filling is saved.
//
// Needs OpenGL 3.0; on an older context (and when not asked for) it does
// nothing and the frame is rasterised as usual. Main thread, a context
// current; not nested.
#pragma once

class DRasterDiscard {
 public:
  explicit DRasterDiscard(bool on);
  ~DRasterDiscard();
  DRasterDiscard(const DRasterDiscard&) = delete;
  DRasterDiscard& operator=(const DRasterDiscard&) = delete;

  // Whether the current context can discard (OpenGL 3.0 or later).
  static bool IsSupported();
  // Whether this one discards.
  bool IsOn() const { return on; }

 private:
  bool on;
};
