// ViewTransform: where the editor's eye is and how it looks: position,
// pitch (positive looks down), heading (positive turns right) and roll in
// degrees, and the vertical field of view. At heading, pitch and roll 0 the
// eye looks along -z with +y up.
//
// It also gives the matrices the frame paints with (OpenGL column order) and
// the projection between window points and world points that picking uses.
// Plain value, no GL calls.
#pragma once

#include <marl/dvector3.h>

struct ViewTransform {
  DVector3 pos;
  float pitch = 0, heading = 0, roll = 0;  // degrees
  float scale[3] = {1, 1, 1};

  // The eye's axes in world space.
  DVector3 Forward() const;  // where the eye looks
  DVector3 Right() const;
  DVector3 Up() const;
  // Camera-to-world rotation applied to a vector in eye space.
  DVector3 Rotate(const DVector3& v) const;

  // World-to-eye matrix (16 floats, OpenGL order).
  void GetViewMatrix(float m[16]) const;
};

// A perspective projection: vertical field of view (degrees), aspect
// width / height, near and far planes (16 floats, OpenGL order).
void MakePerspective(float fovDeg, float aspect, float zNear, float zFar, float m[16]);
// r = a * b (4 x 4, OpenGL order).
void MultiplyMatrix(const float a[16], const float b[16], float r[16]);
// Inverse of a 4 x 4 matrix; false when it has none.
bool InvertMatrix(const float m[16], float inv[16]);

// The point (x, y, z) of a viewport (x, y in window pixels with y up, z the
// depth 0..1) back in world space through model-view and projection; false
// when the matrices cannot be inverted.
bool UnProjectPoint(float x, float y, float z, const float modelView[16], const float projection[16],
                    const int viewport[4], DVector3* out);
// World point to window point (x, y with y up, z the depth); false when the
// point lies in the eye's plane.
bool ProjectPoint(const DVector3& p, const float modelView[16], const float projection[16],
                  const int viewport[4], DVector3* out);
