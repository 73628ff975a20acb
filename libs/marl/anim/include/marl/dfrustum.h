// DFrustum: the six planes of a view volume, taken from the product of the
// projection and modelview matrices, for culling spheres and boxes. The
// scene graph sets it per camera view; projected-light nodes keep their own.
//
// Planes are normalised and face inward: a point p with
// normal . p + distance >= 0 is inside a plane.
#pragma once

#include <marl/dbox.h>
#include <marl/dmatrix4.h>
#include <marl/dplane3.h>

class DFrustum {
 public:
  enum { PLANE_RIGHT, PLANE_LEFT, PLANE_BOTTOM, PLANE_TOP, PLANE_FAR, PLANE_NEAR, PLANES };

  DPlane3 plane[PLANES];
  // The frustum is built for the modelview translated by -offset (for
  // camera-relative rendering).
  DVector3 offset;
  DMatrix4 matModelView, matProjection, matCombined;
  // Per plane, the box corner code (bit 0 max x, 1 max y, 2 max z) that lies
  // furthest along the plane's normal; 7 - code is the opposite corner.
  int cornerSel[PLANES];

  DFrustum();
  ~DFrustum() {}

  // combined = m; extracts the planes.
  void SetFromMatrix(const DMatrix4& m);
  // Reads the current OpenGL modelview (translated by -offset) and projection.
  void SetFromGL();

  // Not available: warns and answers 1.
  int ClassifyPoint(const DVector3& p) const;
  // -1 when the sphere is wholly outside some plane (touching from outside
  // counts as outside), else 0.
  int ClassifySphere(const DVector3& centre, float radius) const;
  // -1 outside, 0 intersecting, 1 inside.
  int ClassifyBox(const DBox& box) const;
  // Quick test: the first plane that the box crosses answers true.
  bool IsBoxVisible(const DBox& box) const;

  void DbgPrint(const char* name) const;
  // Debug wireframe of a fixed view volume through the combined matrix.
  void Paint() const;
};

// Shared by DFrustum and DCuller.
void marlExtractFrustumPlanes(const DMatrix4& m, DPlane3* planes, int* sel);
int marlClassifyBox(const DPlane3* planes, const int* sel, const DBox& box);
bool marlIsBoxVisible(const DPlane3* planes, const int* sel, const DBox& box);
// Debug print of the six planes under a header format holding one %s.
void marlPrintFrustumPlanes(const char* header, const char* name, const DPlane3* planes);
