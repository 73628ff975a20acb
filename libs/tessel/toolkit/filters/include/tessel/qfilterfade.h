// Fade: amount -100..100 moves alpha that many per cent of the way toward
// transparent (positive) or opaque (negative); R, G and B are kept.
#pragma once

#include <tessel/qfilter.h>

class QFilterFade : public QFilter {
 public:
  QFilterFade();
  void Do(QBitMap* bm) override;
};
