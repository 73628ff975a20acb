/*
 * Builds axis-aligned boxes around a segment or a rotated box, and prints boxes; both rotation
 * overloads go through one template, so a change there reaches the 3x3 and 4x4 forms alike.
 */
#include <marl/dbox.h>
#include <tessel/qdebug.h>

void DBox::DbgPrint(const char* name) const {
  qdbg("Box (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f) [%s]\n", min.x, min.y, min.z, max.x, max.y, max.z,
       name ? name : "");
}

#include <marl/dmatrix3.h>
#include <marl/dmatrix4.h>

#include <cmath>

namespace {
// std::fmin and std::fmax (a NaN gives way to the other value), inline: the
// library's are calls, and every wheel's ground query boxes its segment.
float Min(float a, float b) {
  return a < b || b != b ? a : b;
}
float Max(float a, float b) {
  return a > b || b != b ? a : b;
}
}  // namespace

// Sorting each axis separately lets direction or length be negative: start.x 5, direction.x -1 and
// length 2 give x from 3 to 5.
void DBox::FromSegment(const DVector3& start, const DVector3& direction, float length) {
  DVector3 end = start + direction * length;
  min.Set(Min(start.x, end.x), Min(start.y, end.y), Min(start.z, end.z));
  max.Set(Max(start.x, end.x), Max(start.y, end.y), Max(start.z, end.z));
}

namespace {
template <class M>
void OrientedBox(DBox* box, const DVector3& centre, const DVector3& half, const M& r) {
  const float h[3] = {half.x, half.y, half.z};
  float e[3];
  // Row k in absolute values times the half sizes is the farthest reach of the corners along axis
  // k. Half sizes (1, 1, 1) turned 45 degrees about z reach 0.707 + 0.707 = 1.414 in x.
  for (int k = 0; k < 3; k++) {
    e[k] = 0;
    for (int j = 0; j < 3; j++) e[k] += std::fabs(r.At(k, j)) * h[j];
  }
  box->min.Set(centre.x - e[0], centre.y - e[1], centre.z - e[2]);
  box->max.Set(centre.x + e[0], centre.y + e[1], centre.z + e[2]);
}
}  // namespace

void DBox::FromOrientedBox(const DVector3& centre, const DVector3& halfExtents, const DMatrix4& rotation) {
  OrientedBox(this, centre, halfExtents, rotation);
}

void DBox::FromOrientedBox(const DVector3& centre, const DVector3& halfExtents, const DMatrix3& rotation) {
  OrientedBox(this, centre, halfExtents, rotation);
}

void DBox::DbgPrintNamed(const char* name) const {
  qdbg("%s: (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f)\n", name ? name : "", min.x, min.y, min.z, max.x, max.y, max.z);
}
