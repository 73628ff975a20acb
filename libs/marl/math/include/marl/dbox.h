// DBox: an axis-aligned box, the minimum corner then the maximum corner.
// There is no empty marker: callers grow a box from a first real box/point.
#pragma once

#include <marl/dvector3.h>

class DMatrix3;
class DMatrix4;

class DBox {
 public:
  DVector3 min, max;

  DBox() {}
  DBox(const DVector3& _min, const DVector3& _max) : min(_min), max(_max) {}

  void Reset() {
    min.SetToZero();
    max.SetToZero();
  }
  void Set(const DVector3& _min, const DVector3& _max) {
    min = _min;
    max = _max;
  }
  void Union(const DBox& b) {
    if (b.min.x < min.x) min.x = b.min.x;
    if (b.min.y < min.y) min.y = b.min.y;
    if (b.min.z < min.z) min.z = b.min.z;
    if (b.max.x > max.x) max.x = b.max.x;
    if (b.max.y > max.y) max.y = b.max.y;
    if (b.max.z > max.z) max.z = b.max.z;
  }
  // Minimum inclusive, maximum exclusive on every axis.
  bool Contains(float x, float y, float z) const {
    return x >= min.x && x < max.x && y >= min.y && y < max.y && z >= min.z && z < max.z;
  }
  float GetVolume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }
  // Half the diagonal.
  float GetRadius() const { return 0.5f * min.DistanceTo(max); }
  // Corner by code 0..7: bit 0 max x, bit 1 max y, bit 2 max z; any other
  // code gives (0, 0, 0).
  void GetCorner(int code, DVector3* out) const {
    if (code < 0 || code > 7) {
      out->SetToZero();
      return;
    }
    out->Set((code & 1) ? max.x : min.x, (code & 2) ? max.y : min.y, (code & 4) ? max.z : min.z);
  }

  float GetSizeX() const { return max.x - min.x; }
  float GetSizeY() const { return max.y - min.y; }
  float GetSizeZ() const { return max.z - min.z; }
  // Open overlap: boxes that only touch do not overlap.
  bool Overlaps(const DBox& o) const {
    return max.x > o.min.x && min.x < o.max.x && max.y > o.min.y && min.y < o.max.y && max.z > o.min.z &&
           min.z < o.max.z;
  }
  // The box of the segment from start to start + length * direction.
  void FromSegment(const DVector3& start, const DVector3& direction, float length);
  // The axis-aligned box of a box with the given half extents, turned by the
  // rotation (the upper 3x3 of a DMatrix4, or a DMatrix3: the same rows) and
  // centred on centre.
  void FromOrientedBox(const DVector3& centre, const DVector3& halfExtents, const DMatrix4& rotation);
  void FromOrientedBox(const DVector3& centre, const DVector3& halfExtents, const DMatrix3& rotation);

  void DbgPrint(const char* name) const;
  // "name: (min)-(max)".
  void DbgPrintNamed(const char* name) const;
};
static_assert(sizeof(DBox) == 24, "DBox is six packed floats");
