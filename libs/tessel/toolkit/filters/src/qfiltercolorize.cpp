/*
 * Tints a 32-bit picture in place, using the amount only as an on/off switch.
 */
#include <tessel/qfiltercolorize.h>

#include <tessel/qbitmap.h>
#include <tessel/qcontrol.h>
#include <tessel/qdebug.h>

QFilterColorize::QFilterColorize(const QColor& color) : tint(0) {
  SetColor(color);
}

void QFilterColorize::SetColor(const QColor& color) {
  tint = QColor((color.GetRGBA() & 0xFFFFFF00u) | 0xFF);
}

void QFilterColorize::Do(QBitMap* bm) {
  qdbg("QFilter0Colorize\n");
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  if (amount->GetValue() == 0) return;
  const int tr = tint.GetR(), tg = tint.GetG(), tb = tint.GetB();
  uint8_t* p = bm->GetBuffer();
  for (int n = bm->GetWidth() * bm->GetHeight(); n > 0; n--, p += 4) {
    // The weights add up to 100, so e stays within 0..255. Pure red (255, 0, 0) gives 7395 / 100 =
    // 73, and a tint red of 200 then yields 57.
    const int e = (29 * p[0] + 58 * p[1] + 13 * p[2]) / 100;
    p[0] = static_cast<uint8_t>(tr * e / 255);
    p[1] = static_cast<uint8_t>(tg * e / 255);
    p[2] = static_cast<uint8_t>(tb * e / 255);
  }
}
