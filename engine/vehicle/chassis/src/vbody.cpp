/*
 * Turns a car's body section into a rigid body with models, a collision shape and a material, and
 * feeds it the step's forces. Load reads the numbers first and then the models, since the shape is
 * built from the model's bounds and the box settings. In a step, PreStep clears the old forces,
 * CalcForces works out weight, drag and hover forces into members, and ApplyForces adds them to
 * the body with what the wheels, suspensions, engine and wings have computed by then. Update,
 * PaintSetup and ScaleModels serve the display and add no forces.
 */
#include <engine/vehicle/vbody.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <engine/session/vphysmatmgr.h>
#include <engine/vehicle/vbodycar.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgenericmodel.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwing.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dmaterial.h>
#include <marl/dmatrix4.h>
#include <marl/dshader.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstdio>

#include "vpartkeys.h"

namespace {

// Gives 0 without a car or an engine, so that CalcForces can add it to the body's own mass
// unconditionally.
float EngineMass(const VCarContext* car) {
  const VEngine* e = car ? car->GetEngine() : nullptr;
  return e ? e->GetMass() : 0;
}

// The light models' keys, in the order of VBody::Light.
constexpr const char* kLightKeys[VBody::LIGHT_MODELS] = {
    "model_braking_l", "model_braking_r", "model_light_l",     "model_light_r",
    "model_reverse_l", "model_reverse_r", "model_lightroad_l", "model_lightroad_r"};

// Whether the model's first piece makes a hull with volume (else the kit
// keeps no collision for it and the body would fall through the road).
bool HasHull(PNewtonWorld* world, const DGeode* model) {
  const DGeob* first = model ? model->GetGeob(0) : nullptr;
  // Fewer than four points cannot enclose a volume, so the kit is not asked.
  if (!first || !first->vertex || first->vertices < 4) return false;
  // The probe exists just for this test and is released whether or not the hull could be made.
  PNewtonGeom probe(world);
  const bool ok = probe.CreateConvexHull(first->vertices, first->vertex, 12, nullptr) != nullptr;
  probe.Release();
  return ok;
}

}  // namespace

VBody::VBody(PNewtonWorld* world, VCarContext* car_, VBodyCar* host_, VModelCar* models_)
    : PRigidBody(world), car(car_), host(host_), models(models_) {
  if (PNewtonBody* b = GetBody()) {
    b->SetLinearDamping(0);
    b->SetAngularDamping(DVector3(0, 0, 0));
  }
}

VBody::~VBody() {
  UnloadModels();
}

// Runs at the start of Load as well as on destruction, so each pointer is cleared after its delete
// and a second call finds nothing to free. boundingBox keeps its old values; clearing hasBox is
// what stops GetBoundingBox from handing them out.
void VBody::UnloadModels() {
  delete bodyModel;
  delete interiorModel;
  delete collisionModel;
  bodyModel = interiorModel = collisionModel = nullptr;
  for (VModel*& m : lightModels) {
    delete m;
    m = nullptr;
  }
  for (VGenericModel*& m : genericModels) {
    delete m;
    m = nullptr;
  }
  genericModelsInUse = 0;
  hasBox = false;
}

bool VBody::Load(const QInfo* info, const char* name) {
  if (!name || !*name) name = "body";
  UnloadModels();
  SetPosition(DVector3(0, 0, 0));
  VPartKeys keys(info, name);
  mass = keys.Float("mass", 750);
  // Written as a negated comparison so that a NaN mass also ends up at 0.1.
  if (!(mass >= 0.1f)) mass = 0.1f;
  const float ix = keys.Float("inertia.x", 0), iy = keys.Float("inertia.y", 0),
              iz = keys.Float("inertia.z", 0);
  SetMassValue(mass);
  SetInertiaTensor(ix, iy, iz);

  VPartKeys aero(info, "aero.body");
  float c[3];
  aero.Floats3("center", c);
  aeroCenter = DVector3(c[0], c[1], c[2]);
  cy = aero.Float("cy", 0);
  cz = aero.Float("cz", 0);
  cx = aero.Float("cx", 0);
  area = aero.Float("area", 0);
  draft.Load(info, "aero.draft");
  // Asked separately because the read below gives 0.1 both for a missing key and for a key set to
  // 0.1; the warning at the end is for a key that is present.
  const bool hasRestitution = keys.Exists("restitution_coeff");
  restitution = keys.Float("restitution_coeff", 0.1f);
  width = keys.Float("width", 1.0f);
  height = keys.Float("height", 0.4f);
  length = keys.Float("length", 3.0f);
  float o[3];
  keys.Floats3("box_offset", o);
  boxOffset = DVector3(o[0], o[1], o[2]);
  manualBox = keys.Int("manual_box", 0) != 0;
  // Must follow the reads above: SetBoxSize uses manualBox, boxOffset and, for a manual box,
  // width, height and length.
  if (models) LoadModels(info, name);
  if (hasRestitution)
    qwarn("car.ini of '%s' has %s defined, which is obsolete. Use vorta.ini's collision.restitution instead",
          car ? car->GetCarName() : "", keys.Path("restitution_coeff"));
  return true;
}

void VBody::LoadModels(const QInfo* info, const char* name) {
  bodyModel = new VModel(models, 0);
  if (bodyModel->Load(info, name, "model")) {
    bodyModel->GetGeode()->GetBoundingBox(&boundingBox);
    hasBox = true;
    const uint32_t flags = car ? car->GetCarFlags() : 0;
    // Cars with this flag skip the collision model and get a box from the visible model's bounds.
    if (flags & VBodyCar::CAR_NO_COLLISION_MODEL) {
      SetBoxFromModel(boundingBox.min, boundingBox.max);
    } else {
      collisionModel = new VModel(models, VModel::NO_NODES);
      // A hull needs a model with volume; a flat or empty one leaves the
      // body its box.
      if (!collisionModel->Load(info, name, "model_collide") ||
          !HasHull(GetWorld(), collisionModel->GetGeode()) ||
          !CreateConvexHull(collisionModel->GetGeode(), nullptr)) {
        delete collisionModel;
        collisionModel = nullptr;
        SetBoxFromModel(boundingBox.min, boundingBox.max);
      } else {
        // The box still follows the model for the car's size.
        SetBoxSize(boundingBox.min, boundingBox.max);
        // A car's body never sleeps, whatever its shape (a box's is off
        // already): its forces come from the car's own model every step,
        // and a sleeping body takes none. Touching another car at a
        // standstill, both fell asleep together and the driver's throttle
        // no longer moved his car.
        if (PNewtonBody* kit = GetBody()) kit->SetAutoSleep(false);
      }
    }
    SetMaterial(info, name);
  }
  // Index 0 is the interior model; index i from 1 on is light i - 1, so 1 loads model_braking_l
  // into lightModels[0].
  for (int i = 0; i < LIGHT_MODELS + 1; i++) {
    VModel* m = new VModel(models, 0);
    m->Load(info, name, i == 0 ? "model_incar" : kLightKeys[i - 1]);
    (i == 0 ? interiorModel : lightModels[i - 1]) = m;
  }
  for (int i = 0; i < MAX_GENERIC_MODELS; i++) {
    char key[16];
    std::snprintf(key, sizeof(key), "model%d", i);
    genericModels[i] = new VGenericModel(models, 0);
    genericModels[i]->Load(info, "graphics.generic", key, VModel::LOAD_GENERIC);
    // Ends as the highest loaded index plus one, not a count: with just model0 and model3 loaded
    // it is 4. Users of the range must therefore still check IsLoaded.
    if (genericModels[i]->IsLoaded()) genericModelsInUse = i + 1;
  }
}

// A material named in the car file wins over the one the model carries. A model material without a
// shader selects group 0; with no material from either source the group stays as it was.
void VBody::SetMaterial(const QInfo* info, const char* name) {
  PNewtonBody* kit = GetBody();
  if (!kit) return;
  char key[VPartKeys::MAX_PATH + 1];
  std::snprintf(key, sizeof(key), "%s.model_collide.material", name);
  if (info && info->PathExists(key)) {
    qstring material;
    info->GetString(key, material);
    if (const VPhysMatMgr* mgr = host->GetPhysMatMgr())
      kit->SetMaterialGroup(mgr->GetMaterial(material.cstr()));
    return;
  }
  if (const DMaterial* m = bodyModel ? bodyModel->GetPhysicsMaterial() : nullptr)
    kit->SetMaterialGroup(m->shader ? m->shader->materialNumber : 0);
}

void VBody::SetBoxFromModel(const DVector3& min, const DVector3& max) {
  SetBoxSize(min, max);
  SetBoxShape();
}

// A manual box keeps the configured size and takes just its centre from the model: with x from
// -0.8 to 1.0 and a width of 1.6, the centre is 0.1 and the box runs from -0.7 to 0.9. Otherwise
// the model's extents overwrite width, height and length. The offset comes last and moves the box
// without resizing it.
void VBody::SetBoxSize(const DVector3& min, const DVector3& max) {
  boxMin = min;
  boxMax = max;
  if (manualBox) {
    const DVector3 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
    const DVector3 half(width * 0.5f, height * 0.5f, length * 0.5f);
    boxMin = c - half;
    boxMax = c + half;
  } else {
    width = max.x - min.x;
    height = max.y - min.y;
    length = max.z - min.z;
  }
  boxMin += boxOffset;
  boxMax += boxOffset;
}

// The matrix moves the box to the middle of boxMin and boxMax, so SetBoxSize has to run first.
void VBody::SetBoxShape() {
  DMatrix4 offset;
  offset.Translate(
      DVector3((boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f, (boxMin.z + boxMax.z) * 0.5f));
  CreateBox(DVector3(width, height, length), &offset);
}

void VBody::PreStep() {
  ResetForces();
  draft.Set(GetPosition(), GetLinearVelocity());
}

float VBody::GetDraftFactor() const {
  float d[2] = {0, 0};
  for (int i = 0; i < 2; i++)
    if (const VDraftCone* cone = host->GetDraftSource(i)) d[i] = cone->GetFactor(GetPosition());
  // Two slipstreams never make more than a vacuum: beyond 1 the drag would
  // push the car forward.
  return VDraftCone::Combine(d[0], d[1]);
}

// The drag uses |vz| x vz rather than a square, so it opposes the motion in reverse too. With air
// density 1.2, area 2, vz 50 and no slipstream, s is -3000, and a cx of 0.3 gives -900 along z.
void VBody::CalcForces() {
  const VWheelEnvironment& env = host->GetEnvironment();
  gravityForce = DVector3(0, -(mass + EngineMass(car)) * env.gravity, 0);
  WorldToBodyDir(gravityForce, &gravityBody);
  const float D = GetDraftFactor();
  const float vz = GetBodyLinearVelocity().z;
  const float s = -0.5f * env.airDensity * area * std::fabs(vz) * vz * (1 - D);
  dragForce = DVector3(cy * s, cz * s, cx * s);
  if (!std::isfinite(s)) dragForce = DVector3();
  const uint32_t flags = car ? car->GetCarFlags() : 0;
  if (flags & VBodyCar::CAR_HOVER) CalcHover();
}

void VBody::CalcHover() {
  const VWheelEnvironment& env = host->GetEnvironment();
  const float M = host->GetTotalMass();
  const DVector3& v = GetLinearVelocity();
  const float v2 = v.x * v.x + v.y * v.y + v.z * v.z;
  float T = 1000 * (car ? car->GetThrottle() : 0);
  // The brakes count only above a squared speed of 0.2 (about 0.45 m/s); below it they would push
  // a standing car backwards.
  if (v2 > 0.2f) T -= 1000 * host->GetBrakes();
  const float S = 0.5f * float(int(1000 * host->GetSteer()));
  DVector3 u;
  WorldToBodyDir(v, &u);
  const float len = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  if (len > 0) u = DVector3(u.x / len, u.y / len, u.z / len);
  const float K = 0.001f * M;
  const float P = 5 * T * K;
  // Steering drives the sideways force while yaw rate and sideways motion correct it. Front and
  // rear wheels get it with opposite signs below, which turns the car.
  const float Q = K * (S - 100 * GetAngularVelocity().y + 50 * u.x);
  const int n = car ? car->GetWheelCount() : 0;
  const float front = host->GetFrontDistance(), rear = host->GetRearDistance();
  const float wheelbase = front - rear;
  for (int i = 0; i < n && i < MAX_HOVER; i++) {
    const VWheel* w = host->GetBodyWheel(i);
    // A deflection of 0.5 is the neutral point and gives the spring 0; 0.25 gives it 0.5.
    const float F = host->StepHoverSpring(i, 2 * (0.5f - host->GetWheelDeflection(i)));
    float lift = F * 3 * M * env.gravity;
    const bool isFront = w && w->IsFront();
    // Each axle's share follows the other axle's distance: with front 1.2 and rear -1.4 the
    // wheelbase is 2.6, so a front wheel gets 1.4 / 2.6 = 0.54 and a rear one 0.46.
    if (std::fabs(wheelbase) > 0.00001f) lift *= std::fabs(isFront ? rear : front) / wheelbase;
    lift /= float(n);
    hoverForces[i] = DVector3(isFront ? Q : -Q, lift, P);
  }
  hoverExtra = DVector3();
  // This goes straight to the body instead of through ApplyForces, so PreStep's reset has to come
  // before CalcForces.
  AddWorldForce(DVector3(-500 * v.x, -500 * v.y, -500 * v.z));
}

void VBody::ApplyForces() {
  if (!host->GetGravityBody()) return;
  const int n = car ? car->GetWheelCount() : 0;
  for (int i = 0; i < n; i++) {
    const VWheel* w = host->GetBodyWheel(i);
    if (!w) continue;
    const VSuspension* s = w->GetSuspension();
    const DVector3 sp = s ? s->GetPosition() : w->centre;
    const DVector3 at(sp.x, w->position.y - w->radius - host->GetWheelDeflection(i), sp.z);
    DVector3 tyre;
    BodyToWorldDir(w->forceCar, &tyre);
    // normalForceRest is what remains of the road's normal force once the part along the car's up
    // axis is taken out. That part loads the wheel and reaches the body through the suspension
    // force added next; adding the whole normal force here would count it twice.
    AddWorldForceAtBodyPos(tyre + w->normalForceRest, at);
    if (s) AddBodyForceAtBodyPos(DVector3(0, s->GetBodyForce().y, 0), at);
    // The jacking forces push the wheel into the road through the suspension links: their reaction lifts the
    // body, or the tyre loads would add up to more than the car weighs.
    const float jack = w->jackPitch + w->jackRoll;
    if (jack != 0 && std::isfinite(jack)) AddBodyForceAtBodyPos(DVector3(0, jack, 0), at);
    AddBodyForceAtBodyPos(w->surfaceDrag, at);
  }
  AddWorldForce(gravityForce);
  const VEngine* e = car ? car->GetEngine() : nullptr;
  if (e && e->GetTorqueReaction() > 0) AddBodyTorque(DVector3(0, 0, e->GetTorqueReaction() * e->GetTorque()));
  const float(*records)[6] = nullptr;
  const int count = host->GetAeroPluginForces(&records);
  // A negative count selects the body's own drag and the wings. Zero or more replaces them both,
  // so a count of 0 leaves the car without aerodynamic force.
  if (count >= 0) {
    for (int i = 0; i < count && records; i++) {
      const float* r = records[i];
      // Records hold z, x, y: the point in 0 to 2 and the force in 3 to 5.
      AddBodyForceAtBodyPos(DVector3(r[4], r[5], r[3]), DVector3(r[1], r[2], r[0]));
    }
  } else {
    AddBodyForceAtBodyPos(dragForce, aeroCenter);
    for (int i = 0; i < host->GetWingCount(); i++)
      if (const VWing* wing = host->GetWing(i)) AddBodyForceAtBodyPos(wing->force, wing->center);
  }
  if (car && (car->GetCarFlags() & VBodyCar::CAR_HOVER)) {
    AddBodyForce(hoverExtra);
    for (int i = 0; i < n && i < MAX_HOVER; i++) {
      const VWheel* w = host->GetBodyWheel(i);
      if (!w) continue;
      const VSuspension* s = w->GetSuspension();
      AddBodyForceAtBodyPos(hoverForces[i], s ? s->GetPosition() + w->position : w->centre);
    }
  }
}

void VBody::ApplyDebugVelocities(const DVector3& velocity, const DVector3& omega) {
  if (!car) return;
  SetVelocity(velocity);
  SetOmega(omega);
}

void VBody::StepStage() {
  host->ClearCollidedThisStep();
}

void VBody::UpdateGenericModels() {
  for (int i = 0; i < genericModelsInUse; i++) {
    VGenericModel* m = genericModels[i];
    if (m && m->IsLoaded() && !(m->GetFlags() & VModel::NO_NODES)) m->UpdateTransform();
  }
}

void VBody::Update() {
  uint32_t camera = 0;
  if (host->GetViewCamera(&camera)) {
    host->SetCarFlags(VBodyCar::CAR_SHOW_WHEEL_MODELS, !(camera & VBodyCar::CAMERA_NO_WHEEL_MODELS));
    // The interior bit is tested first and wins when both bits are set.
    if (camera & VBodyCar::CAMERA_INTERIOR)
      host->ShowInteriorModels();
    else if (camera & VBodyCar::CAMERA_NO_CAR)
      host->HideAllModels();
  } else {
    host->ShowExteriorModels();
    host->SetCarFlags(VBodyCar::CAR_SHOW_WHEEL_MODELS, true);
  }
  UpdateGenericModels();
}

// Multiplies into the current GL matrix and leaves it changed; restoring it is up to the caller.
void VBody::PaintSetup() const {
  const WorldTransformationNode* node = bodyModel ? bodyModel->GetTransformNode() : nullptr;
  if (!node) {
    qerr("VBody:PaintSetup(); no model matrix - body has a 3D model attached?");
    return;
  }
  DGL::Get().MultMatrixf(node->local.m);
}

void VBody::ScaleModels(float factor) {
  if (bodyModel) bodyModel->ScaleLODs(factor);
  if (interiorModel) interiorModel->ScaleLODs(factor);
  for (VModel* m : lightModels)
    if (m) m->ScaleLODs(factor);
}

// out may be null when the caller just wants to know whether there is a box. The box is the
// visible model's, without manual size or offset.
bool VBody::GetBoundingBox(DBox* out) const {
  if (!hasBox) return false;
  if (out) *out = boundingBox;
  return true;
}
