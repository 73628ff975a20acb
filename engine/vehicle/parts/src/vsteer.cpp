/*
 * Holds the steering wheel's place and angle, and shows it as a model or a plain disc. Load reads
 * the geometry and lock, SetInput turns the driver's input into an angle limited to half the lock
 * on either side, and the road wheel angle, node matrices and painting all derive from that angle.
 * SetSteeredWheelLock belongs after Load, which resets the ratio to 1.
 */
#include <engine/vehicle/vsteer.h>

#include <engine/session/enginehelpers.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vpartsettings.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dmatrix4.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>

#include <cmath>

#include "vpartkeys.h"

namespace {

// Segments of the stand-in disc.
constexpr int kDiscSegments = 24;

}  // namespace

VSteer::VSteer(VCarContext* car_, VModelCar* models_) : car(car_), models(models_) {}

VSteer::~VSteer() = default;

void VSteer::Load(const QInfo* info, const char* prefix, float initialInput) {
  VPartKeys keys(info, prefix && *prefix ? prefix : "steer");
  x = keys.Float("x", 0);
  y = keys.Float("y", 0);
  z = keys.Float("z", 0);
  radius = keys.Float("radius", 0.2f);
  xa = keys.Float("xa", 20);
  if (car && car->GetSettings().moveCG) {
    const DVector3 off = car->GetCGOffset();
    x -= off.x;
    y -= off.y;
    z -= off.z;
  }
  lock = keys.Float("lock", 2) / 57.29578f;
  linearity = keys.Float("linearity", 1);
  if (models) {
    const char* p = prefix && *prefix ? prefix : "steer";
    model = std::make_unique<VModel>(models);
    model->Load(info, p, "model");
    lowModel = std::make_unique<VModel>(models);
    lowModel->Load(info, p, "model_low");
  }
  ratio = 1;
  // Comes last because the input is limited by the lock read above.
  SetInput(initialInput);
}

void VSteer::SetSteeredWheelLock(float wheelLock) {
  ratio = wheelLock > 0.00001f ? lock / wheelLock : 1;
}

void VSteer::SetInput(float degrees) {
  const float a = degrees / 57.29578f;
  // AI input is taken as the wheel angle itself, with no mapping from a controller's range.
  if (car && (car->GetCarFlags() & VCarContext::CAR_AI)) {
    angle = a;
  } else {
    const VControlSource* controls = car ? car->GetControlSource() : nullptr;
    const float rangeDeg = controls ? controls->GetSteeringRange() : VControlSource::UNBOUND_STEERING_RANGE;
    const float R = rangeDeg / 57.29578f;
    if (lock > R && R > 0.00001f) {
      linearity = R / lock;
      // A controller that turns less than the car's wheel is stretched over the full lock. With a
      // range of 360 degrees and a lock of 900, an input of 90 enters the curve as 0.5 with
      // linearity 0.4, and the result is multiplied by 450 degrees.
      angle = ApplyLinearity(a / (R * 0.5f), linearity) * lock * 0.5f;
    } else {
      angle = a;
      linearity = 1;
    }
  }
  // NaN would slip through both comparisons below, so it is caught first.
  if (!std::isfinite(angle)) angle = 0;
  const float half = std::fabs(lock) * 0.5f;
  if (angle > half) angle = half;
  if (angle < -half) angle = -half;
}

float VSteer::GetWheelAngle(float wheelLock) const {
  if (!(std::fabs(lock) > 0.00001f)) return 0;
  // Scales by the ratio of the locks: 450 degrees with a lock of 900 and a wheelLock of 60 give
  // 30.
  return angle / (lock / wheelLock);
}

void VSteer::GetLocalMatrix(DMatrix4* out) const {
  DMatrix4 tilt, turn;
  tilt.SetRotationX(xa / 57.29578f);
  turn.SetRotationZ(-angle);
  out->SetIdentity();
  // The order matters: the turn comes after the tilt so that the wheel spins about its own tilted
  // axis.
  out->Translate(x, y, z);
  out->Multiply(tilt);
  out->Multiply(turn);
}

void VSteer::UpdateNodes(const DMatrix4& carMatrix) {
  DMatrix4 local, m;
  GetLocalMatrix(&local);
  carMatrix.MultiplyTo(local, &m);
  if (model) model->SetNodeMatrix(m);
  if (lowModel) lowModel->SetNodeMatrix(m);
}

void VSteer::Paint(View view) const {
  if (view == VIEW_NONE) return;
  const VModel* shown = model && model->IsLoaded() ? model.get() : nullptr;
  // The outside view prefers the low model and falls back to the full one; with neither loaded,
  // the disc is drawn.
  if (view == VIEW_OUTSIDE && lowModel && lowModel->IsLoaded()) shown = lowModel.get();
  const DGL& gl = DGL::Get();
  DMatrix4 local;
  GetLocalMatrix(&local);
  gl.PushMatrix();
  gl.MultMatrixf(local.m);
  if (shown) {
    shown->GetGeode()->PaintGeometry();
  } else {
    // The disc in the wheel's plane (x, y), facing the driver (-z).
    gl.Begin(GL_TRIANGLE_FAN);
    gl.Normal3f(0, 0, -1);
    gl.Vertex3f(0, 0, 0);
    // The last step repeats the first rim point, which closes the fan.
    for (int i = 0; i <= kDiscSegments; i++) {
      const float a = float(i) * 2 * 3.14159265f / float(kDiscSegments);
      gl.Vertex3f(radius * std::cos(a), radius * std::sin(a), 0);
    }
    gl.End();
  }
  gl.PopMatrix();
}

bool VSteer::SaveState(QByteWriter* out) const {
  out->F32LE(angle);
  return out->Ok();
}

bool VSteer::LoadState(QByteReader* in, float initialInput) {
  // The stored angle is read only to move past it and check the record; the angle is then set anew
  // from initialInput. A damaged record leaves the wheel unchanged.
  in->F32LE();
  if (!in->Ok()) {
    qwarn("VSteer:LoadState(); damaged state record; not applied");
    return false;
  }
  SetInput(initialInput);
  return true;
}
