/*
 * Builds a table from the amount's current value and maps R, G and B through it in place, so
 * repeated calls on one picture add up.
 */
#include <tessel/qfilterbrightness.h>

#include <tessel/qbitmap.h>
#include <tessel/qcontrol.h>

QFilterBrightness::QFilterBrightness() {}

void QFilterBrightness::Do(QBitMap* bm) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  uint8_t table[256];
  if (!PercentTable(amount->GetValue(), false, table)) return;
  uint8_t* p = bm->GetBuffer();
  for (int n = bm->GetWidth() * bm->GetHeight(); n > 0; n--, p += 4) {
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  }
}
