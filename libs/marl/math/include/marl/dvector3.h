// DVector3: three 32-bit floats, used as a point, a direction, a set of three
// angles or a colour. A plain value: no base class, no heap memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

class DVector3 {
 public:
  float x, y, z;

  DVector3() : x(0), y(0), z(0) {}
  DVector3(float _x, float _y, float _z) : x(_x), y(_y), z(_z) {}

  void Set(float _x, float _y, float _z) {
    x = _x;
    y = _y;
    z = _z;
  }
  void SetAll(float v) { x = y = z = v; }
  void SetToZero() { x = y = z = 0; }

  bool operator==(const DVector3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const DVector3& v) const { return !(*this == v); }

  DVector3& operator+=(const DVector3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  DVector3& operator-=(const DVector3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  DVector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  DVector3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  DVector3 operator-() const { return DVector3(-x, -y, -z); }
  DVector3 operator+(const DVector3& v) const { return DVector3(x + v.x, y + v.y, z + v.z); }
  DVector3 operator-(const DVector3& v) const { return DVector3(x - v.x, y - v.y, z - v.z); }
  DVector3 operator*(float s) const { return DVector3(x * s, y * s, z * s); }

  // Component-wise product and quotient with another vector.
  void Mul(const DVector3& v) {
    x *= v.x;
    y *= v.y;
    z *= v.z;
  }
  void Div(const DVector3& v) {
    x /= v.x;
    y /= v.y;
    z /= v.z;
  }

  float Dot(const DVector3& v) const { return x * v.x + y * v.y + z * v.z; }
  // this = a x b (right-handed).
  void Cross(const DVector3& a, const DVector3& b) {
    float cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
    x = cx;
    y = cy;
    z = cz;
  }

  float SquaredLength() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(SquaredLength()); }
  float SquaredDistance(const DVector3& p) const {
    float dx = x - p.x, dy = y - p.y, dz = z - p.z;
    return dx * dx + dy * dy + dz * dz;
  }
  float DistanceTo(const DVector3& p) const { return std::sqrt(SquaredDistance(p)); }

  // Scales to length len; a vector shorter than 0.00001 becomes (0,0,0).
  void Normalize(float len = 1.0f) {
    float l = Length();
    if (l < 0.00001f) {
      SetToZero();
      return;
    }
    *this *= len / l;
  }
  // Scales to length 1; a squared length below 0.00001 gives the up vector
  // (0,1,0), which plane and basis builders rely on.
  void NormalizeToUnit() {
    float l2 = SquaredLength();
    if (l2 < 0.00001f) {
      Set(0, 1, 0);
      return;
    }
    *this *= 1.0f / std::sqrt(l2);
  }
  // out = unit vector of this; (0,0,0) when shorter than 0.00001.
  void GetNormalized(DVector3* out) const {
    float l = Length();
    if (l < 0.00001f) {
      out->SetToZero();
      return;
    }
    float k = 1.0f / l;
    out->Set(x * k, y * k, z * k);
  }

  bool IsZero() const { return x == 0 && y == 0 && z == 0; }
  // True when any component is an infinity or a NaN (exponent bits all ones).
  bool IsNotFinite() const {
    const float c[3] = {x, y, z};
    for (float f : c) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      if ((bits & 0x7F800000u) == 0x7F800000u) return true;
    }
    return false;
  }
  // Brings every component into [0, m).
  void Wrap(float m) {
    float* c[3] = {&x, &y, &z};
    for (float* f : c) {
      *f = std::fmod(*f, m);
      if (*f < 0) *f += m;
    }
  }

  void DbgPrint(const char* name) const;
};
static_assert(sizeof(DVector3) == 12, "DVector3 is three packed floats");
