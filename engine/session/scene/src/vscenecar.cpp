/*
 * Holds the pose of a car in the scene, the cameras that follow it, and the conversions to and
 * from replay, ghost and telemetry data. Place and SetReplayState write the position and the 3x3
 * rotation, stored in row order with the car's forward axis in the third column; the chase
 * cameras, CarToWorld and the getters read them back. The constructor fills the camera slots with
 * simple chase cameras, and LoadCameras swaps them for configured car cameras. Ghost keys pass
 * through the replay state, so the quaternion conversion exists only once in each direction.
 */
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vcamera.h>
#include <engine/session/vcartelemetry.h>
#include <engine/session/vghost.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vviewset.h>

#include <cmath>

#include <dynel/vsmd.h>
#include <marl/dcamera.h>
#include <marl/ddirector.h>
#include <marl/drail.h>

namespace {

// A camera that hangs behind and above the car, looking at it; camera n
// sits further back and higher than camera n - 1.
class ChaseCamera : public DCamera {
 public:
  ChaseCamera(const VSceneCar* car_, int index) : car(car_) {
    method = METHOD_LOOKAT;
    fov = 50;
    zNear = 0.2f;
    zFar = 10000;
    // Index 0 sits 5 m back and 1.5 m up, index 2 sits 8 m back and 2.5 m up.
    back = 5.0f + 1.5f * float(index);
    height = 1.5f + 0.5f * float(index);
    up.Set(0, 1, 0);
  }
  void Update() override {
    const float* m = car->rotation;
    const DVector3 forward(m[2], m[5], m[8]);
    // The height is added along the world's y, not the car's up axis, so a rolled car does not
    // swing the camera sideways.
    position.Set(car->position.x - forward.x * back, car->position.y + height - forward.y * back,
                 car->position.z - forward.z * back);
    target = car->position;
  }
  // Gives the eye from the car's present pose without needing Update first. The formula must stay
  // the same as the one in Update.
  DVector3 Eye() const {
    const float* m = car->rotation;
    return DVector3(car->position.x - m[2] * back, car->position.y + height - m[5] * back,
                    car->position.z - m[8] * back);
  }

 private:
  const VSceneCar* car;
  float back, height;  // m
};

}  // namespace

VSceneCar::VSceneCar() : director(new DDirector()), rail(new DRail()) {
  bodyBox.Set(DVector3(-0.9f, 0, -2.2f), DVector3(0.9f, 1.3f, 2.2f));
  for (int i = 0; i < MAX_CAMERAS; i++) {
    cameras[i] = new ChaseCamera(this, i);
    rail->AddCamera(cameras[i]);
  }
  director->AddRail(rail);
  director->SelectCamera(rail, 0);
}

VSceneCar::~VSceneCar() {
  delete robot;
  delete viewSet;
  delete director;
  delete rail;
  for (int i = 0; i < MAX_CAMERAS; i++) {
    // A car camera owns its drawable camera.
    if (carCameras[i])
      delete carCameras[i];
    else
      delete cameras[i];
  }
}

// Can be called again: existing car cameras are kept and reloaded, while the director and rail are
// rebuilt, so pointers to the old ones become invalid. With a null carIni the car cameras are
// still created but nothing is loaded into them.
bool VSceneCar::LoadCameras(QInfo* carIni) {
  delete director;
  delete rail;
  director = new DDirector();
  rail = new DRail();
  for (int i = 0; i < MAX_CAMERAS; i++) {
    if (!carCameras[i]) {
      delete cameras[i];
      carCameras[i] = new VCamera(this);
      carCameras[i]->SetIndex(i);
    }
    if (carIni) carCameras[i]->Load(carIni);
    // The slot only borrows this pointer from the car camera, so the two must not both be deleted.
    cameras[i] = carCameras[i]->GetDCamera();
    rail->AddCamera(cameras[i]);
  }
  director->AddRail(rail);
  director->SelectCamera(rail, 0);
  return true;
}

// False for a chase camera and for an index out of range, since GetCarCamera gives null for both.
bool VSceneCar::IsInteriorCamera(int index) const {
  const VCamera* camera = GetCarCamera(index);
  return camera && (camera->GetFlags() & VCamera::MODEL_INTERIOR) != 0;
}

VCamera* VSceneCar::GetCarCamera(int index) const {
  return index >= 0 && index < MAX_CAMERAS ? carCameras[index] : nullptr;
}

DCamera* VSceneCar::GetCamera(int index) const {
  return index >= 0 && index < MAX_CAMERAS ? cameras[index] : nullptr;
}

void VSceneCar::ResetCamera(int index) {
  DCamera* c = GetCamera(index);
  if (!c) return;
  c->Update();
  // A smoothed car camera starts on its targets, not on its way there.
  if (VCamera* v = GetCarCamera(index)) {
    for (VSMD* s : {v->GetEyeSmoother(), v->GetLookSmoother()})
      s->Reset(s->GetTarget()->position, &s->GetTarget()->velocity);
    // Runs again so that the camera is worked out from the reset smoothers.
    c->Update();
  }
}

void VSceneCar::StartCamera(int index, float value) {
  cameraTime = 0;
  cameraValue = value;
  if (VCamera* v = GetCarCamera(index)) {
    v->time = 0;
    v->value = value;
  }
}

DVector3 VSceneCar::GetCameraEye(int index) const {
  // Falls back to camera 0, unlike GetCamera, which gives null for a bad index.
  if (index < 0 || index >= MAX_CAMERAS) index = 0;
  if (carCameras[index]) {
    DVector3 eye;
    carCameras[index]->GetEye(eye);
    return eye;
  }
  // The cast holds because a slot without a car camera still has the ChaseCamera from the
  // constructor.
  return static_cast<const ChaseCamera*>(cameras[index])->Eye();
}

float VSceneCar::GetCameraFOV(int index) const {
  if (index < 0 || index >= MAX_CAMERAS) index = 0;
  return carCameras[index] ? carCameras[index]->fov : cameras[index]->fov;
}

void VSceneCar::PlaceOnGrid(const DVector3& from, const DVector3& to) {
  Place(from, std::atan2(from.x - to.x, from.z - to.z));
  // Place leaves the velocity alone, so a car put on the grid has to be stopped here.
  velocity.Set(0, 0, 0);
}

bool VSceneCar::GetBodyBox(DBox* out) const {
  // Without a body model, out stays untouched and the constructor's default box is not reported.
  if (!hasBodyModel) return false;
  *out = bodyBox;
  return true;
}

void VSceneCar::Place(const DVector3& pos, float heading) {
  position = pos;
  const float c = std::cos(heading), s = std::sin(heading);
  // Rows of a rotation about +y: forward (third column) is (sin, 0, cos).
  const float m[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  for (int i = 0; i < 9; i++) rotation[i] = m[i];
}

void VSceneCar::GetTelemetry(VCarTelemetry* out) const {
  *out = VCarTelemetry();
  for (int i = 0; i < 9; i++) out->rotation[i] = rotation[i];
  out->position = position;
  out->velocity = velocity;
  // A negative track distance is reported as 0.
  out->lapDistance = trackDistance > 0 ? trackDistance : 0;
  out->name = out->shortName = GetFolderName();
}

void VSceneCar::GetReplayState(VCarReplayState* out) const {
  *out = VCarReplayState();
  out->position = position;
  out->velocity = velocity;
  // Rotation matrix (row order) to quaternion.
  const float* m = rotation;
  const float trace = m[0] + m[4] + m[8];
  DQuaternion& q = out->orientation;
  // Each branch divides by s, four times the quaternion part it solves first. Choosing w for a
  // positive trace, else the part of the largest diagonal element, keeps s well away from 0. A
  // half turn about y has the diagonal -1, 1, -1 and trace -1, so the third branch gives s = 4 and
  // the quaternion (0, 0, 1, 0).
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q.Set(0.25f * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s);
  } else if (m[0] > m[4] && m[0] > m[8]) {
    const float s = std::sqrt(1.0f + m[0] - m[4] - m[8]) * 2;
    q.Set((m[7] - m[5]) / s, 0.25f * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s);
  } else if (m[4] > m[8]) {
    const float s = std::sqrt(1.0f + m[4] - m[0] - m[8]) * 2;
    q.Set((m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25f * s, (m[5] + m[7]) / s);
  } else {
    const float s = std::sqrt(1.0f + m[8] - m[0] - m[4]) * 2;
    q.Set((m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25f * s);
  }
}

void VSceneCar::SetReplayState(const VCarReplayState& state, bool interpolated) {
  (void)interpolated;
  position = state.position;
  velocity = state.velocity;
  DQuaternion q = state.orientation;
  const float len = q.Length();
  // The matrix formulas need unit length. A quaternion too short to divide is left as it is, and
  // its tiny products then give practically the identity rotation.
  if (len > 0.000001f) q.Div(len, &q);
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  float* m = rotation;
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z);
  m[4] = 1 - 2 * (x * x + z * z);
  m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y);
  m[7] = 2 * (y * z + w * x);
  m[8] = 1 - 2 * (x * x + y * y);
}

void VSceneCar::GetGhostKey(VGhostKey* out) const {
  VCarReplayState state;
  GetReplayState(&state);
  *out = VGhostKey::Neutral();
  out->position = state.position;
  out->orientation = state.orientation;
  if (state.braking) out->flags |= VGhostKey::FLAG_BRAKING;
}

void VSceneCar::ApplyGhostKey(const VGhostKey& key) {
  VCarReplayState state;
  GetReplayState(&state);
  state.position = key.position;
  state.orientation = key.orientation;
  // Otherwise the velocity from before the jump would be written back with the new pose.
  state.velocity.Set(0, 0, 0);
  state.braking = (key.flags & VGhostKey::FLAG_BRAKING) != 0;
  SetReplayState(state, true);
}

// Rotates p by the row-order matrix, then adds the position: with a heading of 90 degrees, (0, 0,
// 2) ends up 2 m along world x from the car's origin.
DVector3 VSceneCar::CarToWorld(const DVector3& p) const {
  const float* r = rotation;
  return DVector3(position.x + r[0] * p.x + r[1] * p.y + r[2] * p.z,
                  position.y + r[3] * p.x + r[4] * p.y + r[5] * p.z,
                  position.z + r[6] * p.x + r[7] * p.y + r[8] * p.z);
}
