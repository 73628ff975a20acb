/*
 * Moves the first three bytes of each 32-bit pixel towards their weighted grey in place, by amount
 * / 128, leaving the fourth byte alone.
 */
#include <tessel/qfiltergray.h>

#include <tessel/qbitmap.h>
#include <tessel/qcontrol.h>

namespace {

// Weighted channel tables of the grey level, built once per process.
struct GrayTables {
  uint8_t r29[256], g58[256], b13[256];
  GrayTables() {
    for (int v = 0; v < 256; v++) {
      r29[v] = static_cast<uint8_t>(29 * v / 100);
      g58[v] = static_cast<uint8_t>(58 * v / 100);
      b13[v] = static_cast<uint8_t>(13 * v / 100);
    }
  }
};

const GrayTables& Tables() {
  static const GrayTables t;
  return t;
}

}  // namespace

QFilterGray::QFilterGray() {}

void QFilterGray::Do(QBitMap* bm) {
  if (!bm || !bm->GetBuffer() || bm->GetDepth() != 32) return;
  int a = amount->GetValue();
  // Outside 0 to 128 the blend would overshoot grey or move away from it.
  if (a > 128) a = 128;
  if (a < 0) a = 0;
  const GrayTables& t = Tables();
  uint8_t* p = bm->GetBuffer();
  for (int n = bm->GetWidth() * bm->GetHeight(); n > 0; n--, p += 4) {
    // Each product is truncated separately, so white gives 73 + 147 + 33 = 253.
    const int grey = t.r29[p[0]] + t.g58[p[1]] + t.b13[p[2]];
    for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>(p[c] + a * (grey - p[c]) / 128);
  }
}
