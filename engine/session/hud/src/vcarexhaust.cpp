/*
 * Gives one exhaust of a car two particle systems, backfire and smoke, which the particle manager
 * holds under names built from the car's folder, its scene index and the exhaust index. Update
 * switches the backfire between resting and emitting by elapsed time, and while emitting aims it
 * along the car's current rotation and spawns at the exhaust's world position. The smoke system is
 * only created and removed here.
 */
#include <engine/session/vcarexhaust.h>
#include <engine/session/vmanager.h>
#include <engine/session/vparticlemanager.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>

#include <world/worldparticleemitter.h>

#include <cmath>

namespace {
// The car body's rotation (rows) applied to a car-coordinate vector.
DVector3 Rotate(const float* r, const DVector3& v) {
  return DVector3(r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
                  r[6] * v.x + r[7] * v.y + r[8] * v.z);
}
}  // namespace

VCarExhaust::VCarExhaust(int index_, const DVector3& position_, const DVector3& direction_, const char* type,
                         VSceneCar* car_, VParticleManager* particles)
    : index(index_),
      position(position_),
      direction(direction_),
      manager(particles ? particles : (vmgr ? vmgr->GetParticleManager() : nullptr)),
      car(car_) {
  if (!manager) return;
  // Two cars of one folder in a session each get their own systems (the
  // manager refuses a second system of a name), as their emitters do.
  qstring carNameText(car ? car->GetFolderName() : "");
  if (car && car->sceneIndex > 0) {
    carNameText += "_";
    carNameText += car->sceneIndex;
  }
  const char* carName = carNameText.cstr();
  const qstring backfireType(type && *type ? type : "backfire");
  qstring name = qstring(carName) + "_backfiresystem for exhaust";
  name += index;
  name = name + ": '" + backfireType.cstr() + "'";
  // A type the manager refuses falls back to plain "backfire"; if that fails too, the null pointer
  // makes every Update return false.
  if (!manager->AddSystem(backfireType.cstr(), name.cstr(), &backfire)) {
    qstring fallback = qstring(carName) + "_backfiresystem for exhaust";
    fallback += index;
    fallback += ": 'backfire'";
    if (!manager->AddSystem("backfire", fallback.cstr(), &backfire)) backfire = nullptr;
  }
  qstring smokeName = qstring(carName) + "smoke_exhaust nr: ";
  smokeName += index;
  if (!manager->AddSystem("smoke_exhaust", smokeName.cstr(), &smoke)) smoke = nullptr;
}

VCarExhaust::~VCarExhaust() {
  Destroy();
}

void VCarExhaust::Destroy() {
  if (manager) {
    if (backfire) manager->RemoveSystem(backfire);
    if (smoke) manager->RemoveSystem(smoke);
  }
  // Cleared so that the destructor's call after an explicit Destroy removes nothing twice.
  backfire = smoke = nullptr;
}

DVector3 VCarExhaust::WorldPosition() const {
  if (!car) return position;
  return Rotate(car->rotation, position) + car->position;
}

void VCarExhaust::Update() {
  const VTime* clock = vmgr ? vmgr->GetTime() : nullptr;
  Update(clock ? clock->GetSimTime() : 0);
}

bool VCarExhaust::Update(int t) {
  if (!backfire) return false;
  // The first call only sets the reference time, so the clock's value before it does not count as
  // elapsed.
  if (!started) {
    lastUpdate = t;
    started = true;
  }
  // Every update counts, resting or not, so both phases last their time.
  accumulated += t - lastUpdate;
  lastUpdate = t;
  if (state == RESTING) {
    // The limit must be exceeded: with a timeout of 100, a total of 100 still rests and 101 emits
    // in this same update. The excess is dropped.
    if (accumulated <= timeout) return false;
    state = EMITTING;
    accumulated = 0;
  } else if (accumulated > time) {
    accumulated = 0;
    state = RESTING;
    return false;
  }
  const DVector3 at = WorldPosition();
  const DVector3 v = backfire->GetStartVelocity();
  // Only the direction changes, the speed is kept: speed 5 along (0, 0, -2) gives (0, 0, -5). A
  // zero direction leaves the velocity as it was.
  const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  DVector3 dir = car ? Rotate(car->rotation, direction) : direction;
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (len > 0)
    backfire->SetStartVelocity(DVector3(dir.x * speed / len, dir.y * speed / len, dir.z * speed / len));
  const DVector3 carVelocity = car ? car->velocity : DVector3(0, 0, 0);
  backfire->Spawn(at, nullptr, &carVelocity, -1);
  return true;
}
