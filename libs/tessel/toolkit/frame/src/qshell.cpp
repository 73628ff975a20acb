/*
 * Paints a window's background through the window manager, unless NO_BACKGROUND is set, and then
 * an outline on top of it. An expose event repaints the whole window at once.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

namespace {
void PaintShell(QDraw* d, void*) {
  d->Paint(nullptr);
}
}  // namespace

QShell::QShell(QWindow* parent_, int x, int y, int width, int height)
    : QDraw(parent_, x, y, width, height, PaintShell, nullptr) {}

void QShell::Paint(QRect*) {
  if (!(flags & NO_BACKGROUND) && app && app->GetWindowManager())
    app->GetWindowManager()->PaintBackground(this, nullptr);
  if (cv) cv->Outline(0, 0, rect.wid, rect.hgt);
}

bool QShell::EvExpose(int, int, int, int) {
  Paint(nullptr);
  return true;
}
