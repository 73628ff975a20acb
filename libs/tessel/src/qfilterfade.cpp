/*
 * Fades a 32-bit bitmap in place by sending the alpha byte of each pixel through a table.
 */
#include <tessel/qfilterfade.h>

#include <tessel/qbitmap.h>
#include <tessel/qcontrol.h>

QFilterFade::QFilterFade() {}

void QFilterFade::Do(QBitMap* bm) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  int a = amount->GetValue();
  if (a > 100) a = 100;
  if (a < -100) a = -100;
  if (a == 0) return;
  // At a = 50 alpha 200 becomes 100; at a = -50 it becomes 200 + 50 * 55 / 100 = 227.
  uint8_t table[256];
  for (int v = 0; v < 256; v++)
    table[v] = static_cast<uint8_t>(a > 0 ? v * (100 - a) / 100 : v + (-a) * (255 - v) / 100);
  uint8_t* p = bm->GetBuffer();
  for (int n = bm->GetWidth() * bm->GetHeight(); n > 0; n--, p += 4) p[3] = table[p[3]];
}
