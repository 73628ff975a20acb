/*
 * Builds a view matrix from the fields that the chosen method uses, builds projection matrices
 * from the lens settings, and loads both into OpenGL. SetupProjection runs the whole path:
 * InstallState fills modelView, ComputeProjection fills projection and farProjection, and the
 * results go to the GL matrix stacks. Changed fields do not reach the matrices until these steps
 * run again. GetFrom works out the eye from the fields, not from modelView.
 */
#include <marl/dcamera.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace {

const double kPi = 3.141592653589793;
const float kDegPerRad = 57.29578f;

float Rad(float degrees) {
  return float(double(degrees) * kPi / 180.0);
}

// Each step multiplies the matrix from the right, as glTranslatef,
// glRotatef and glMultMatrixf do on the OpenGL stack.
void Translate(DMatrix4* m, float x, float y, float z) {
  // A fresh DMatrix4 is the identity, so only the translation column, m[12] to m[14], has to be
  // filled in.
  DMatrix4 t;
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  m->Multiply(t);
}
void Translate(DMatrix4* m, const DVector3& v) {
  Translate(m, v.x, v.y, v.z);
}
void RotateX(DMatrix4* m, float degrees) {
  DMatrix4 r;
  r.SetRotationX(Rad(degrees));
  m->Multiply(r);
}
void RotateY(DMatrix4* m, float degrees) {
  DMatrix4 r;
  r.SetRotationY(Rad(degrees));
  m->Multiply(r);
}
void RotateZ(DMatrix4* m, float degrees) {
  DMatrix4 r;
  r.SetRotationZ(Rad(degrees));
  m->Multiply(r);
}

// gluLookAt: rows side, up and -forward, then the move by -eye.
void LookAt(DMatrix4* m, const DVector3& eye, const DVector3& centre, const DVector3& upIn) {
  DVector3 f = centre - eye;
  float l = f.Length();
  // A zero length is left alone here and for s below, which avoids a division by zero when eye and
  // centre coincide or the view runs parallel to upIn.
  if (l != 0) f *= 1.0f / l;
  DVector3 s;
  s.Cross(f, upIn);
  l = s.Length();
  if (l != 0) s *= 1.0f / l;
  DVector3 u;
  u.Cross(s, f);
  DMatrix4 r;
  r.At(0, 0) = s.x;
  r.At(0, 1) = s.y;
  r.At(0, 2) = s.z;
  r.At(1, 0) = u.x;
  r.At(1, 1) = u.y;
  r.At(1, 2) = u.z;
  r.At(2, 0) = -f.x;
  r.At(2, 1) = -f.y;
  r.At(2, 2) = -f.z;
  m->Multiply(r);
  Translate(m, -eye);
}

// The matrix glFrustum multiplies in, computed in double as drivers do.
DMatrix4 Frustum(double l, double r, double b, double t, double n, double f) {
  DMatrix4 m;
  // The identity's diagonal has to go first: element (3, 3) must be 0 for w to become -z.
  m.SetAll(0);
  m.At(0, 0) = float(2 * n / (r - l));
  m.At(0, 2) = float((r + l) / (r - l));
  m.At(1, 1) = float(2 * n / (t - b));
  m.At(1, 2) = float((t + b) / (t - b));
  m.At(2, 2) = float(-(f + n) / (f - n));
  // With n = 0.1 and f = 1000 the third row holds about -1.0002 and -0.20002, so z = -0.1 gives
  // clip z -0.1 over w 0.1, which is -1, the near plane. r - l, t - b and f - n must not be 0.
  m.At(2, 3) = float(-2 * f * n / (f - n));
  m.At(3, 2) = -1;
  return m;
}

// The perspective of the scene's state cache: a horizontal slice (from, to
// as fractions of the width) of the symmetric frustum.
DMatrix4 Perspective(float fovDegrees, float aspect, float n, float f, float from, float to) {
  // Dividing by 360 halves the vertical field of view while converting it to radians. For 90
  // degrees, aspect 1 and n = 1, top and right are 1, and the slice 0 to 0.5 runs from -1 to 0.
  double top = std::tan(double(fovDegrees) * kPi / 360.0) * n;
  double right = top * aspect;
  return Frustum(-right + 2 * right * from, -right + 2 * right * to, -top, top, n, f);
}

}  // namespace

// The default slice, 0 to 1, covers the full width, and an aspect of 0 counts as 1 in
// ComputeProjection.
DCamera::DCamera()
    : method(METHOD_LOOKAT),
      flags(0),
      frustumLeft(0),
      frustumRight(0),
      frustumBottom(0),
      frustumTop(0),
      zNear(0.1f),
      zFar(1000),
      aspect(0),
      fov(60),
      projectionStart(0),
      projectionEnd(1),
      shearX(0),
      shearY(0),
      viewportX(0),
      viewportY(0),
      viewportWidth(100),
      viewportHeight(100),
      up(0, 1, 0),
      yaw(0),
      pitch(0),
      roll(0),
      preYaw(0),
      orbit{0, 0, 0},
      distance(1),
      focus(0),
      shadowProfile(0) {}

DCamera::~DCamera() {}

void DCamera::CopyFrom(const DCamera& camera) {
  if (&camera != this) DCamera::operator=(camera);
}

void DCamera::SetFrustum(float left, float right, float bottom, float top, float n, float f) {
  frustumLeft = left;
  frustumRight = right;
  frustumBottom = bottom;
  frustumTop = top;
  zNear = n;
  zFar = f;
  // With this flag set, ComputeProjection uses these planes and ignores fov, aspect and the slice.
  flags |= FLAG_FRUSTUM;
}

void DCamera::LoadShadowSettings(QInfo* info, const char* prefix) {
  if (!info) return;
  char key[KEY_SIZE];
  // A null prefix gives a key that starts with the dot, and a key longer than KEY_SIZE - 1
  // characters is cut off.
  std::snprintf(key, sizeof(key), "%s.sm_profile", prefix ? prefix : "");
  shadowProfile = info->GetInt(key, shadowProfile);
  std::snprintf(key, sizeof(key), "%s.focus", prefix ? prefix : "");
  focus = info->GetInt(key, focus);
}

void DCamera::InstallState() {
  DMatrix4 m;
  switch (method) {
    case METHOD_LOOKAT: {
      // With a zero offset, coinciding points give no direction to look in, so target is moved one
      // unit along z from position. The field itself changes, not a copy.
      if (target == position) target.z = position.z + 1;
      LookAt(&m, position - offset, target, up);
      // The view's angles, kept in degrees like every other angle here.
      float heading, bank, attitude;
      m.ToEuler(&heading, &bank, &attitude);
      yaw = heading * kDegPerRad;
      pitch = bank * kDegPerRad;
      roll = attitude * kDegPerRad;
      break;
    }
    case METHOD_ORBIT:
      // A point passes through these steps from last to first: the world turns about its own
      // origin by the orbit angles, then moves away along the view axis by distance.
      Translate(&m, 0, 0, -distance);
      RotateZ(&m, -orbit[2]);
      RotateX(&m, -orbit[1]);
      RotateZ(&m, orbit[0]);
      break;
    case METHOD_MATRIX:
      if (distance != 0) Translate(&m, 0, 0, -distance);
      Translate(&m, target);
      m.Multiply(cameraMatrix);
      Translate(&m, position);
      break;
    case METHOD_ANGLES:
      RotateZ(&m, roll);
      RotateX(&m, pitch);
      RotateY(&m, yaw);
      Translate(&m, 0, 0, -distance);
      break;
    case METHOD_CHASE:
      // The shear is multiplied in first, so it acts on points already in view space. Its angles
      // go straight to std::tan and are therefore in radians, unlike yaw, pitch and roll. The zero
      // tests in this case only save multiplications by the identity.
      if (shearX != 0 || shearY != 0) {
        DMatrix4 shear;
        shear.At(1, 0) = std::tan(shearY);
        shear.At(0, 1) = std::tan(shearX);
        m.Multiply(shear);
      }
      if (preYaw != 0) RotateY(&m, preYaw);
      Translate(&m, target);
      if (roll != 0) RotateZ(&m, roll);
      if (pitch != 0) RotateX(&m, pitch);
      if (yaw != 0) RotateY(&m, yaw);
      Translate(&m, offset);
      Translate(&m, -position);
      break;
    case METHOD_FREE:
      Translate(&m, -position);
      Translate(&m, 0, 0, -distance);
      RotateZ(&m, roll);
      RotateX(&m, pitch);
      RotateY(&m, yaw);
      break;
    case METHOD_CLAMPED:
      if (clampedAngles.x < -89) clampedAngles.x = -89;
      if (clampedAngles.x > 89) clampedAngles.x = 89;
      Translate(&m, target);
      if (roll != 0) RotateZ(&m, roll);
      if (pitch != 0) RotateX(&m, pitch);
      if (yaw != 0) RotateY(&m, yaw);
      Translate(&m, -position);
      break;
    default:
      // The view becomes the identity here, since m is stored below all the same.
      qwarn("DCamera:InstallState(); unknown method %d", method);
      break;
  }
  modelView = m;
}

void DCamera::ComputeProjection() {
  float a = aspect != 0 ? aspect : 1;
  if (flags & FLAG_FRUSTUM) {
    farProjection =
        Frustum(frustumLeft, frustumRight, frustumBottom, frustumTop, zNear, FAR_PROJECTION_DISTANCE);
    projection = Frustum(frustumLeft, frustumRight, frustumBottom, frustumTop, zNear, zFar);
  } else {
    farProjection = Perspective(fov, a, zNear, FAR_PROJECTION_DISTANCE, projectionStart, projectionEnd);
    projection = Perspective(fov, a, zNear, zFar, projectionStart, projectionEnd);
  }
  if (flags & FLAG_MIRROR) projection.Scale(-1, 1, 1);
}

void DCamera::SetupProjection(DPipe* pipe) {
  (void)pipe;
  InstallState();
  ComputeProjection();
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.m);
  // The mode must change before modelView is loaded, and it is still GL_MODELVIEW on return.
  glMatrixMode(GL_MODELVIEW);
  glViewport(viewportX, viewportY, viewportWidth, viewportHeight);
  glLoadMatrixf(modelView.m);
}

void DCamera::GetFrom(DVector3* out) const {
  switch (method) {
    case METHOD_LOOKAT:
      *out = position - offset;
      break;
    case METHOD_MATRIX: {
      // The eye of the camera matrix taken as a view matrix: -(R^T t).
      DVector3 t(-cameraMatrix.m[12], -cameraMatrix.m[13], -cameraMatrix.m[14]);
      cameraMatrix.TransformVectorTransposed(t, out);
      break;
    }
    case METHOD_CHASE: {
      // The eye is where the view maps to the origin; shear and pre-yaw
      // are left out.
      DMatrix4 r, rx, rz;
      // The chase view maps x to target + R (x + offset - position), with R = Rz Rx Ry. Setting
      // this to 0 gives x = position - offset - R^-1 target, hence the negated angles in reverse
      // order.
      r.SetRotationY(-yaw / kDegPerRad);
      rx.SetRotationX(-pitch / kDegPerRad);
      rz.SetRotationZ(-roll / kDegPerRad);
      r.Multiply(rx);
      r.Multiply(rz);
      DVector3 e;
      r.TransformVector(-target, &e);
      *out = position - offset + e;
      break;
    }
    case METHOD_FREE:
      out->SetToZero();
      break;
    default:
      // Orbit, angles and clamped cameras end up here and report the origin.
      qwarn("DCamera:GetFrom(); unsupported method %d", method);
      out->SetToZero();
      break;
  }
}

void DCamera::DbgPrint(const char* name) const {
  qdbg("DCamera [%p/%s]: fov %.2f aspect %.2f prj %.2f-%.2f\n", static_cast<const void*>(this),
       name ? name : "", fov, aspect, projectionStart, projectionEnd);
  // This matrix dates from the last InstallState and may be older than the fields.
  modelView.DbgPrint("modelView");
}
