// QDraw: a window that paints through a callback and asks for its own OS
// window (event mask 7). Without a parent it is a top-level OS window (the
// shell); with one it is drawn inside its ancestor's OS window like any
// soft window (one OS window per program on this platform).
//
// Main thread only.
#pragma once

#include <tessel/qwindow.h>

class QDraw : public QWindow {
 public:
  typedef void (*PaintProc)(QDraw* w, void* user);

  QDraw(QWindow* parent, int x, int y, int width, int height, PaintProc paint = nullptr,
        void* user = nullptr);
  const char* ClassName() const override { return "QDraw"; }

  // Calls the paint callback when one is set.
  void Paint(QRect* r = nullptr) override;
  // Presents the back buffer of its OS window (or its ancestor's).
  virtual void Swap();

  void SetPaintProc(PaintProc paint, void* user);
  // Writes the window's pixels as a 32-bit TGA file (alpha 255). The
  // pixels are read at once from the buffer the window draws into; the
  // frame's F11 screenshots wait for a complete frame instead
  // (QApp::QueueScreenshot). False when the file cannot be written.
  bool Screenshot(const char* fileName);

 protected:
  PaintProc paintProc;
  void* userData;
};
