/*
 * Turns the eye's position and angles into matrices, and maps points between window and world. The
 * axis methods and the view matrix all rest on Rotate, so they agree on where the eye looks.
 * Element (row, column) of a matrix sits at index column * 4 + row. ProjectPoint applies
 * model-view, projection and the divide by w; UnProjectPoint inverts the product of the two
 * matrices, so both need the same matrices and viewport to undo each other.
 */
#include "viewtransform.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kRadPerDeg = 1.0f / 57.29578f;

// The arrays in and out must differ: out[0] is written before in[0] is read for the next row.
void Transform(const float m[16], const float in[4], float out[4]) {
  for (int r = 0; r < 4; r++) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}

}  // namespace

// Heading 90 alone turns (0, 0, -1) into (1, 0, 0); pitch 30 alone turns it into (0, -0.5,
// -0.866).
DVector3 ViewTransform::Rotate(const DVector3& v) const {
  // Roll about the eye's z axis, then pitch about x, then heading about y;
  // pitch and heading turn the other way round from the usual right-hand
  // sense (pitch up is negative, heading right is positive).
  const float r = -roll * kRadPerDeg, p = -pitch * kRadPerDeg, h = -heading * kRadPerDeg;
  DVector3 a(v.x * std::cos(r) - v.y * std::sin(r), v.x * std::sin(r) + v.y * std::cos(r), v.z);
  DVector3 b(a.x, a.y * std::cos(p) - a.z * std::sin(p), a.y * std::sin(p) + a.z * std::cos(p));
  return DVector3(b.x * std::cos(h) + b.z * std::sin(h), b.y, -b.x * std::sin(h) + b.z * std::cos(h));
}

DVector3 ViewTransform::Forward() const {
  return Rotate(DVector3(0, 0, -1));
}

DVector3 ViewTransform::Right() const {
  return Rotate(DVector3(1, 0, 0));
}

DVector3 ViewTransform::Up() const {
  return Rotate(DVector3(0, 1, 0));
}

void ViewTransform::GetViewMatrix(float m[16]) const {
  const DVector3 x = Right(), y = Up(), z = Forward() * -1.0f;
  // Rows are the eye's axes; the translation moves the eye to the origin.
  m[0] = x.x, m[4] = x.y, m[8] = x.z, m[12] = -x.Dot(pos);
  m[1] = y.x, m[5] = y.y, m[9] = y.z, m[13] = -y.Dot(pos);
  m[2] = z.x, m[6] = z.y, m[10] = z.z, m[14] = -z.Dot(pos);
  m[3] = 0, m[7] = 0, m[11] = 0, m[15] = 1;
}

void MakePerspective(float fovDeg, float aspect, float zNear, float zFar, float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  float t = std::tan(fovDeg * 0.5f * kRadPerDeg);
  // Keeps f finite at a field of view of 0: it cannot exceed about 10000.
  if (t < 1e-4f) t = 1e-4f;
  if (aspect <= 0) aspect = 1;
  const float f = 1.0f / t;
  m[0] = f / aspect;
  m[5] = f;
  // Near 1 and far 3 give -2 here and -3 in m[14]: eye z -1 lands on -1 / 1 = -1, eye z -3 on 3 /
  // 3 = 1.
  m[10] = (zFar + zNear) / (zNear - zFar);
  m[11] = -1;
  m[14] = 2 * zFar * zNear / (zNear - zFar);
}

void MultiplyMatrix(const float a[16], const float b[16], float r[16]) {
  // The product is built aside, so r may be the same array as a or b.
  float t[16];
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a[k * 4 + row] * b[c * 4 + k];
      t[c * 4 + row] = s;
    }
  std::memcpy(r, t, sizeof t);
}

bool InvertMatrix(const float m[16], float inv[16]) {
  // Gauss-Jordan with partial pivoting, in double.
  double a[4][8];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; c++) {
    int best = c;
    for (int r = c + 1; r < 4; r++)
      if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
    // No usable pivot is left; inv has not been written yet and keeps its contents.
    if (std::fabs(a[best][c]) < 1e-12) return false;
    if (best != c)
      for (int k = 0; k < 8; k++) std::swap(a[c][k], a[best][k]);
    // Copied first, because the loop overwrites the pivot itself; f below is copied for the same
    // reason.
    const double d = a[c][c];
    for (int k = 0; k < 8; k++) a[c][k] /= d;
    for (int r = 0; r < 4; r++) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; k++) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) inv[c * 4 + r] = float(a[r][c + 4]);
  return true;
}

bool UnProjectPoint(float x, float y, float z, const float modelView[16], const float projection[16],
                    const int viewport[4], DVector3* out) {
  float pm[16], inv[16];
  MultiplyMatrix(projection, modelView, pm);
  if (!InvertMatrix(pm, inv) || viewport[2] == 0 || viewport[3] == 0) return false;
  // Window range to -1..1: in a viewport 800 wide starting at 0, x 600 becomes 0.5.
  const float in[4] = {(x - float(viewport[0])) / float(viewport[2]) * 2 - 1,
                       (y - float(viewport[1])) / float(viewport[3]) * 2 - 1, z * 2 - 1, 1};
  float o[4];
  Transform(inv, in, o);
  if (o[3] == 0) return false;
  out->Set(o[0] / o[3], o[1] / o[3], o[2] / o[3]);
  return true;
}

bool ProjectPoint(const DVector3& p, const float modelView[16], const float projection[16],
                  const int viewport[4], DVector3* out) {
  const float in[4] = {p.x, p.y, p.z, 1};
  float e[4], c[4];
  Transform(modelView, in, e);
  Transform(projection, e, c);
  // Only w of exactly 0 is refused. A point behind the eye still gives a result, so callers must
  // check that the depth lies in 0..1.
  if (c[3] == 0) return false;
  const float nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
  out->Set(float(viewport[0]) + (nx + 1) * 0.5f * float(viewport[2]),
           float(viewport[1]) + (ny + 1) * 0.5f * float(viewport[3]), (nz + 1) * 0.5f);
  return true;
}
