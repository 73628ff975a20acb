// Colorize: any non-zero amount tints fully: each pixel becomes the tint
// scaled by its brightness (29 R + 58 G + 13 B) / 100; alpha is kept.
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qfilter.h>

class QFilterColorize : public QFilter {
 public:
  explicit QFilterColorize(const QColor& tint);
  void Do(QBitMap* bm) override;
  // Replaces the tint by the colour's R, G, B with alpha 255.
  void SetColor(const QColor& color);
  const QColor& GetColor() const { return tint; }

 private:
  QColor tint;
};
