// DCuller: the render lists' twin of DFrustum, set from the OpenGL matrices
// as they are (no origin offset).
#pragma once

#include <marl/dbox.h>
#include <marl/dmatrix4.h>
#include <marl/dplane3.h>

class DCuller {
 public:
  enum { PLANES = 6 };

  DPlane3 plane[PLANES];  // right, left, bottom, top, far, near
  DVector3 unused;
  DMatrix4 matModelView, matProjection, matCombined;
  int cornerSel[PLANES];

  DCuller();
  virtual ~DCuller() {}
  virtual void Reserved() {}

  // Reads GL_MODELVIEW_MATRIX and GL_PROJECTION_MATRIX and extracts the planes.
  void Update();
  // Extracts the planes from a given combined matrix (projection * modelview).
  void SetFromMatrix(const DMatrix4& m);
  int ClassifyBox(const DBox& box) const;
  bool IsBoxVisible(const DBox& box) const;

  void DbgPrint(const char* name) const;
};
