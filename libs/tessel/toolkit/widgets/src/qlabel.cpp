/*
 * Shows a picture loaded through QImage, or text of one or more lines. The constructor picks the
 * content and sizes the window to it; Paint then draws a texture if there is one, else the bitmap,
 * else the text. A button press is passed on at once as a CLICK event.
 */
#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qevent.h>
#include <tessel/qfont.h>
#include <tessel/qimage.h>
#include <tessel/qlabel.h>

#include <algorithm>
#include <cstring>

QLabel::QLabel(QWindow* parent_, const QRect& r, const char* text_, int flags_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt),
      textColor(new QColor(0, 0, 0, 255)),
      text(text_ ? qstrdup(text_) : nullptr),
      bitmap(nullptr),
      image(nullptr),
      blank(nullptr),
      font(app ? app->GetFont() : nullptr),
      style(0) {
  if (flags_ & IMAGE) {
    image = new QImage(text_ ? text_ : "");
    if (image->IsRead()) {
      // Here bitmap is an alias of image, and below of blank, so the destructor deletes those two
      // and leaves bitmap alone.
      bitmap = image;
    } else {
      blank = new QBitMap(32, BLANK_SIZE, BLANK_SIZE);
      bitmap = blank;
    }
    SetSize(bitmap->GetWidth(), bitmap->GetHeight());
  } else {
    int lines = 1;
    // One line plus one per newline: "a\nb" gives 2, and empty text still takes the height of one
    // line.
    for (const char* p = text; p && *p; p++) lines += *p == '\n';
    SetSize(TextWidth(), (font ? font->GetHeight() : 0) * lines);
  }
  Create();
  SetEventMask(1);
}

QLabel::~QLabel() {
  delete textColor;
  qfree(text);
  delete image;
  delete blank;
}

int QLabel::TextWidth() const {
  if (!text || !font) return 0;
  float widest = 0;
  const char* p = text;
  for (;;) {
    const char* nl = std::strchr(p, '\n');
    const int len = nl ? int(nl - p) : int(std::strlen(p));
    // Empty lines add no width, such as the one after a trailing newline.
    if (len > 0) widest = std::max(widest, font->GetWidth(p, len));
    if (!nl) break;
    p = nl + 1;
  }
  return int(widest);
}

void QLabel::SetText(const char* t) {
  qfree(text);
  text = t ? qstrdup(t) : nullptr;
  SetSize(TextWidth(), font ? font->GetHeight() : 0);
}

void QLabel::SetFont(QFont* f) {
  font = f;
  if (text) SetSize(TextWidth(), font ? font->GetHeight() : 0);
}

void QLabel::SetTextColor(const QColor& c) {
  textColor->Set(c);
  Invalidate();
}

void QLabel::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  if (texture) {
    PaintTexture();
    return;
  }
  if (bitmap) {
    cv->Blit(bitmap, 0, 0, -1, -1, 0, 0, true);
    return;
  }
  if (!text) return;
  if (font) cv->SetFont(font);
  cv->SetColor(*textColor);
  QRect r(0, 0, rect.wid, rect.hgt);
  cv->TextML(text, r, 0);
  if (style & BOLD) {
    // Bold is made by a second pass one pixel to the left.
    r.x--;
    cv->TextML(text, r, 0);
  }
}

bool QLabel::EvButtonPress(int, int, int) {
  QEvent e;
  e.type = QEvent::CLICK;
  e.win = this;
  SendEvent(&e);
  return true;
}
