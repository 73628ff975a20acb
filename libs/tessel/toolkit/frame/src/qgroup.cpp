/*
 * Draws a titled frame around an area of its parent window. The constructors share Init, which
 * sets up colour, title and font and then creates the window; later changes to title or colour ask
 * for a repaint.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qfont.h>
#include <tessel/qgroup.h>
#include <tessel/qwindowmanager.h>

QGroup::QGroup(QWindow* parent_, const QRect& r, const char* title_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt) {
  Init(title_);
}

QGroup::QGroup(QWindow* parent_, const QRect& r, const qstring& title_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt) {
  Init(title_.cstr());
}

void QGroup::Init(const char* title_) {
  textColor = new QColor(0, 0, 0, 255);
  title = title_ ? title_ : "";
  font = app ? app->GetFont() : nullptr;
  fill = 1;
  Create();
}

QGroup::~QGroup() {
  delete textColor;
}

void QGroup::SetTitle(const char* t) {
  title = t ? t : "";
  Invalidate();
}

void QGroup::SetTextColor(const QColor& c) {
  textColor->Set(c);
  Invalidate();
}

void QGroup::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  const int fh = font ? font->GetHeight() : 0;
  if (title.IsEmpty() || !font) {
    cv->Outline(0, 0, rect.wid, rect.hgt);
    return;
  }
  // The top line runs through the middle of the title: a font height of 12 puts it at y 6.
  const int top = fh / 2;
  cv->Outline(0, top, rect.wid, rect.hgt - top);
  // The patch clears the line behind the title with 4 pixels to spare on each side: a text 40 wide
  // covers 10 to 50, the patch 6 to 54.
  const QRect patch(6, 0, int(font->GetWidth(title)) + 8, fh);
  if (QWindowManager* wm = app ? app->GetWindowManager() : nullptr) wm->PaintBackground(this, &patch);
  cv->SetFont(font);
  cv->SetColor(*textColor);
  cv->Text(title, 10, 0);
}
