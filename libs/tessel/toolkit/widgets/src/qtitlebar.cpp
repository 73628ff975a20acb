/*
 * Draws a title over a horizontal strip with a colour gradient, placed 2 pixels inside the parent
 * and 4 narrower than it. The height follows the font, the given one or else the application's.
 * The bar owns a copy of the title, replaced by SetTitle and freed at the end.
 */
#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qfont.h>
#include <tessel/qtitlebar.h>

namespace {
// Without a font the height is 0, which leaves a bar of 4 pixels.
int FontHeight(QFont* f) {
  return f ? f->GetHeight() : 0;
}
}  // namespace

QTitleBar::QTitleBar(QWindow* parent_, const char* title_, QFont* font_)
    : QWindow(parent_, 2, 2, parent_ ? parent_->GetWidth() - 4 : 0, 0),
      font(font_ ? font_ : (app ? app->GetFont() : nullptr)),
      title(title_ ? qstrdup(title_) : nullptr) {
  SetSize(rect.wid, FontHeight(font) + 4);
  SetName(title_);
  SetMotionCompression(true);
  Create();
  SetEventMask(7);
}

QTitleBar::~QTitleBar() {
  qfree(title);
}

void QTitleBar::SetTitle(const char* t) {
  qfree(title);
  title = t ? qstrdup(t) : nullptr;
  SetName(t);
  Invalidate();
}

void QTitleBar::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  const QColor dark(10, 36, 106, 255), light(126, 172, 220, 255);
  cv->RectfillGradient(0, 0, rect.wid, rect.hgt, dark, dark, light, light);
  if (!title) return;
  if (font) cv->SetFont(font);
  cv->SetColor(QCanvas::PX_WHITE);
  cv->Text(title, 4, 2);
}
