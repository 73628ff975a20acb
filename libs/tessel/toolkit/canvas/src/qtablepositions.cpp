/*
 * Splits a pixel width into columns in proportion to integer ratios, then hands out cell
 * rectangles one by one, left to right and row by row.
 */
#include <tessel/qtablepositions.h>

#include <tessel/qdebug.h>
#include <tessel/qrect.h>

QTablePositions::QTablePositions(int x_, int y_, int width, const int* ratios, int count_, int rowHeight_)
    : colX{}, colWidth{}, count(count_), x(x_), y(y_), rowHeight(rowHeight_), rowY(0), col(0) {
  if (count > MAX_COLUMNS) {
    qwarn("QTablePositions:ctor; cols (%d) exceeds max %d", count, MAX_COLUMNS);
    count = MAX_COLUMNS;
  }
  if (width < 1) {
    qwarn("QTablePositions: ctor; width (%d) should be >=1", width);
    width = 1;
  }
  int64_t sum = 0;
  for (int i = 0; i < count && ratios; i++) sum += ratios[i];
  if (count < 1 || sum <= 0) {
    qwarn("QTablePositions: ratios add up to <=0");
    sum = 1;
  }
  if (count < 0) count = 0;
  int at = 0;
  for (int i = 0; i < count; i++) {
    // Division truncates: width 100 with ratios 1, 1, 1 gives columns of 33 at 0, 33 and 66,
    // leaving one pixel unused.
    colWidth[i] = static_cast<int32_t>(static_cast<int64_t>(width) * (ratios ? ratios[i] : 0) / sum);
    colX[i] = at;
    at += colWidth[i];
  }
}

void QTablePositions::Reset() {
  rowY = 0;
  col = 0;
}

void QTablePositions::NextRow() {
  rowY += rowHeight;
  col = 0;
}

// True means the cell just given ended its row and the cursor has moved to the next; a null r
// still advances.
bool QTablePositions::Next(QRect* r) {
  if (count < 1) return false;
  if (r) *r = QRect(x + colX[col], y + rowY, colWidth[col], rowHeight);
  if (++col >= count) {
    rowY += rowHeight;
    col = 0;
    return true;
  }
  return false;
}
