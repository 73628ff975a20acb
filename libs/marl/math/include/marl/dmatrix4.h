// DMatrix4: a 4x4 matrix of 32-bit floats in OpenGL order, so it goes
// straight to glLoadMatrixf/glMultMatrixf and comes back from glGetFloatv.
//
// Storage: the element at row r, column c is m[4*c + r]. Points and
// directions are column vectors multiplied from the right (p' = M p); the
// translation sits in m[12], m[13], m[14]. Rotations take radians and follow
// the right-hand rule.
#pragma once

#include <marl/dvector3.h>

class DMatrix3;
class DQuaternion;
class DPlane3;

class DMatrix4 {
 public:
  float m[16];

  // A new matrix is the identity.
  DMatrix4() { SetIdentity(); }

  // Row r, column c.
  float& At(int r, int c) { return m[4 * c + r]; }
  float At(int r, int c) const { return m[4 * c + r]; }
  float* GetM() { return m; }
  const float* GetM() const { return m; }

  void SetIdentity() {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  void SetAll(float v) {
    for (float& f : m) f = v;
  }
  bool operator==(const DMatrix4& o) const {
    for (int i = 0; i < 16; i++)
      if (m[i] != o.m[i]) return false;
    return true;
  }
  bool operator!=(const DMatrix4& o) const { return !(*this == o); }

  // this = this * mat (as glMultMatrixf does): mat applies to points first.
  void Multiply(const DMatrix4& mat);
  // this = mat * this: mat applies to points after the old transform.
  void MultiplyLeft(const DMatrix4& mat);
  // out = this * mat; this unchanged (out may be this or mat).
  void MultiplyTo(const DMatrix4& mat, DMatrix4* out) const;
  // this = a * b; either may be this.
  void Product(const DMatrix4& a, const DMatrix4& b);

  void Transpose();
  void Transpose3x3();
  // Inverse of a rotation-plus-translation matrix: R^T and -R^T t.
  void InvertOrthonormal();
  void GetInverseOrthonormal(DMatrix4* out) const;

  // Adds v to the translation (a move applied after the matrix).
  void Translate(const DVector3& v) {
    m[12] += v.x;
    m[13] += v.y;
    m[14] += v.z;
  }
  void Translate(float x, float y, float z) {
    m[12] += x;
    m[13] += y;
    m[14] += z;
  }
  // this = this * diag(sx, sy, sz, 1).
  void Scale(float sx, float sy, float sz);

  // The whole matrix becomes the rotation (radians), no translation.
  void SetRotationX(float t);
  void SetRotationY(float t);
  void SetRotationZ(float t);
  // Rotation by t radians about the unit axis (ax, ay, az).
  void SetRotationAxis(float t, float ax, float ay, float az);
  // Rz(a3) * Rx(a2) * Ry(a1), radians: a1 about y first, then a2 about x,
  // then a3 about z.
  void FromEuler(float a1, float a2, float a3);
  // R(q) without translation. A non-unit q of squared length n gives
  // n * R in the upper 3x3 and n in m[15].
  void FromQuaternion(const DQuaternion& q);
  // R(q)^T: the inverse rotation, same scaling.
  void FromQuaternionTransposed(const DQuaternion& q);
  // Upper 3x3 from a DMatrix3 (same mathematical matrix), no translation.
  void SetRotation(const DMatrix3& m3);
  void ToQuaternion(DQuaternion* out) const;
  // Angles in radians for the order heading (y), attitude (z), bank (x).
  void ToEuler(float* heading, float* bank, float* attitude) const;
  // Columns side, up and forward; false (and unchanged) when forward and up
  // are nearly parallel.
  bool MakeBasis(const DVector3& forward, const DVector3& up);
  // OpenGL perspective; fov in degrees (vertical).
  void SetPerspective(float fov, float aspect, float zNear, float zFar);
  // Projects geometry onto the plane from a point light / along a direction.
  void SetPlanarShadow(const DPlane3& plane, const DVector3& light);
  void SetPlanarShadowDirectional(const DPlane3& plane, const DVector3& dir);

  // out = upper 3x3 * v (no translation).
  void TransformVector(const DVector3& v, DVector3* out) const;
  // out = (upper 3x3)^T * v: the inverse rotation of v.
  void TransformVectorTransposed(const DVector3& v, DVector3* out) const;
  // out = M * (p, 1) with the translation, w ignored.
  void TransformPoint(const DVector3& p, DVector3* out) const;
  // out = (x/w, y/w, z/w) of M * (p, 1).
  void TransformProjected(const DVector3& p, DVector3* out) const;

  void DbgPrint(const char* name) const;
};
static_assert(sizeof(DMatrix4) == 64, "DMatrix4 is sixteen packed floats");
