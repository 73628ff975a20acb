// Brightness: amount -100..100 moves R, G and B that many per cent of the
// way toward white (positive) or black (negative); alpha is kept.
#pragma once

#include <tessel/qfilter.h>

class QFilterBrightness : public QFilter {
 public:
  QFilterBrightness();
  void Do(QBitMap* bm) override;
};
