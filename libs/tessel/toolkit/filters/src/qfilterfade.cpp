#include <tessel/qfilterfade.h>

#include <tessel/qbitmap.h>
#include <tessel/qcontrol.h>

QFilterFade::QFilterFade() {}

void QFilterFade::Do(QBitMap* bm) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  // Positive amounts fade out: the brightness rule with the sign reversed.
  uint8_t table[256];
  if (!PercentTable(amount->GetValue(), true, table)) return;
  uint8_t* p = bm->GetBuffer();
  for (int n = bm->GetWidth() * bm->GetHeight(); n > 0; n--, p += 4) p[3] = table[p[3]];
}
