// DQuaternion: a rotation as four 32-bit floats stored w, x, y, z (w first).
// A unit q stands for the matrix R(q) with rows
//   (1-2(y2+z2), 2(xy-wz), 2(xz+wy)), (2(xy+wz), 1-2(x2+z2), 2(yz-wx)),
//   (2(xz-wy), 2(yz+wx), 1-2(x2+y2)); R(a (x) b) = R(a) R(b).
#pragma once

#include <marl/dvector3.h>

class DMatrix3;

class DQuaternion {
 public:
  float w, x, y, z;

  // A new quaternion is the identity rotation.
  DQuaternion() : w(1), x(0), y(0), z(0) {}
  DQuaternion(float _w, float _x, float _y, float _z) : w(_w), x(_x), y(_y), z(_z) {}

  void Set(float _w, float _x, float _y, float _z) {
    w = _w;
    x = _x;
    y = _y;
    z = _z;
  }
  void SetIdentity() { Set(1, 0, 0, 0); }
  float Dot(const DQuaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }

  // this = this (x) p (Hamilton product).
  void Multiply(const DQuaternion& p);
  // this = a (x) b; either may be this.
  void Product(const DQuaternion& a, const DQuaternion& b);
  void Conjugate(DQuaternion* out) const { out->Set(w, -x, -y, -z); }
  void Div(float s, DQuaternion* out) const { out->Set(w / s, x / s, y / s, z / s); }
  float Length() const;
  // Conjugate divided by the length: the inverse of a unit quaternion.
  void GetInverse(DQuaternion* out) const;

  // t in radians; the axis need not be unit length.
  void FromAxisAngle(const DVector3& axis, float t);
  // angle in degrees. For (nearly) no rotation the axis is (1, 0, 0).
  void ToAxisAngle(DVector3* axis, float* angle) const;
  // Degrees: this = qx (x) qy (x) qz, so R(this) = Rx(ax) Ry(ay) Rz(az).
  void FromEuler(float ax, float ay, float az);
  // Radians: out.x bank (about x), out.y heading (about y), out.z attitude
  // (about z), for the order heading, attitude, bank.
  void ToEuler(DVector3* out) const;
  void FromMatrix3(const DMatrix3& m);

  // From this (t = 0) to target (t = 1) along the shorter arc.
  void Slerp(const DQuaternion& target, float t, DQuaternion* out) const;
  void Nlerp(const DQuaternion& target, float t, DQuaternion* out) const;

  void DbgPrint(const char* name) const;
};
static_assert(sizeof(DQuaternion) == 16, "DQuaternion is four packed floats");

// Fast approximate 1/sqrt(h) (bit trick plus one Newton step); the quaternion
// code uses it where its results are defined by it.
float marlInvSqrt(float h);
