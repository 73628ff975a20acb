// QCursor: the shell's cursor object. The arrow is the system's own; showing
// a QCursor on a window does nothing here. Visibility is the OS window's
// business (QXWindow::HideCursor, QXWindow::ShowCursor).
#pragma once

#include <tessel/qobject.h>

class QXWindow;

class QCursor : public QObject {
 public:
  int width = 32, height = 32;

  QCursor(int = 0, int = 0) {}
  const char* ClassName() const override { return "QCursor"; }
  void ShowOn(QXWindow*) {}
};
