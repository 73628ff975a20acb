// VLoadingIndicator: a small square image in a corner of the screen that
// turns in 45-degree steps while the engine is busy (loading, or waiting
// for the network). Its owner sets the state; the scene paints it every
// frame in its 2-D set-up. Main thread only.
#pragma once

#include <tessel/qrect.h>

#include <cstdint>

class QTimer;

class VLoadingIndicator {
 public:
  enum State { OFF = 0, BUSY = 1, BUSY_NETWORK = 2, READY = 3 };

  VLoadingIndicator();
  ~VLoadingIndicator();
  VLoadingIndicator(const VLoadingIndicator&) = delete;
  VLoadingIndicator& operator=(const VLoadingIndicator&) = delete;

  void SetState(int s) { state = s; }
  int GetState() const { return state; }
  bool IsEnabled() const { return (flags & 1) != 0; }
  const QRect& GetPosition() const { return pos; }
  // The turn of the busy image, 0..7 (x 45 degrees); restarts the
  // stopwatch after a minute.
  int GetRotationStep();
  // The quad in window pixels (y is the top edge; OpenGL's y points up).
  void GetScreenRect(int windowHeight, QRect* out) const;
  void Paint();

 private:
  uint32_t flags = 1;                                   // bit 0: enabled
  int busyImage = 0, readyImage = 0, networkImage = 0;  // texture references
  QRect pos{0, 0, 100, 100};                            // virtual-screen units
  int state = OFF;
  QTimer* stopwatch;
};
