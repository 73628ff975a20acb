// DMatrix4: the larger operations. Element (r, c) is m[4c + r] throughout.
#include <marl/dmatrix3.h>
#include <marl/dmatrix4.h>
#include <marl/dplane3.h>
#include <marl/dquaternion.h>
#include <tessel/qdebug.h>

#include <cmath>

namespace {
// out = a * b; out must be neither a nor b.
void Mul4(const float* a, const float* b, float* out) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++)
      out[4 * c + r] =
          a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
}
const double kPi = 3.141592653589793;
}  // namespace

// Gives this * mat, so on a column vector mat acts first. The buffer lets mat be this matrix.
void DMatrix4::Multiply(const DMatrix4& mat) {
  float t[16];
  Mul4(m, mat.m, t);
  for (int i = 0; i < 16; i++) m[i] = t[i];
}

void DMatrix4::MultiplyLeft(const DMatrix4& mat) {
  float t[16];
  Mul4(mat.m, m, t);
  for (int i = 0; i < 16; i++) m[i] = t[i];
}

void DMatrix4::MultiplyTo(const DMatrix4& mat, DMatrix4* out) const {
  float t[16];
  Mul4(m, mat.m, t);
  for (int i = 0; i < 16; i++) out->m[i] = t[i];
}

// Mul4 writes its target while still reading the operands, so an operand that is also the target
// takes a buffered form.
void DMatrix4::Product(const DMatrix4& a, const DMatrix4& b) {
  if (this == &a)
    Multiply(b);
  else if (this == &b)
    MultiplyLeft(a);
  else
    Mul4(a.m, b.m, m);
}

void DMatrix4::Transpose() {
  // c starts past the diagonal so that each pair is swapped once; starting at 0 would swap the
  // pairs back again.
  for (int r = 0; r < 4; r++)
    for (int c = r + 1; c < 4; c++) {
      float t = m[4 * c + r];
      m[4 * c + r] = m[4 * r + c];
      m[4 * r + c] = t;
    }
}

void DMatrix4::Transpose3x3() {
  for (int r = 0; r < 3; r++)
    for (int c = r + 1; c < 3; c++) {
      float t = m[4 * c + r];
      m[4 * c + r] = m[4 * r + c];
      m[4 * r + c] = t;
    }
}

void DMatrix4::InvertOrthonormal() {
  DMatrix4 t;
  GetInverseOrthonormal(&t);
  *this = t;
}

// Valid only for a rotation plus a translation: the transpose undoes the rotation, but a scale of
// 2 would stay 2 instead of becoming 1/2. The result is built in r, so out may be this matrix.
void DMatrix4::GetInverseOrthonormal(DMatrix4* out) const {
  DMatrix4 r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r.At(i, j) = At(j, i);
  // -R^T t
  for (int i = 0; i < 3; i++) r.At(i, 3) = -(r.At(i, 0) * m[12] + r.At(i, 1) * m[13] + r.At(i, 2) * m[14]);
  r.m[3] = r.m[7] = r.m[11] = 0;
  r.m[15] = 1;
  *out = r;
}

// Scales whole columns, as this * S: the scale acts before the existing transform, and the
// translation column keeps its value.
void DMatrix4::Scale(float sx, float sy, float sz) {
  for (int r = 0; r < 4; r++) {
    m[r] *= sx;
    m[4 + r] *= sy;
    m[8 + r] *= sz;
  }
}

void DMatrix4::SetRotationX(float t) {
  float c = std::cos(t), s = std::sin(t);
  SetIdentity();
  At(1, 1) = c;
  At(1, 2) = -s;
  At(2, 1) = s;
  At(2, 2) = c;
}

void DMatrix4::SetRotationY(float t) {
  float c = std::cos(t), s = std::sin(t);
  SetIdentity();
  At(0, 0) = c;
  At(0, 2) = s;
  At(2, 0) = -s;
  At(2, 2) = c;
}

void DMatrix4::SetRotationZ(float t) {
  float c = std::cos(t), s = std::sin(t);
  SetIdentity();
  At(0, 0) = c;
  At(0, 1) = -s;
  At(1, 0) = s;
  At(1, 1) = c;
}

// Rodrigues' formula with t in radians; the axis is used as given and must have unit length. Axis
// (0, 0, 1) gives the same matrix as SetRotationZ.
void DMatrix4::SetRotationAxis(float t, float ax, float ay, float az) {
  float c = std::cos(t), s = std::sin(t), k = 1 - c;
  SetIdentity();
  At(0, 0) = c + ax * ax * k;
  At(1, 1) = c + ay * ay * k;
  At(2, 2) = c + az * az * k;
  At(0, 1) = k * ax * ay - s * az;
  At(1, 0) = k * ax * ay + s * az;
  At(0, 2) = k * ax * az + s * ay;
  At(2, 0) = k * ax * az - s * ay;
  At(1, 2) = k * ay * az - s * ax;
  At(2, 1) = k * ay * az + s * ax;
}

// Builds Rz(a3) * Rx(a2) * Ry(a1) from radians, so the turn about y acts first. ToEuler takes its
// angles for a different order, so the two do not undo each other.
void DMatrix4::FromEuler(float a1, float a2, float a3) {
  DMatrix4 rx, ry;
  SetRotationZ(a3);
  rx.SetRotationX(a2);
  ry.SetRotationY(a1);
  Multiply(rx);
  Multiply(ry);
}

void DMatrix4::FromQuaternion(const DQuaternion& q) {
  // Closed form of the product of q's left- and right-multiplication
  // matrices; for a non-unit q everything scales by its squared length.
  float w = q.w, x = q.x, y = q.y, z = q.z;
  At(0, 0) = w * w + x * x - y * y - z * z;
  At(0, 1) = 2 * (x * y - w * z);
  At(0, 2) = 2 * (x * z + w * y);
  At(1, 0) = 2 * (x * y + w * z);
  At(1, 1) = w * w - x * x + y * y - z * z;
  At(1, 2) = 2 * (y * z - w * x);
  At(2, 0) = 2 * (x * z - w * y);
  At(2, 1) = 2 * (y * z + w * x);
  At(2, 2) = w * w - x * x - y * y + z * z;
  m[3] = m[7] = m[11] = 0;
  m[12] = m[13] = m[14] = 0;
  // The squared length lands here too, so a division by w cancels the scale: q = (2, 0, 0, 0) puts
  // 4 on the whole diagonal.
  m[15] = w * w + x * x + y * y + z * z;
}

void DMatrix4::FromQuaternionTransposed(const DQuaternion& q) {
  FromQuaternion(q);
  Transpose3x3();
}

void DMatrix4::SetRotation(const DMatrix3& m3) {
  SetIdentity();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) At(r, c) = m3.At(r, c);
}

// Expects a rotation without scale. The branches pick a component that is not near zero, because
// the others are divided by it. The identity has trace 3, so s = 0.25 and w = 1; a half turn about
// x has trace -1 and takes the second branch with s = 4 and x = 1.
void DMatrix4::ToQuaternion(DQuaternion* out) const {
  float m00 = At(0, 0), m11 = At(1, 1), m22 = At(2, 2);
  float tr = m00 + m11 + m22;
  if (tr > 0) {
    float s = 0.5f / std::sqrt(tr + 1);
    out->w = 0.25f / s;
    out->x = (At(2, 1) - At(1, 2)) * s;
    out->y = (At(0, 2) - At(2, 0)) * s;
    out->z = (At(1, 0) - At(0, 1)) * s;
  } else if (m00 > m11 && m00 > m22) {
    float s = 2 * std::sqrt(1 + m00 - m11 - m22);
    out->w = (At(2, 1) - At(1, 2)) / s;
    out->x = s / 4;
    out->y = (At(0, 1) + At(1, 0)) / s;
    out->z = (At(0, 2) + At(2, 0)) / s;
  } else if (m11 > m22) {
    float s = 2 * std::sqrt(1 + m11 - m00 - m22);
    out->w = (At(0, 2) - At(2, 0)) / s;
    out->x = (At(0, 1) + At(1, 0)) / s;
    out->y = s / 4;
    out->z = (At(1, 2) + At(2, 1)) / s;
  } else {
    float s = 2 * std::sqrt(1 + m22 - m00 - m11);
    out->w = (At(1, 0) - At(0, 1)) / s;
    out->x = (At(0, 2) + At(2, 0)) / s;
    out->y = (At(1, 2) + At(2, 1)) / s;
    out->z = s / 4;
  }
}

// Shared by DMatrix4 and DMatrix3: a(r, c) reads the mathematical element.
template <class M>
static void EulerOf(const M& a, float* heading, float* bank, float* attitude) {
  // For Ry(heading) Rz(attitude) Rx(bank) this element is sin(attitude). Near plus or minus 90
  // degrees heading and bank turn about the same axis, so bank is set to 0 and heading carries the
  // combined turn.
  float m10 = a.At(1, 0);
  if (m10 > 0.998f) {
    *heading = std::atan2(a.At(0, 2), a.At(2, 2));
    *attitude = float(kPi / 2);
    *bank = 0;
  } else if (m10 < -0.998f) {
    *heading = std::atan2(a.At(0, 2), a.At(2, 2));
    *attitude = float(-kPi / 2);
    *bank = 0;
  } else {
    *heading = std::atan2(-a.At(2, 0), a.At(0, 0));
    *bank = std::atan2(-a.At(1, 2), a.At(1, 1));
    *attitude = std::asin(m10);
  }
}

void DMatrix4::ToEuler(float* heading, float* bank, float* attitude) const {
  EulerOf(*this, heading, bank, attitude);
}

void DMatrix3::ToEuler(float* heading, float* bank, float* attitude) const {
  EulerOf(*this, heading, bank, attitude);
}

bool DMatrix4::MakeBasis(const DVector3& forward, const DVector3& up) {
  // The limit is meant for unit vectors, where the dot product is the cosine of their angle. On
  // failure the matrix keeps its old contents.
  if (forward.Dot(up) > 0.99999f) {
    qwarn("DMatrix4:MakeBasis(); forward and up are too close to eachother; need more difference");
    return false;
  }
  DVector3 side, up2, f;
  side.Cross(forward, up);
  side.NormalizeToUnit();
  // Rebuilding up from side makes it perpendicular to forward even when the given up is not.
  // Forward (0, 0, -1) with up (0, 1, 0) gives the columns (1, 0, 0), (0, 1, 0) and (0, 0, -1).
  up2.Cross(side, forward);
  up2.NormalizeToUnit();
  forward.GetNormalized(&f);
  SetIdentity();
  At(0, 0) = side.x;
  At(1, 0) = side.y;
  At(2, 0) = side.z;
  At(0, 1) = up2.x;
  At(1, 1) = up2.y;
  At(2, 1) = up2.z;
  At(0, 2) = f.x;
  At(1, 2) = f.y;
  At(2, 2) = f.z;
  return true;
}

// fov is the full vertical angle in degrees, and the view looks down -z. With zNear 1 and zFar 3
// the depth terms are -2 and -3, so z = -1 maps to -1 / 1 = -1 and z = -3 to 3 / 3 = 1.
void DMatrix4::SetPerspective(float fov, float aspect, float zNear, float zFar) {
  float f = 1.0f / std::tan(fov * 0.5f / 57.29578f);
  SetAll(0);
  At(0, 0) = f / aspect;
  At(1, 1) = f;
  At(2, 2) = (zNear + zFar) / (zNear - zFar);
  At(3, 2) = -1;
  At(2, 3) = 2 * zNear * zFar / (zNear - zFar);
}

// The matrix is k I - l p^T with k = p . l; its result must be divided by w, as TransformProjected
// does. For the plane y = 0 and a light at (0, 10, 0), k = 10 and the point (1, 5, 0) becomes (10,
// 0, 0, 5), so its shadow falls at (2, 0, 0).
static void PlanarShadow(DMatrix4* mat, const DPlane3& plane, const float l[4]) {
  const float p[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.distance};
  float k = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) mat->At(r, c) = (r == c ? k : 0.0f) - l[r] * p[c];
}

void DMatrix4::SetPlanarShadow(const DPlane3& plane, const DVector3& light) {
  const float l[4] = {light.x, light.y, light.z, 1};
  PlanarShadow(this, plane, l);
}

void DMatrix4::SetPlanarShadowDirectional(const DPlane3& plane, const DVector3& dir) {
  // w = 0 puts the light at infinity along dir. Reversing dir negates the whole matrix, which the
  // division by w cancels.
  const float l[4] = {dir.x, dir.y, dir.z, 0};
  PlanarShadow(this, plane, l);
}

void DMatrix4::TransformVector(const DVector3& v, DVector3* out) const {
  DVector3 r(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
             m[2] * v.x + m[6] * v.y + m[10] * v.z);
  *out = r;
}

// Multiplies by the transposed 3x3 part, which undoes TransformVector when that part is a pure
// rotation.
void DMatrix4::TransformVectorTransposed(const DVector3& v, DVector3* out) const {
  DVector3 r(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
             m[8] * v.x + m[9] * v.y + m[10] * v.z);
  *out = r;
}

void DMatrix4::TransformPoint(const DVector3& p, DVector3* out) const {
  DVector3 r;
  TransformVector(p, &r);
  r.x += m[12];
  r.y += m[13];
  r.z += m[14];
  *out = r;
}

void DMatrix4::TransformProjected(const DVector3& p, DVector3* out) const {
  DVector3 r;
  TransformPoint(p, &r);
  // p is still intact here because the point went into r, so out may be p itself. w must not be
  // zero.
  float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  out->Set(r.x / w, r.y / w, r.z / w);
}

void DMatrix4::DbgPrint(const char* name) const {
  qdbg(" _                                    _\n");
  qdbg("| Matrix4x4 '%s'\n", name ? name : "");
  static const char* const pre[4] = {"| ", "| ", "| ", "|_"};
  static const char* const post[4] = {"", " |", " |", "_|"};
  for (int i = 0; i < 4; i++)
    qdbg("%s %8.3f  %8.3f  %8.3f  %8.3f%s\n", pre[i], m[i], m[i + 4], m[i + 8], m[i + 12], post[i]);
}
