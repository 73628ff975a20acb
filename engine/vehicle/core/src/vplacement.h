// Small vector helpers of the car's and the wheels' scene placement: a unit
// vector with a fallback for a zero or broken one, the cross product as a
// value, and a placement matrix from three axes and a translation.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>

#include <cmath>

namespace vplacement {

inline DVector3 Unit(const DVector3& v, const DVector3& fallback) {
  const float l = v.Length();
  if (!(l > 0.000001f) || !std::isfinite(l)) return fallback;
  return DVector3(v.x / l, v.y / l, v.z / l);
}

inline DVector3 CrossOf(const DVector3& a, const DVector3& b) {
  DVector3 c;
  c.Cross(a, b);
  return c;
}

// Columns x, y, z and the translation t.
inline void SetBasis(DMatrix4* m, const DVector3& x, const DVector3& y, const DVector3& z,
                     const DVector3& t) {
  m->SetIdentity();
  const DVector3* axes[3] = {&x, &y, &z};
  for (int c = 0; c < 3; c++) {
    m->At(0, c) = axes[c]->x;
    m->At(1, c) = axes[c]->y;
    m->At(2, c) = axes[c]->z;
  }
  m->At(0, 3) = t.x;
  m->At(1, 3) = t.y;
  m->At(2, 3) = t.z;
}

}  // namespace vplacement
