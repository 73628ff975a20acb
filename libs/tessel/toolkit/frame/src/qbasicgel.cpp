#include <tessel/qbasicgel.h>

namespace {
int g_defaultGroup = 0;
}

void QBasicGel::SetDefaultGroup(int g) {
  g_defaultGroup = g;
}

int QBasicGel::GetDefaultGroup() {
  return g_defaultGroup;
}

QBasicGel::QBasicGel(int flags_)
    : x(0), y(0), z(0), wid(0), hgt(0), flags(flags_), group(g_defaultGroup), cv(nullptr) {}

QBasicGel::~QBasicGel() {}

void QBasicGel::SetPosition(int nx, int ny, int nz) {
  x = nx;
  y = ny;
  z = nz;
}

void QBasicGel::Paint() {
  // The base kind has nothing to draw; it only asks its size.
  (void)GetWidth();
  (void)GetHeight();
}
