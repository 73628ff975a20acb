// DMatrix3: a 3x3 matrix of 32-bit floats stored row by row (row r, column c
// at m[3*r + c]). It holds the same mathematical matrix as the upper 3x3 of
// a DMatrix4, so its storage is the transpose of that block's storage.
#pragma once

class DMatrix4;
class DQuaternion;

class DMatrix3 {
 public:
  float m[9];

  // A new matrix is the identity.
  DMatrix3() { SetIdentity(); }

  float& At(int r, int c) { return m[3 * r + c]; }
  float At(int r, int c) const { return m[3 * r + c]; }

  void SetIdentity() {
    for (int i = 0; i < 9; i++) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  }

  // R(q) for a unit quaternion.
  void FromQuaternion(const DQuaternion& q);
  // R(q) for a quaternion of squared length n (every 2 becomes 2/n).
  void FromQuaternionNorm(const DQuaternion& q, float n);
  void FromMatrix4(const DMatrix4& m4);
  // this = this * mat.
  void Multiply(const DMatrix3& mat);
  // As DMatrix4::ToEuler, radians.
  void ToEuler(float* heading, float* bank, float* attitude) const;

  void DbgPrint(const char* name) const;
};
static_assert(sizeof(DMatrix3) == 36, "DMatrix3 is nine packed floats");
