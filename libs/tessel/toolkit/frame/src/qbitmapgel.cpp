/*
 * Draws a bitmap as a sprite, whole or in part; the bitmap sets the sprite's size, and null makes
 * it 0 x 0.
 */
#include <tessel/qbitmap.h>
#include <tessel/qbitmapgel.h>
#include <tessel/qcanvas.h>

QBitMapGel::QBitMapGel(QBitMap* bm, bool blend_, int flags_) : QGel(flags_), bitmap(nullptr), blend(blend_) {
  SetBitMap(bm);
}

void QBitMapGel::SetBitMap(QBitMap* bm) {
  bitmap = bm;
  SetSize(bm ? bm->GetWidth() : 0, bm ? bm->GetHeight() : 0);
  Invalidate();
}

void QBitMapGel::Paint() {
  if (IsHidden() || !bitmap || !cv) return;
  cv->Blit(bitmap, 0, 0, wid, hgt, x, y, blend);
}

// r is relative to the sprite: 10, 5 in a sprite at 100, 50 lands at 110, 55.
void QBitMapGel::PaintPart(const QRect& r) {
  if (IsHidden() || !bitmap || !cv) return;
  cv->Blit(bitmap, r.x, r.y, r.wid, r.hgt, x + r.x, y + r.y, blend);
}
