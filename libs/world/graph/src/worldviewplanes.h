// WorldViewPlanes: the six planes of the view being collected, kept for the
// collection's own tests: a box is outside when the corner furthest along
// some plane's normal lies behind that plane, a sphere when its centre lies
// at least its radius behind one. The sums are DFrustum's (DPlane3::Distance)
// in the same order, so every node is culled or kept exactly as DFrustum
// would; only the work that cannot change the answer is left out (the
// opposite corner, needed to tell inside from crossing).
//
// Private to the scene graph. Main thread only.
#pragma once

#include <marl/dbox.h>
#include <marl/dfrustum.h>
#include <marl/dvector3.h>

class WorldViewPlanes {
 public:
  void Set(const DFrustum& f) {
    for (int p = 0; p < DFrustum::PLANES; p++) {
      plane[p].nx = f.plane[p].normal.x;
      plane[p].ny = f.plane[p].normal.y;
      plane[p].nz = f.plane[p].normal.z;
      plane[p].d = f.plane[p].distance;
      plane[p].maxX = (f.cornerSel[p] & 1) != 0;
      plane[p].maxY = (f.cornerSel[p] & 2) != 0;
      plane[p].maxZ = (f.cornerSel[p] & 4) != 0;
    }
  }
  // DFrustum::ClassifyBox(box) == -1.
  bool BoxOutside(const DBox& b) const {
    for (const Plane& p : plane) {
      const float x = p.maxX ? b.max.x : b.min.x, y = p.maxY ? b.max.y : b.min.y,
                  z = p.maxZ ? b.max.z : b.min.z;
      if (p.nx * x + p.ny * y + p.nz * z + p.d < 0) return true;
    }
    return false;
  }
  // DFrustum::ClassifySphere(c, r) == -1.
  bool SphereOutside(const DVector3& c, float r) const {
    for (const Plane& p : plane)
      if (p.nx * c.x + p.ny * c.y + p.nz * c.z + p.d <= -r) return true;
    return false;
  }

 private:
  struct Plane {
    float nx, ny, nz, d;
    bool maxX, maxY, maxZ;
  };
  Plane plane[DFrustum::PLANES];
};
