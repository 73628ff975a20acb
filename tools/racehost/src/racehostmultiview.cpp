/*
 * Shows one race on several screens over a VMultiviewLink, as master or slave. The constructor
 * makes the link and offers it through a global slot; Create then gives it to the manager and, on
 * a slave, starts connecting, after which Frame does the work of each frame. On the master the
 * scene getters here supply cars, camera and times, and Frame sends the state. On a slave Apply
 * turns received messages into pauses, commands, settings, cars and this screen's camera, matching
 * cars by objectId.
 */
#include <racehost/racehostmultiview.h>

#include <engine/net/vnetenginescene.h>
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <platform/os_clock.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <wirra/qnmessage.h>

#include <cmath>

namespace {

constexpr float kRhPi = 3.14159265358979f;
// Owns nothing: the link belongs to the object's unique_ptr. Set by the constructor, emptied by
// TakePending, Create or the destructor.
VMultiviewLink* g_pending = nullptr;

}  // namespace

RaceHostMultiview::RaceHostMultiview(VManager* manager_, Role role_, CarMaker maker)
    : manager(manager_), role(role_), carMaker(std::move(maker)) {
  link = std::make_unique<VMultiviewLink>(this);
  scripts = std::make_unique<VNetEngineScene>();
  g_pending = link.get();
}

// Gives the link out once; a second call gets null until another object is constructed. The caller
// must not delete it.
VMultiviewLink* RaceHostMultiview::TakePending() {
  VMultiviewLink* l = g_pending;
  g_pending = nullptr;
  return l;
}

// Works on the global vmgr, not on an object's manager. The values are applied only after the
// whole read succeeded, so a damaged message leaves the info as it was.
void RaceHostMultiview::ApplyRemoteRaceSettings(QNMessage* msg) {
  std::vector<std::string> values;
  if (!vmgr || !msg || !VMultiviewLink::ReadRaceSettings(msg, &values)) {
    qwarn("RaceHost: damaged race settings from remote start; ignored");
    return;
  }
  VMultiviewLink::ApplyRaceSettings(vmgr->GetInfo(), values);
}

// The members, the link among them, are destroyed after this body, so both raw pointers to it must
// be cleared here or they would dangle. Another link set meanwhile is left alone.
RaceHostMultiview::~RaceHostMultiview() {
  if (g_pending == link.get()) g_pending = nullptr;
  if (manager && manager->GetMultiview() == link.get()) manager->SetMultiview(nullptr);
}

bool RaceHostMultiview::Create() {
  QInfo* info = manager->GetInfo();
  info->SetInt("multiview.slave", role == SLAVE ? 1 : 0);
  if (g_pending == link.get()) g_pending = nullptr;
  if (!link->Create(info)) return false;
  // Hosts whose hook does not hand it over (the tests' plain hooks).
  if (manager->GetMultiview() != link.get()) manager->SetMultiview(link.get());
  // True does not mean connected yet, which is why SlaveFrame still checks IsConnected.
  if (role == SLAVE) connecting = link->Connect();
  return role == MASTER || connecting;
}

// Takes a row-major rotation matrix. The branches choose a large component, because four times its
// value, s, is the divisor and a small one would magnify rounding errors. The identity has trace
// 3, so s = 4 and w = 1; a half turn about y has diagonal -1, 1, -1, so the third branch gives s =
// 4, y = 1, w = 0.
DQuaternion RaceHostMultiview::MatrixToQuaternion(const float m[9]) {
  const float trace = m[0] + m[4] + m[8];
  float w, x, y, z;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    w = 0.25f * s;
    x = (m[7] - m[5]) / s;
    y = (m[2] - m[6]) / s;
    z = (m[3] - m[1]) / s;
  } else if (m[0] > m[4] && m[0] > m[8]) {
    const float s = std::sqrt(1.0f + m[0] - m[4] - m[8]) * 2;
    w = (m[7] - m[5]) / s;
    x = 0.25f * s;
    y = (m[1] + m[3]) / s;
    z = (m[2] + m[6]) / s;
  } else if (m[4] > m[8]) {
    const float s = std::sqrt(1.0f + m[4] - m[0] - m[8]) * 2;
    w = (m[2] - m[6]) / s;
    x = (m[1] + m[3]) / s;
    y = 0.25f * s;
    z = (m[5] + m[7]) / s;
  } else {
    const float s = std::sqrt(1.0f + m[8] - m[0] - m[4]) * 2;
    w = (m[3] - m[1]) / s;
    x = (m[2] + m[6]) / s;
    y = (m[5] + m[7]) / s;
    z = 0.25f * s;
  }
  DQuaternion q;
  q.Set(w, x, y, z);
  return q;
}

// The inverse of MatrixToQuaternion, with the same row-major layout. Nothing is normalised here,
// so q must have unit length or the result is no pure rotation.
void RaceHostMultiview::QuaternionToMatrix(const DQuaternion& q, float m[9]) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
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

// --- Master's scene ----------------------------------------------------------------

void RaceHostMultiview::Print(const char* text) {
  if (manager) manager->ConsolePrint(text);
}

int RaceHostMultiview::GetRealTime() const {
  return int(platform::MonotonicMs());
}

bool RaceHostMultiview::IsRaceRunning() const {
  return manager && !manager->IsPaused();
}

int RaceHostMultiview::GetSimTime() const {
  return manager && manager->GetTime() ? manager->GetTime()->GetSimTime() : 0;
}

int RaceHostMultiview::GetCarCount() const {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  return scene ? scene->GetCarCount() : 0;
}

// Falls back to 0 when no car has the focus, which is a valid index only if the scene has cars;
// GetCamera checks that first.
int RaceHostMultiview::GetFollowedCar() const {
  VScene* scene = manager->GetScene();
  for (int i = 0; scene && i < scene->GetCarCount(); i++)
    if (scene->GetCar(i) == scene->GetFocusCar()) return i;
  return 0;
}

bool RaceHostMultiview::GetCamera(VMultiviewCamera* out) const {
  // A chase camera 8 m behind and 3 m above the followed car.
  VScene* scene = manager->GetScene();
  if (!scene || scene->GetCarCount() == 0) return false;
  const VSceneCar* car = scene->GetCar(GetFollowedCar());
  const float* m = car->rotation;
  // The matrix's third column is the forward axis. Its y is left out below, so the camera stays 3
  // m above the car on a slope too.
  const DVector3 forward(m[2], m[5], m[8]);
  out->target = car->position;
  out->position.Set(car->position.x - forward.x * 8, car->position.y + 3, car->position.z - forward.z * 8);
  out->up.Set(0, 1, 0);
  out->fov = 60;
  out->method = 0;
  return true;
}

int RaceHostMultiview::GetTimeOfDay() const {
  VTrack* track = manager->GetCurrentTrack();
  return track && track->sun ? track->sun->GetTimeOfDay() : 0;
}

void RaceHostMultiview::GetCarState(int index, VMultiviewCar* out) const {
  const VSceneCar* car = manager->GetScene()->GetCar(index);
  out->objectId = car->objectId;
  out->position = car->position;
  out->rotation = MatrixToQuaternion(car->rotation);
  out->velocity = car->velocity;
  out->wheels = 4;
  const float speed = std::sqrt(car->velocity.x * car->velocity.x + car->velocity.z * car->velocity.z);
  for (int w = 0; w < 4; w++) {
    out->rolling[w] = 0;
    out->steering[w] = 0;
    // Derived from the horizontal speed and a radius of 0.3, not from wheel data: a speed of 30
    // gives 100.
    out->rotV[w] = speed / 0.3f;
    out->height[w] = 0.3f;
  }
  out->flags = (car->flags & VSceneCar::FLAG_HIDDEN) ? VMultiviewCar::HIDDEN : 0;
}

void RaceHostMultiview::GetNewCar(int index, VMultiviewNewCar* out) const {
  const VSceneCar* car = manager->GetScene()->GetCar(index);
  out->gridPosition = index;
  out->ghost = false;
  out->folder = car->GetFolderName();
  out->objectId = car->objectId;
  out->driver.clear();
}

bool RaceHostMultiview::WriteSharedVariables(QNMessage* msg) {
  return scripts->WriteSharedVariables(msg);
}

// --- Frames ------------------------------------------------------------------------------

void RaceHostMultiview::Frame() {
  if (role == MASTER) {
    while (QNMessage* m = link->HandleServerInput()) {
      m->Rewind(true);
      // Other kinds are taken off the link and dropped.
      if (uint8_t(m->GetChar()) == VMultiviewLink::SHARED_VARS) scripts->ReadSharedVariables(m, true);
    }
    if (link->HasClients()) link->SendState();
    return;
  }
  SlaveFrame();
}

void RaceHostMultiview::SlaveFrame() {
  if (!link->IsConnected()) {
    // The master's first messages (a running race's settings and START)
    // may come in the same read as its ACCEPT: once the master has proved
    // the key they are applied, not thrown away.
    for (int guard = 0; guard < 256; guard++) {
      QNMessage* m = link->Receive();
      if (!m) break;
      Apply(m);
    }
    if (!link->IsConnected()) return;
  }
  if (!requested) {
    // Tried again each frame until the request goes out; the && below keeps the ready message from
    // going before it.
    requested = link->SendCarsRequest(GetCarCount());
    readySent = requested && link->SendReady();
  }
  for (int guard = 0; guard < 256; guard++) {
    QNMessage* m = link->Receive();
    if (!m) break;
    Apply(m);
  }
}

VSceneCar* RaceHostMultiview::FindCar(int32_t objectId) const {
  VScene* scene = manager->GetScene();
  for (int i = 0; scene && i < scene->GetCarCount(); i++)
    if (scene->GetCar(i)->objectId == objectId) return scene->GetCar(i);
  return nullptr;
}

void RaceHostMultiview::Apply(QNMessage* m) {
  m->Rewind(true);
  const int kind = uint8_t(m->GetChar());
  // The uint8_t cast above keeps a byte over 127 from becoming a negative index.
  counts[kind]++;
  switch (kind) {
    case VMultiviewLink::START:
      manager->Pause(false);
      break;
    case VMultiviewLink::BREAK:
      manager->Pause(true);
      break;
    case VMultiviewLink::QUIT:
      quit = true;
      break;
    case VMultiviewLink::SCRIPT: {
      std::string line;
      if (VMultiviewLink::ReadScript(m, &line)) ExecCommand(line.c_str(), VCMD_NETWORK);
      break;
    }
    case VMultiviewLink::RACE_SETTINGS: {
      std::vector<std::string> values;
      if (VMultiviewLink::ReadRaceSettings(m, &values))
        VMultiviewLink::ApplyRaceSettings(manager->GetInfo(), values);
      else
        qwarn("RaceHost: damaged race settings from the master; ignored");
      break;
    }
    case VMultiviewLink::NEW_CAR: {
      VMultiviewNewCar c;
      // An id already in the scene is skipped, so a repeated message makes no second car and
      // FindCar stays unambiguous.
      if (!VMultiviewLink::ReadNewCar(m, &c) || FindCar(c.objectId) || !carMaker) break;
      VSceneCar* car = carMaker(c.gridPosition);
      if (!car) break;
      car->objectId = c.objectId;
      car->folderName = c.folder.c_str();
      car->flags |= VSceneCar::FLAG_NETWORK;
      // A car the scene refuses is still ours to delete.
      if (!manager->GetScene()->AddCar(car)) delete car;
      break;
    }
    case VMultiviewLink::REMOVE_CAR: {
      int32_t id;
      std::string folder;
      if (!VMultiviewLink::ReadRemoveCar(m, &id, &folder)) break;
      if (VSceneCar* car = FindCar(id)) manager->GetScene()->RemoveCar(car);
      break;
    }
    case VMultiviewLink::STATE: {
      // Starts afresh so the last state's cars do not linger; STATE_CARS messages then extend this
      // member.
      pending = VMultiviewState();
      if (VMultiviewLink::ReadState(m, nullptr, &pending)) ApplyState(pending);
      break;
    }
    case VMultiviewLink::STATE_CARS: {
      const size_t before = pending.cars.size();
      if (VMultiviewLink::ReadStateCars(m, nullptr, &pending)) {
        VMultiviewState more = pending;
        // Keeps only the newly read cars: with 10 before and 16 after, the last 6 are applied.
        more.cars.erase(more.cars.begin(), more.cars.begin() + long(before));
        ApplyState(more);
      }
      break;
    }
    case VMultiviewLink::SHARED_VARS:
      scripts->ReadSharedVariables(m, false);
      break;
    default:
      break;
  }
}

// Entries without a matching car are skipped; cars the state does not name keep their values.
void RaceHostMultiview::ApplyState(const VMultiviewState& st) {
  for (const VMultiviewCar& c : st.cars) {
    VSceneCar* car = FindCar(c.objectId);
    if (!car) continue;
    car->position = c.position;
    car->velocity = c.velocity;
    QuaternionToMatrix(c.rotation, car->rotation);
    if (c.flags & VMultiviewCar::HIDDEN)
      car->flags |= VSceneCar::FLAG_HIDDEN;
    else
      car->flags &= ~uint32_t(VSceneCar::FLAG_HIDDEN);
  }
  // This screen's view of the master's camera.
  VMultiviewCamera cam = st.camera;
  cam.fov = st.camera.fov * link->GetFovFactor();
  // An offset of 800 is one full field of view: offset 400, fov 60 and angle factor 1 turn 30
  // degrees. The master's unscaled fov is used, so the fov factor does not change the angle.
  const float turn =
      float(link->GetOffsetX()) / 800.0f * st.camera.fov * link->GetAngleFactor() * kRhPi / 180;
  const DVector3 d(cam.target.x - cam.position.x, cam.target.y - cam.position.y,
                   cam.target.z - cam.position.z);
  // About +y: positive offsets turn to the right (clockwise seen from above).
  const float c = std::cos(turn), s = std::sin(turn);
  // Only the target swings, level around the camera, so height and distance stay. At 30 degrees a
  // d of (0, 0, 10) becomes about (-5, 0, 8.66).
  cam.target.Set(cam.position.x + d.x * c - d.z * s, cam.target.y, cam.position.z + d.x * s + d.z * c);
  slaveCamera = cam;
}
