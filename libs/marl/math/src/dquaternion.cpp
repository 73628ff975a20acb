/*
 * Builds rotations from axis-angle, Euler angles or matrices, combines and interpolates them, and
 * converts them back. In a product the right factor acts on a vector first. Units differ:
 * FromEuler takes degrees and ToAxisAngle returns them, while FromAxisAngle and ToEuler work in
 * radians. FromMatrix3 and Nlerp use an approximate inverse square root, so their results are only
 * nearly unit length.
 */
#include <marl/dmatrix3.h>
#include <marl/dquaternion.h>
#include <tessel/qdebug.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
const double kPi = 3.141592653589793;
}

// Integer arithmetic on the float's bits gives a first guess at 1/sqrt(h); one Newton step brings
// the relative error below 0.2 percent. Needs a positive h.
float marlInvSqrt(float h) {
  uint32_t i;
  std::memcpy(&i, &h, 4);
  i = 0x5F3759DFu - (i >> 1);
  float y;
  std::memcpy(&y, &i, 4);
  return y * (1.5f - 0.5f * h * y * y);
}

void DQuaternion::Product(const DQuaternion& a, const DQuaternion& b) {
  float rw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  float rx = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  float ry = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  float rz = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  // Stored only after all four sums, so either operand may be this object, as in Multiply.
  Set(rw, rx, ry, rz);
}

void DQuaternion::Multiply(const DQuaternion& p) {
  Product(*this, p);
}

float DQuaternion::Length() const {
  return std::sqrt(w * w + x * x + y * y + z * z);
}

void DQuaternion::GetInverse(DQuaternion* out) const {
  float l = Length();
  out->Set(w / l, -x / l, -y / l, -z / l);
}

void DQuaternion::FromAxisAngle(const DVector3& axis, float t) {
  DVector3 n;
  axis.GetNormalized(&n);
  float s = std::sin(t / 2);
  Set(std::cos(t / 2), s * n.x, s * n.y, s * n.z);
}

void DQuaternion::ToAxisAngle(DVector3* axis, float* angle) const {
  // w may stray just outside [-1, 1] by rounding; acos would give NaN.
  float cw = w > 1 ? 1 : (w < -1 ? -1 : w);
  float a = 2 * std::acos(cw);
  *angle = float(a * 180.0 / kPi);
  float s = std::sin(a / 2);
  if (std::fabs(s) < 1e-6f)
    axis->Set(1, 0, 0);  // no rotation: any axis will do
  else
    axis->Set(x / s, y / s, z / s);
}

// Builds qx * qy * qz, so a vector turns about z first, then y, then x. ToEuler assumes another
// order and does not undo this for combined angles.
void DQuaternion::FromEuler(float ax, float ay, float az) {
  const double k = kPi / 180.0;
  float hx = float(ax * k / 2), hy = float(ay * k / 2), hz = float(az * k / 2);
  DQuaternion qx(std::cos(hx), std::sin(hx), 0, 0);
  DQuaternion qy(std::cos(hy), 0, std::sin(hy), 0);
  DQuaternion qz(std::cos(hz), 0, 0, std::sin(hz));
  qx.Multiply(qy);
  qx.Multiply(qz);
  *this = qx;
}

void DQuaternion::ToEuler(DVector3* out) const {
  float n = w * w + x * x + y * y + z * z;
  float test = x * y + z * w;
  // The sum is n/2 times the sine of the z angle, so 0.499 means about 86.4 degrees. Nearer the
  // pole the general atan2 arguments shrink towards zero, so x is fixed at 0 and y takes the whole
  // turn.
  if (test > 0.499f * n) {
    out->y = 2 * std::atan2(x, w);
    out->z = float(kPi / 2);
    out->x = 0;
  } else if (test < -0.499f * n) {
    out->y = -2 * std::atan2(x, w);
    out->z = float(-kPi / 2);
    out->x = 0;
  } else {
    out->y = std::atan2(2 * y * w - 2 * x * z, w * w + x * x - y * y - z * z);
    out->z = std::asin(2 * test / n);
    out->x = std::atan2(2 * x * w - 2 * y * z, w * w - x * x + y * y - z * z);
  }
}

void DQuaternion::FromMatrix3(const DMatrix3& m) {
  float m00 = m.At(0, 0), m11 = m.At(1, 1), m22 = m.At(2, 2);
  float tr = m00 + m11 + m22;
  // Each branch first solves the component whose square is h / 4, chosen large enough to keep h
  // well above zero. Identity gives tr = 3, h = 4, k about 0.25 and w about 1.
  if (tr > 0) {
    float h = tr + 1, k = 0.5f * marlInvSqrt(h);
    w = k * h;
    x = k * (m.At(2, 1) - m.At(1, 2));
    y = k * (m.At(0, 2) - m.At(2, 0));
    z = k * (m.At(1, 0) - m.At(0, 1));
  } else if (m00 > m11 && m00 > m22) {
    float h = m00 - m11 - m22 + 1, k = 0.5f * marlInvSqrt(h);
    x = k * h;
    w = k * (m.At(2, 1) - m.At(1, 2));
    y = k * (m.At(0, 1) + m.At(1, 0));
    z = k * (m.At(0, 2) + m.At(2, 0));
  } else if (m11 > m22) {
    float h = m11 - m00 - m22 + 1, k = 0.5f * marlInvSqrt(h);
    y = k * h;
    w = k * (m.At(0, 2) - m.At(2, 0));
    x = k * (m.At(0, 1) + m.At(1, 0));
    z = k * (m.At(1, 2) + m.At(2, 1));
  } else {
    float h = m22 - m00 - m11 + 1, k = 0.5f * marlInvSqrt(h);
    z = k * h;
    w = k * (m.At(1, 0) - m.At(0, 1));
    x = k * (m.At(0, 2) + m.At(2, 0));
    y = k * (m.At(1, 2) + m.At(2, 1));
  }
}

void DQuaternion::Slerp(const DQuaternion& target, float t, DQuaternion* out) const {
  float k = Dot(target);
  if (std::fabs(k) >= 1) {
    *out = *this;
    return;
  }
  // Shorter arc. The flipped target is a local, so this is reentrant.
  DQuaternion to = target;
  if (k < 0) {
    to.Set(-to.w, -to.x, -to.y, -to.z);
    k = -k;
  }
  float theta = std::acos(k), s = std::sqrt(1 - k * k);
  float a, b;
  if (std::fabs(s) < 0.001f) {
    a = 0.5f;
    b = 0.5f;
  } else {
    // With k = 0 and t = 0.5, both weights are about 0.707.
    a = std::sin((1 - t) * theta) / s;
    b = std::sin(t * theta) / s;
  }
  out->Set(a * w + b * to.w, a * x + b * to.x, a * y + b * to.y, a * z + b * to.z);
}

void DQuaternion::Nlerp(const DQuaternion& target, float t, DQuaternion* out) const {
  // Negating the target's weight takes the shorter arc, since q and -q are the same rotation.
  float t2 = Dot(target) >= 0 ? t : -t, t1 = 1 - t;
  DQuaternion r(t1 * w + t2 * target.w, t1 * x + t2 * target.x, t1 * y + t2 * target.y,
                t1 * z + t2 * target.z);
  float k = marlInvSqrt(r.Dot(r));
  out->Set(r.w * k, r.x * k, r.y * k, r.z * k);
}

void DQuaternion::DbgPrint(const char* name) const {
  qdbg("%s: (%.3f, %.3f, %.3f, w=%.3f)\n", name ? name : "", x, y, z, w);
}
