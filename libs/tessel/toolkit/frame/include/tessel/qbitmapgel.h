// QBitMapGel: a sprite that draws a bitmap (not owned) at its position,
// blended by its alpha when asked. Its size is the bitmap's.
//
// Main thread only.
#pragma once

#include <tessel/qgel.h>

class QBitMap;

class QBitMapGel : public QGel {
 public:
  explicit QBitMapGel(QBitMap* bm, bool blend = true, int flags = 0);
  const char* ClassName() const override { return "QBitMapGel"; }

  void Paint() override;
  // The part r (sprite coordinates) again, where a moving sprite uncovered
  // it.
  void PaintPart(const QRect& r) override;
  void SetBitMap(QBitMap* bm);
  QBitMap* GetBitMap() const { return bitmap; }

 private:
  QBitMap* bitmap;
  bool blend;
};
