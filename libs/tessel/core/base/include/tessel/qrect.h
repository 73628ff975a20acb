// QRect: an integer rectangle (x, y, width, height) of the GUI and of
// screen-space layouts.
#pragma once

#include <cstdint>

struct QRect {
  int32_t x, y, wid, hgt;

  QRect() : x(0), y(0), wid(0), hgt(0) {}
  QRect(int x_, int y_, int w, int h) : x(x_), y(y_), wid(w), hgt(h) {}

  void SetXY(int nx, int ny) {
    x = nx;
    y = ny;
  }
  void SetSize(int w, int h) {
    wid = w;
    hgt = h;
  }
  int GetX() const { return x; }
  int GetY() const { return y; }
  int GetWidth() const { return wid; }
  int GetHeight() const { return hgt; }

  bool Contains(int px, int py) const;
  void Inset(int n);  // sizes never below 1
  void Outset(int n);
  bool Intersects(const QRect& o) const;
  void Union(const QRect& o);
  void Intersect(const QRect& o);
  bool operator==(const QRect& o) const { return x == o.x && y == o.y && wid == o.wid && hgt == o.hgt; }
};
static_assert(sizeof(QRect) == 16, "QRect is four 32-bit integers");
