// QShell: the program's one OS window, made by QApp::Create. It paints the
// window manager's background and the raised outline over itself.
//
// Main thread only.
#pragma once

#include <tessel/qdraw.h>

class QShell : public QDraw {
 public:
  QShell(QWindow* parent, int x, int y, int width, int height);
  const char* ClassName() const override { return "QShell"; }

  // Background (unless the window paints none) and the raised outline.
  void Paint(QRect* r = nullptr) override;
  bool EvExpose(int x, int y, int width, int height) override;
};
