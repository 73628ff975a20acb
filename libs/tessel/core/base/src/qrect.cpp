/*
 * Does integer arithmetic on rectangles held as a corner plus width and height. Right and bottom
 * edges are exclusive: x 10 with wid 5 covers 10 to 14.
 */
#include <tessel/qrect.h>

#include <algorithm>

bool QRect::Contains(int px, int py) const {
  // 64-bit sums: x+width may pass the 32-bit range.
  return px >= x && int64_t(px) < int64_t(x) + wid && py >= y && int64_t(py) < int64_t(y) + hgt;
}

void QRect::Inset(int n) {
  x += n;
  y += n;
  // Sizes stop at 1: a width of 5 inset by 3 would be -1 and becomes 1.
  wid = std::max(wid - 2 * n, 1);
  hgt = std::max(hgt - 2 * n, 1);
}

void QRect::Outset(int n) {
  x -= n;
  y -= n;
  wid += 2 * n;
  hgt += 2 * n;
}

bool QRect::Intersects(const QRect& o) const {
  return int64_t(x) < int64_t(o.x) + o.wid && int64_t(o.x) < int64_t(x) + wid &&
         int64_t(y) < int64_t(o.y) + o.hgt && int64_t(o.y) < int64_t(y) + hgt;
}

void QRect::Union(const QRect& o) {
  int x1 = std::min(x, o.x), y1 = std::min(y, o.y);
  int x2 = std::max(x + wid, o.x + o.wid), y2 = std::max(y + hgt, o.y + o.hgt);
  x = x1;
  y = y1;
  wid = x2 - x1;
  hgt = y2 - y1;
}

void QRect::Intersect(const QRect& o) {
  int x1 = std::max(x, o.x), y1 = std::max(y, o.y);
  int x2 = std::min(x + wid, o.x + o.wid), y2 = std::min(y + hgt, o.y + o.hgt);
  x = x1;
  y = y1;
  // Rectangles that only touch have no common area, so the size becomes zero.
  if (x2 <= x1 || y2 <= y1) {
    wid = hgt = 0;
  } else {
    wid = x2 - x1;
    hgt = y2 - y1;
  }
}
