/*
 * Builds the standing cameras of a track and hangs them on one rail of a director. Each camera is
 * held both in the cams list, which owns it and gives it its index, and on the rail. SetCar only
 * stores the car to follow; a camera turns towards it when its Update runs, which ResetCamera
 * forces for one index.
 */
#include <engine/session/vscenecar.h>
#include <engine/session/vscenetrackcams.h>
#include <engine/track/vtrack.h>

#include <marl/dcamera.h>
#include <marl/ddirector.h>
#include <marl/drail.h>

namespace {
constexpr float kDefaultFov = 50;  // degrees, for a camera without a zoom
}  // namespace

// A standing camera: from its point towards the followed car, or towards
// its aim point while it follows none.
struct VSceneTrackCams::Cam : public DCamera {
  Cam(const DVector3& pos, const DVector3& aim_, float radius_, float fov_) : aim(aim_), radius(radius_) {
    method = METHOD_LOOKAT;
    position = pos;
    target = aim_;
    up.Set(0, 1, 0);
    // A zoom of 0 or less becomes 50 degrees, and GetFOV then reports 50.
    fov = fov_ > 0 ? fov_ : kDefaultFov;
    zNear = 0.2f;
    zFar = 10000;
  }
  // Reads the car's position through a borrowed pointer, so SetCar must be given another car or
  // null before the followed one is deleted.
  void Update() override { target = car ? car->position : aim; }

  DVector3 aim;
  float radius;
  const VSceneCar* car = nullptr;
};

VSceneTrackCams::VSceneTrackCams() : director(new DDirector()), rail(new DRail()) {
  director->AddRail(rail);
}

// The delegated constructor has already made the director and rail, so AddCamera can be used here;
// a null track leaves an empty, usable set.
VSceneTrackCams::VSceneTrackCams(const VTrack* track) : VSceneTrackCams() {
  if (!track) return;
  for (const VTrackCamSettings& s : track->trackCams) {
    AddCamera(DVector3(s.pos[0], s.pos[1], s.pos[2]), DVector3(s.pos2[0], s.pos2[1], s.pos2[2]), s.radius,
              s.zoomClose);
  }
}

VSceneTrackCams::~VSceneTrackCams() {
  // Director, rail and cameras are each deleted here, holders before what they refer to.
  delete director;
  delete rail;
  for (Cam* c : cams) delete c;
}

void VSceneTrackCams::AddCamera(const DVector3& pos, const DVector3& aim, float radius, float fov) {
  Cam* c = new Cam(pos, aim, radius, fov);
  cams.push_back(c);
  rail->AddCamera(c);
}

int VSceneTrackCams::GetCount() const {
  return int(cams.size());
}

DVector3 VSceneTrackCams::GetPosition(int index) const {
  if (index < 0 || index >= GetCount()) return DVector3(0, 0, 0);
  return cams[size_t(index)]->position;
}

float VSceneTrackCams::GetRadius(int index) const {
  return index >= 0 && index < GetCount() ? cams[size_t(index)]->radius : 0;
}

float VSceneTrackCams::GetFOV(int index) const {
  return index >= 0 && index < GetCount() ? cams[size_t(index)]->fov : 0;
}

void VSceneTrackCams::SetCar(VSceneCar* car) {
  for (Cam* c : cams) c->car = car;
}

void VSceneTrackCams::ResetCamera(int index) {
  if (index >= 0 && index < GetCount()) cams[size_t(index)]->Update();
}
