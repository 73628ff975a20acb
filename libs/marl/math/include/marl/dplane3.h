// DPlane3: the points p with normal . p + distance = 0; the positive side is
// the one the normal points to.
#pragma once

#include <marl/dvector3.h>

class DPlane3 {
 public:
  DVector3 normal;
  float distance;

  DPlane3() { Reset(); }
  DPlane3(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

  void Reset() {
    normal.Set(0, 1, 0);
    distance = 0;
  }
  // Normal = (p0 - p2) x (p1 - p2) made unit; the plane passes through p0.
  void FromPoints(const DVector3& p0, const DVector3& p1, const DVector3& p2) {
    normal.Cross(p0 - p2, p1 - p2);
    normal.NormalizeToUnit();
    distance = -normal.Dot(p0);
  }
  float Distance(const DVector3& p) const { return normal.Dot(p) + distance; }
  // A point on the plane is not behind it.
  bool IsBehind(const DVector3& p) const { return Distance(p) < 0; }
  void Normalize() {
    float l = normal.Length();
    normal /= l;
    distance /= l;
  }

  void DbgPrint(const char* name) const;
};
static_assert(sizeof(DPlane3) == 16, "DPlane3 is four packed floats");
