// DAABBTreePoly: one triangle of a bounding-box tree: three pointers into a
// model's vertex array (not owned) and an optional user block (owned).
#pragma once

class DVector3;

class DAABBTreePoly {
 public:
  DAABBTreePoly(const float* v0, const float* v1, const float* v2);
  // Frees the user block with qfree.
  ~DAABBTreePoly();
  DAABBTreePoly(const DAABBTreePoly&) = delete;
  DAABBTreePoly& operator=(const DAABBTreePoly&) = delete;

  // The sum of the three vertices times 0.3333333.
  void GetCentroid(DVector3* out) const;

  DAABBTreePoly* next;  // the node's list
  const float* v[3];    // positions, three floats each
  // The user's data about the triangle (allocated by the user with qcalloc;
  // freed with the polygon). Null at construction.
  void* user;
};
