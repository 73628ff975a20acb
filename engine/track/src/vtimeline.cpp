/*
 * Tests whether a movement between two positions crosses a timing line, using an upright plane
 * through its two ends. Set() prepares the plane and squared length that IsCrossed() needs.
 */
#include <engine/track/vtimeline.h>

VTimeLine::VTimeLine() {
  static const float zero[3] = {0, 0, 0};
  Set(zero, zero);
}

VTimeLine::VTimeLine(const float* a, const float* b) {
  Set(a, b);
}

VTimeLine::VTimeLine(const DVector3& a, const DVector3& b) {
  Set(a, b);
}

void VTimeLine::Set(const DVector3& a, const DVector3& b) {
  const float fa[3] = {a.x, a.y, a.z}, fb[3] = {b.x, b.y, b.z};
  Set(fa, fb);
}

void VTimeLine::Set(const float* a, const float* b) {
  for (int c = 0; c < 3; c++) {
    from[c] = a[c];
    to[c] = b[c];
  }
  DVector3 f = GetFrom(), t = GetTo();
  DVector3 m = (f + t) * 0.5f;
  // Raising the midpoint keeps the three points off one line, so they define a plane.
  m.y += 1;
  plane.FromPoints(f, m, t);
  lengthSq = f.SquaredDistance(t);
}

bool VTimeLine::IsCrossed(const DVector3& previous, const DVector3& current) const {
  if (plane.IsBehind(previous) == plane.IsBehind(current)) return false;
  DVector3 f = GetFrom(), t = GetTo();
  // The plane has no end, so both positions must also lie within the line's length of both ends.
  return f.SquaredDistance(previous) <= lengthSq && f.SquaredDistance(current) <= lengthSq &&
         t.SquaredDistance(previous) <= lengthSq && t.SquaredDistance(current) <= lengthSq;
}
