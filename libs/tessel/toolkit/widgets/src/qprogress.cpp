/*
 * Draws a progress bar with an optional caption. SetProgress stores a count and its total,
 * GetBarLength turns them into pixels, and Paint lays the white bar on a grey field and the
 * caption over both.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qfont.h>
#include <tessel/qprogress.h>
#include <tessel/qstring.h>

#include <algorithm>
#include <cstdint>

namespace {
// Window flag the bar sets.
constexpr int kWindowFlag = 0x20;
}  // namespace

QProgress::QProgress(QWindow* parent_, const QRect& r, const char* text_)
    : QWindow(parent_, r.x, r.y, r.wid, r.hgt),
      colors{new QColor(40, 40, 40, 255), new QColor(70, 70, 70, 255), new QColor(0, 0, 0, 255)},
      text(text_ ? new qstring(text_) : nullptr),
      font(app ? app->GetFont() : nullptr),
      alignment(0),
      current(0),
      total(1) {
  SetEventMask(0);
  SetFlags(kWindowFlag);
  Create();
}

QProgress::~QProgress() {
  for (QColor* c : colors) delete c;
  delete text;
}

void QProgress::SetText(const char* t) {
  delete text;
  // Null becomes an empty caption, which Paint treats like having none.
  text = new qstring(t ? t : "");
  Invalidate();
}

const char* QProgress::GetText() const {
  return text ? text->cstr() : "";
}

void QProgress::SetTextColor(const QColor& c) {
  colors[2]->Set(c);
  Invalidate();
}

void QProgress::SetProgress(int cur, int tot, bool repaint) {
  current = cur;
  total = tot;
  // Keeps the bar's product within 32 bits (the count is what multiplies).
  while (current > MAX_COUNT) {
    current /= 10;
    // Both are cut by the same factor, so their ratio holds apart from rounding.
    total /= 10;
  }
  if (repaint) Invalidate();
}

int QProgress::GetBarLength() const {
  const int full = rect.wid - 8;
  // A total of 0 counts as finished, which also avoids the division. Otherwise, in a window 200
  // wide, 1 of 4 gives 192 * 1 / 4 = 48 pixels. The clamp below keeps the bar inside the field
  // when the count is past the total.
  if (total == 0) return std::max(full, 0);
  const int64_t len = int64_t(full) * current / total;
  return int(std::clamp<int64_t>(len, 0, std::max(full, 0)));
}

void QProgress::Paint(QRect*) {
  if (!IsVisible() || !cv) return;
  const int w = rect.wid, h = rect.hgt;
  PaintBackground();
  cv->OutlinePressed(0, 0, w, h);
  cv->SetColor(140, 140, 140, 255);
  cv->Rectfill(2, 2, w - 4, h - 4);
  const int len = GetBarLength();
  if (len > 0) {
    cv->SetColor(255, 255, 255, 255);
    cv->Rectfill(4, 4, len, h - 8);
  }
  if (!text || text->IsEmpty() || !font) return;
  int mode = 0;
  if (alignment == 0)
    mode = QCanvas::TEXT_CENTERX | QCanvas::TEXT_CENTERY;
  else if (alignment == 1 || alignment == 2)
    mode = QCanvas::TEXT_CENTERY;
  cv->SetFont(font);
  cv->SetColor(*colors[2]);
  cv->TextML(text->cstr(), QRect(0, 0, w, h), mode);
}
