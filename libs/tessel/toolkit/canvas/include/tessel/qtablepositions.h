// QTablePositions: cuts a width into up to 20 columns by ratios and hands
// out cell rectangles row by row, left to right.
#pragma once

#include <cstdint>

struct QRect;

class QTablePositions {
 public:
  static constexpr int MAX_COLUMNS = 20;

  QTablePositions(int x, int y, int width, const int* ratios, int count, int rowHeight);

  void Reset();
  void NextRow();
  // The current cell; the column advances. True when the call completed a
  // row (the next cell is the first of the next row).
  bool Next(QRect* r);

  int GetColumnCount() const { return count; }
  int GetColumnX(int i) const { return i >= 0 && i < count ? colX[i] : 0; }
  int GetColumnWidth(int i) const { return i >= 0 && i < count ? colWidth[i] : 0; }

 private:
  int32_t colX[MAX_COLUMNS];
  int32_t colWidth[MAX_COLUMNS];
  int32_t count;
  int32_t x, y;
  int32_t rowHeight;
  int32_t rowY;
  int32_t col;
};
