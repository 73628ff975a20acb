/*
 * Presents the application's sprite list as a picture inside a parent window, optionally altered
 * on its way to the screen. The constructor fixes the size and then puts a frame round it. Both
 * paint helpers take the list from app and do nothing while there is none. Swap applies the
 * line-skip and grid flags to the canvas itself, just before it is presented.
 */
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qgellist.h>
#include <tessel/qgroup.h>

#include <cstdlib>
#include <cstring>

namespace {
// The line-skipping display shows 432 of the 576 rows, 72 rows down.
constexpr int kRows = 576, kShown = 432, kTop = 72, kWidth = 768;

void PaintSprites(QDraw*, void*) {
  if (app && app->GetGelList()) app->GetGelList()->PaintAll();
}

void RepaintSprites() {
  if (app && app->GetGelList()) app->GetGelList()->PaintAll();
}
}  // namespace

QBC::QBC(QWindow* parent_, int kind, int x, int y, int width, int height)
    : QDraw(parent_, x, y, 640, 480, PaintSprites, nullptr), bcFlags(0), frame(nullptr), alphaBuffer(false) {
  // An unknown kind keeps the 640 x 480 passed to QDraw. The size must be settled before the frame
  // is made: 768 x 576 at 45, 45 gets a frame of 772 x 580 at 43, 43.
  switch (kind) {
    case KIND_PAL_SQUARE:
      SetSize(768, 576);
      break;
    case KIND_VGA:
      SetSize(640, 480);
      break;
    case KIND_PAL:
      SetSize(720, 576);
      break;
    case KIND_SXGA:
      SetSize(1280, 1024);
      break;
    case KIND_GIVEN:
      SetSize(width, height);
      break;
  }
  const char* bugs = std::getenv("QBUGS");
  if (bugs && std::strstr(bugs, "ONEGL")) {
    qwarn("QBC: Soft window for Banshee!\n");
    MakeSoftWindow();
  }
  // The frame round it, in the parent.
  if (parent_) frame = new QGroup(parent_, QRect(x - 2, y - 2, rect.wid + 4, rect.hgt + 4));
  eventMask = 7;
}

QBC::~QBC() {
  delete frame;
  frame = nullptr;
}

// Takes ownership of g and deletes the frame before it; null leaves none.
void QBC::SetFrame(QGroup* g) {
  if (g == frame) return;
  delete frame;
  frame = g;
}

void QBC::SetLineSkip(bool on) {
  if (on)
    bcFlags |= LINE_SKIP;
  else
    bcFlags &= ~LINE_SKIP;
  RepaintSprites();
}

void QBC::SetGrid(bool on) {
  if (on) {
    bcFlags |= GRID;
  } else {
    bcFlags &= ~GRID;
    // The grid lines were drawn into the canvas, so only a repaint removes them.
    RepaintSprites();
  }
}

bool QBC::SwitchToAlpha() {
  qdbg("QBC:SwitchToAlpha\n");
  if (!alphaBuffer) {
    qerr("QBC:SwitchToAlpha() only supported on SGI");
    return false;
  }
  return true;
}

void QBC::Swap() {
  QCanvas* c = cv;
  if (c && (bcFlags & LINE_SKIP)) {
    c->SetBlending(false);
    // Every fourth row goes: rows 4k..4k+2 become rows 3k..3k+2.
    for (int k = 1; 4 * k < kRows; k++) c->CopyArea(0, 4 * k, rect.wid, 3, 0, 3 * k);
    c->CopyArea(0, 0, rect.wid, kShown, 0, kTop);
    c->ClearRect(0, 0, kWidth, kTop);
    c->ClearRect(0, kTop + kShown, kWidth, kTop);
  }
  if (c && (bcFlags & GRID)) {
    const int w = rect.wid, h = rect.hgt;
    c->SetColor(255, 255, 255, 255);
    c->SetLineStipple(0x3333, 1);
    c->Line(48, 32, w - 49, 32);
    c->Line(w - 49, 32, w - 49, h - 33);
    c->Line(w - 49, h - 33, 48, h - 33);
    c->Line(48, h - 33, 48, 32);
    c->SetLineStipple(0xF0F0, 2);
    c->Line(w / 2, 0, w / 2, h - 1);
    c->Line(0, h / 2, w - 1, h / 2);
    c->LineStippleOff();
  }
  QDraw::Swap();
  if (c && (bcFlags & LINE_SKIP)) {
    // Spreads the rows out again, bottom up so that no source row is overwritten before it is
    // read. A dropped row gets a copy of the row below it: row 7 shows what was row 8.
    c->CopyArea(0, kTop, rect.wid, kShown, 0, 0);
    for (int n = kShown - 3, a = kRows - 4; n >= 3; n -= 3, a -= 4) c->CopyArea(0, n, rect.wid, 4, 0, a);
  }
}
