// VCar: its plug-ins: loading the physics plug-in, the step it drives and
// the output the car takes from it, and the car state handed to a
// partial-physics plug-in.
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vinternalphysics.h>
#include <engine/vehicle/vpartialphysics.h>
#include <engine/vehicle/vphysicsplugin.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dmatrix3.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>

#include "pluginrecords.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr float kTwoPi = 6.2831853f;
}

void VCar::LoadPhysicsPlugin(const char* name) {
  if (!MainInt("itorvix.enable", 0)) {
    qinfo("iTorvix: skipping physics plugin loading (%s) because itorvix.enable=0", name);
    return;
  }
  // The name comes from the car file (and cars from network peers): it may
  // only pick a library in the car's own plug-in folder.
  if (!VPlugin::IsPlainName(name)) {
    qwarn("Car '%s': physics plugin name '%s' is not a plain name; disabled", carName.cstr(), name);
    return;
  }
  char line[160];
  std::snprintf(line, sizeof(line), "Loading physics '%s'\n", name);
  ConsolePrint(line);
  qinfo("iTorvix: loading physics '%s'", name);
  // An absolute path in the car folder: the working folder stays as it is.
  qstring cwd;
  QGetCurrentDir(cwd);
  char path[1024];
  std::snprintf(path, sizeof(path), "%s/%s/plugins/%s.so", cwd.cstr(), carFolder.cstr(), name);
  physicsPlugin = new VPhysicsPlugin(path);
  if (!physicsPlugin->IsValid()) {
    qwarn("Car '%s' attempted to load bad physics dll (%s); disabled", carName.cstr(), path);
    delete physicsPlugin;
    physicsPlugin = nullptr;
  }
}

bool VCar::StepPhysicsPlugin() {
  if (!physicsPlugin) return false;
  if (!internalPhysics->Step()) {
    // The plug-in has said why it cannot go on: this car's plug-in stops and
    // the car goes on with its own model from where the plug-in left it.
    qwarn("Car '%s': physics plugin stopped; the car's own model drives it", carName.cstr());
    delete physicsPlugin;
    physicsPlugin = nullptr;
    return false;
  }
  for (int i = 0; i < wheelCount; i++) {
    VWheel* w = wheels[i];
    w->spinAngle = std::fmod(w->spinAngle + w->spinVelocity * 0.001f, kTwoPi);
    if (w->spinAngle < 0) w->spinAngle += kTwoPi;
  }
  body->StepStage();
  if ((flags & CAR_COLLIDING) && GetSimTime() >= collisionEndTime) EndCollision();
  return true;
}

void VCar::ApplyPluginOutput(const VortaPhysicsOutput& out) {
  if (!body) return;
  const DMatrix3& R = placementRotation;
  const DVector3 rel(out.position[0], out.position[1], out.position[2]);
  DVector3 p;
  p.x = R.m[0] * rel.x + R.m[1] * rel.y + R.m[2] * rel.z;
  p.y = R.m[3] * rel.x + R.m[4] * rel.y + R.m[5] * rel.z;
  p.z = R.m[6] * rel.x + R.m[7] * rel.y + R.m[8] * rel.z;
  SetPosition(placementPosition + p);
  engine->SetRotationalVelocity(out.engineRotVel);
  // Gear indices the gearbox has; anything else keeps the current gear.
  if (out.gear >= 0 && out.gear <= VGearBox::MAX_GEAR && out.gear != gearbox->GetGear())
    gearbox->SetGear(out.gear);
  acceleration = DVector3(out.acceleration[0], out.acceleration[1], out.acceleration[2]);
  ffFilter->SetValue(out.steerFeedback);
  SetVelocity(DVector3(out.velocity[0], out.velocity[1], out.velocity[2]));
  // The plug-in's matrix P (plug-in axes) into engine axes: m[3i + j] =
  // P[3 pi(j) + pi(i)] with pi = (1, 2, 0).
  static const int pi[3] = {1, 2, 0};
  DMatrix3 m;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m.m[3 * i + j] = out.orientation[3 * pi[j] + pi[i]];
  DQuaternion rel_q;
  rel_q.FromMatrix3(m);
  DQuaternion q;
  q.Product(placementQuaternion, rel_q);
  SetRotation(q);
  for (int i = 0; i < wheelCount && i < 4; i++) {
    const VortaWheelOutput& w = out.wheel[i];
    VSuspension* s = suspensions[i];
    if (s) s->ApplyWheelMotion(DVector3(0, s->GetLength() - w.suspensionLength, 0), DVector3());
    wheels[i]->spinVelocity = w.rotationalVelocity;
    wheels[i]->pluginSkid = w.skid;
  }
}

void VCar::FillCarState(VortaCarState* s) const {
  std::memset(s, 0, sizeof(*s));
  s->index = sceneIndex;
  s->flags = ((flags & FLAG_AI) ? VORTA_CAR_AI : 0) | ((flags & FLAG_NETWORK) ? VORTA_CAR_NETWORK : 0);
  std::snprintf(s->name, sizeof(s->name), "%s", folderName.cstr());
  const DVector3& p = body->GetPosition();
  const DVector3& v = body->GetLinearVelocity();
  const DQuaternion& q = body->GetRotation();
  StoreVector(s->position, p);
  StoreVector(s->velocity, v);
  StoreQuaternion(s->quat, q);
  s->longitudinal = lapDistance;
  // The width of the computer driver's line points comes with those lines:
  // until a car has them, 0.
  s->lateral = 0;
  s->rpm = engine->GetRotationalVelocity() / kTwoPi * 60;
  const VControlSource* c = links.controls;
  auto control = [c](int type) {
    if (!c || !c->HasControl(type)) return 0.0f;
    const float x = c->GetControlValue(type);
    return c->IsControlNegated(type) ? 1 - x : x;
  };
  s->throttle = control(VControlSource::THROTTLE);
  s->brakes = control(VControlSource::BRAKES);
  s->clutch = control(VControlSource::CLUTCH);
  const int n = wheelCount < 4 ? wheelCount : 4;
  float L = 0;
  for (int j = 0; j < n; j++) L += wheels[j]->load;
  if (L < 0.1f) L = 0.1f;
  float cgh = 0;
  for (int j = 0; j < n; j++) {
    const VWheel* w = wheels[j];
    const float h = suspensions[j]->GetLength() + GetWheelDeflection(j) + w->radius;
    s->wheelHeight[j] = h;
    s->wheelAngle[j] = w->effectiveSteeringAngle;
    cgh += (h + cgOffset.y) * (2.0f / float(wheelCount) - w->load / L);
  }
  s->cgHeight = cgh;
  FillNearbyCars(s);
}

void VCar::FillNearbyCars(VortaCarState* s) const {
  struct Entry {
    VortaOpponent o;
    float key;
    bool own;
  };
  Entry entries[VScene::MAX_CARS + 1];
  int count = 0;
  const VScene* scene = links.scene;
  const int cars = scene ? scene->GetCarCount() : 0;
  for (int i = 0; i < cars && count < VScene::MAX_CARS + 1; i++) {
    const VSceneCar* sc = scene->GetCar(i);
    if (!sc) continue;
    Entry& e = entries[count++];
    std::memset(&e.o, 0, sizeof(e.o));
    e.own = sc == static_cast<const VSceneCar*>(this);
    e.o.index = sc->sceneIndex;
    e.o.flags =
        ((sc->flags & FLAG_AI) ? VORTA_CAR_AI : 0) | ((sc->flags & FLAG_NETWORK) ? VORTA_CAR_NETWORK : 0);
    const VCar* other = dynamic_cast<const VCar*>(sc);
    e.o.longitudinal = other ? other->lapDistance : sc->GetTrackDistance();
    e.o.lateral = 0;
    StoreVector(e.o.position, sc->position);
    StoreVector(e.o.velocity, sc->velocity);
    DMatrix3 r;
    std::memcpy(r.m, sc->rotation, sizeof(r.m));
    DQuaternion q;
    q.FromMatrix3(r);
    StoreQuaternion(e.o.quat, q);
    e.key = e.own ? 1e8f : e.o.longitudinal;
  }
  // Exchange sort on |key|: equal keys keep their places.
  for (int k = 0; k < count; k++)
    for (int j = k + 1; j < count; j++)
      if (std::fabs(entries[j].key) < std::fabs(entries[k].key)) {
        const Entry t = entries[k];
        entries[k] = entries[j];
        entries[j] = t;
      }
  int n = 0;
  for (int k = 0; k < count && k < VORTA_MAX_OPPONENTS; k++)
    if (!entries[k].own) s->opponent[n++] = entries[k].o;
  s->opponentCount = n;
}
