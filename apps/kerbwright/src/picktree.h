// PickTree: a bounding-volume tree over one model's triangles, so that a
// pick tests only the triangles whose boxes the ray passes through. It
// answers exactly what RayGeode answers for the same model: the nearest hit
// in front of the origin.
//
// Built once per model (the model must not change afterwards); read-only
// after construction.
#pragma once

#include <marl/dvector3.h>

#include <vector>

#include "picking.h"

class DGeode;

class PickTree {
 public:
  static constexpr int LEAF_TRIANGLES = 4;

  explicit PickTree(const DGeode* model);

  int GetTriangleCount() const { return int(tris.size()); }
  // As RayGeode (unit direction d from o).
  bool Intersect(const DVector3& d, DVector3* hit, const DVector3& o, float* distance,
                 const PickSnap& snap = PickSnap()) const;

 private:
  struct Tri {
    DVector3 a, b, c;
  };
  struct Node {
    float lo[3], hi[3];
    int left = -1, right = -1;  // children, or -1 for a leaf
    int first = 0, count = 0;   // a leaf's triangles
  };
  int Build(int first, int count);

  std::vector<Tri> tris;
  std::vector<Node> nodes;
};
