// Grey: amount 0..128 moves R, G and B toward the pixel's grey level
// (29 R + 58 G + 13 B) / 100; 128 makes the picture fully grey.
#pragma once

#include <tessel/qfilter.h>

class QFilterGray : public QFilter {
 public:
  QFilterGray();
  void Do(QBitMap* bm) override;
};
