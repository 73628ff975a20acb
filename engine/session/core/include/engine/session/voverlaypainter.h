// VOverlayPainter: an overlay that a later part of the engine puts into a
// manager slot (the motion test screen) and that the scene paints in its
// 2-D pass, after the 3-D world.
//
// Main thread.
#pragma once

class VOverlayPainter {
 public:
  virtual ~VOverlayPainter() = default;
  virtual void Paint() = 0;
};
