/*
 * Joins engine, gearbox, differential and driven wheels into one tree with the engine as root, and
 * models the clutch between the engine and what lies behind it. Assemble builds the tree, then
 * accumulates ratios before inertias, as inertias are scaled by them. In a step CalcForces hands
 * torque down to the differential, CalcAccelerations carries the resulting acceleration back up,
 * and Integrate advances the speeds and decides whether the clutch holds. The locked flag chooses
 * between two models: locked, the tree turns as one; unlocked, the engine turns on its own and
 * only the clutch torque passes.
 */
#include <engine/vehicle/vdriveline.h>

#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdrivelinecomp.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheelbase.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>

#include "vpartkeys.h"

static_assert(VDriveLine::STATE_BYTES == 17, "three floats, the locked byte and a float");

// Works from the leaves up: a component's own ratio times the cumulative ratio of child[0]. With
// gearbox 3, differential 4 and wheel 1 the gearbox gets 12. child[1] gets its own value but stays
// out of its parent's product, so a pair of wheels does not count twice.
void VDriveLine::CumulativeRatios(VDriveLineComp* c) {
  if (!c) return;
  c->cumulativeRatio = c->ratio;
  CumulativeRatios(c->child[0]);
  CumulativeRatios(c->child[1]);
  if (c->child[0]) c->cumulativeRatio *= c->child[0]->cumulativeRatio;
}

// Refers each inertia to the wheel side by the square of its cumulative ratio, so CumulativeRatios
// must have run first. An inertia of 0.2 with a cumulative ratio of 12 counts as 28.8.
void VDriveLine::EffectiveInertia(VDriveLineComp* c) {
  if (!c) return;
  EffectiveInertia(c->child[0]);
  EffectiveInertia(c->child[1]);
  c->effectiveInertia = c->inertia * c->cumulativeRatio * c->cumulativeRatio;
  for (VDriveLineComp* k : c->child)
    if (k) c->effectiveInertia += k->effectiveInertia;
}

VDriveLine::VDriveLine(VCarContext* car_) : car(car_) {
  SetClutchApplication(1);
}

VDriveLine::~VDriveLine() = default;

bool VDriveLine::Load(QInfo* info) {
  VPartKeys keys(info, nullptr);
  int n = keys.Int("differentials.count", 0);
  VDifferential* diff = new VDifferential(car);
  if (n == 0) {
    diff->Load(info, "differential");
  } else {
    if (n != 1) qwarn("VDriveLine:Load(); unsupported number of differentials (%d); forcing to 1 diff", n);
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "differentials.diff%d", 0);
    diff->Load(info, prefix);
  }
  if (car)
    car->AddDifferential(diff);
  else
    delete diff;

  // Without the key the clutch passes nothing: the car cannot drive away.
  // That is kept (a default car normally sets it), but said once at load.
  if (!keys.Exists("clutch.max_torque"))
    qwarn("VDriveLine:Load(); no clutch.max_torque; the clutch passes no torque and the car cannot drive");
  clutchMaxTorque = keys.Float("clutch.max_torque", 0);
  if (clutchMaxTorque < 0) {
    qwarn("VDriveLine:Load(); clutch.max_torque=%g is negative; using 0", double(clutchMaxTorque));
    clutchMaxTorque = 0;
  }

  qstring wheels;
  keys.String("handbrakes.wheels", wheels);
  const int wheelCount = car ? car->GetWheelCount() : 0;
  // Each digit names one wheel, so "23" marks wheels 2 and 3; other characters and wheels the car
  // lacks are skipped. The car must have its wheels by now.
  for (const char* p = wheels.cstr(); *p; p++) {
    const int w = *p - '0';
    if (w < 0 || w > 9 || w >= wheelCount) continue;
    if (VWheelBase* wheel = car->GetWheel(w)) wheel->flags |= VWheelBase::HANDBRAKE;
  }
  return true;
}

void VDriveLine::Assemble() {
  if (!car) return;
  VEngine* engine = car->GetEngine();
  SetRoot(engine);
  gearbox = car->GetGearBox();
  if (engine && gearbox) engine->AddChild(gearbox);
  differentialCount = car->GetDifferentialCount();
  // Only differential 0 hangs under the gearbox. AddChild fills the first free slot, so below,
  // output 0 becomes child[0] unless its wheel is null; then output 1 moves up.
  if (differentialCount > 0 && gearbox) gearbox->AddChild(car->GetDifferential(0));
  for (int i = 0; i < differentialCount; i++) {
    VDifferential* d = car->GetDifferential(i);
    if (!d) continue;
    d->AddChild(car->GetWheel(d->GetOutput(0)));
    d->AddChild(car->GetWheel(d->GetOutput(1)));
  }
  CalcPreClutchInertia();
  // The ratios and inertias of the selected gear, so that a tree stepped
  // before its first gear change is consistent.
  if (root) {
    CalcCumulativeRatios();
    CalcEffectiveInertia();
    CalcPostClutchInertia();
  }
}

void VDriveLine::CalcPreClutchInertia() {
  if (!root) {
    qwarn("VDriveLine:CalcPreClutchInertia(); no root component");
    return;
  }
  preClutchInertia = root->inertia;
}

// Needs CalcEffectiveInertia first, because it reads the effective inertia of the engine's child.
void VDriveLine::CalcPostClutchInertia() {
  if (!root) {
    qwarn("VDriveLine:CalcPreClutchInertia(); no root component");
    return;
  }
  postClutchInertia = root->child[0] ? root->child[0]->effectiveInertia : 0;
  totalInertia = postClutchInertia + preClutchInertia;
}

void VDriveLine::CalcCumulativeRatios() {
  CumulativeRatios(root);
}

void VDriveLine::CalcEffectiveInertia() {
  EffectiveInertia(root);
}

// Pedal 0 closes the clutch and 1 opens it. The cubic part softens the first travel: if
// CLUTCH_LINEARITY were 0.5, pedal 0.5 would give 0.3125 and leave 0.6875 of the maximum torque.
// The negated test also turns NaN into 0.
void VDriveLine::SetClutchApplication(float a) {
  if (!(a >= 0)) a = 0;
  if (a > 1) a = 1;
  clutchPedal = a;
  clutchApplication = (1 - CLUTCH_LINEARITY) * a * a * a + CLUTCH_LINEARITY * a;
  clutchTorque = (1 - clutchApplication) * clutchMaxTorque;
}

// While the automatic clutch is active the driver's pedal is ignored, but the handbrake is still
// taken.
void VDriveLine::SetInput(float clutch, float handbrake_) {
  if (!automaticClutch) SetClutchApplication(clutch);
  if (!(handbrake_ >= 0)) handbrake_ = 0;
  handbrake = handbrake_ > 1 ? 1 : handbrake_;
}

void VDriveLine::CalcForces() {
  if (!root || !gearbox) {
    qwarn("VDriveLine:CalcForces(); driveline not built yet");
    return;
  }
  if (gearbox->GetGear() == 0) {
    // Neutral: the clutch is open whatever the pedal.
    locked = false;
    clutchTorque = 0;
    appliedClutchTorque = 0;
  } else if (!locked) {
    // Equal speeds give the negative sign.
    appliedClutchTorque = gearbox->rotationalVelocity * gearbox->ratio < root->rotationalVelocity
                              ? clutchTorque
                              : -clutchTorque;
  }
  // Integrate uses these sums to judge whether the clutch can hold.
  root->CalcReactionTorques();
  if (differentialCount != 1) return;
  VDifferential* diff = car ? car->GetDifferential(0) : nullptr;
  if (!diff) return;
  // The inertia the differential sees from its input side, at the wheels:
  // while the clutch is locked the whole tree, else only what lies behind
  // the clutch (the engine turns on its own then). The two driven wheels
  // are left out, as the differential adds their inertia itself.
  float inertiaIn = locked ? root->effectiveInertia : root->child[0] ? root->child[0]->effectiveInertia : 0;
  for (VDriveLineComp* w : diff->child)
    if (w) inertiaIn -= w->effectiveInertia;
  if (!(inertiaIn > 0)) inertiaIn = 0;
  const float torqueIn = locked ? root->torque : appliedClutchTorque;
  // Torque grows by the ratio on its way to the wheels: 100 at the engine with a cumulative ratio
  // of 12 arrives as 1200.
  diff->Distribute(root->cumulativeRatio * torqueIn, inertiaIn);
}

// The differential's input acceleration climbs the parents and grows by each ratio passed: 2 at
// the differential with ratios 4 and 3 gives 8 at the gearbox and 24 at the engine. Unlocked, the
// walk stops before the root, whose own CalcAccelerations sets its value.
void VDriveLine::CalcAccelerations() {
  if (differentialCount != 1 || !root) return;
  VDifferential* diff = car ? car->GetDifferential(0) : nullptr;
  if (!diff) return;
  float x = diff->GetInputAcceleration();
  if (!locked) root->CalcAccelerations();
  for (VDriveLineComp* c = diff; c; c = c->parent) {
    if (!locked && c == root) break;
    c->rotationalAcceleration = x;
    x *= c->ratio;
  }
}

void VDriveLine::Integrate() {
  if (!root) return;
  // Ratio and slip are taken before the step. If the gearbox ratio differs afterwards, the two
  // slips cannot be compared and no lock is tried.
  const float r = gearbox ? gearbox->ratio : 1;
  const float gearboxVelocity = gearbox ? gearbox->rotationalVelocity : 0;
  const float s0 = root->rotationalVelocity - gearboxVelocity * r;
  root->Integrate();
  const float net = root->torque - (root->brakingTorque + root->reactionTorque);
  // Evaluated after root->Integrate, since the engine's automatic clutch may have set a new clutch
  // torque in there.
  const bool canHold = clutchTorque >= std::fabs(net);
  if (locked) {
    if (!canHold || std::fabs(s0) > MAX_LOCKED_SLIP) locked = false;
    return;
  }
  if (!canHold || !gearbox || gearbox->ratio != r) return;
  const float s1 = root->rotationalVelocity - gearbox->rotationalVelocity * r;
  // A slip that changes sign means the speeds crossed within the step: 5 before and -1 after locks
  // the clutch and snaps the engine to the gearbox speed. A slip of exactly 0 is no crossing.
  if ((s0 > 0 && s1 < 0) || (s0 < 0 && s1 > 0)) {
    locked = true;
    root->rotationalVelocity = r * gearbox->rotationalVelocity;
  }
}

void VDriveLine::UpdateGearBoxVelocity() {
  if (!gearbox) return;
  // The children's speed comes back already multiplied by the gearbox ratio, and the inverse takes
  // that out again: 40 from the differential with ratio 3 gives 120, then 40.
  gearbox->rotationalVelocity =
      VDriveLineComp::BoundVelocity(gearbox->CalcRotationalVelocityFromChildren() * gearbox->inverseRatio);
}

void VDriveLine::Reset() {
  automaticClutch = false;
  locked = false;
}

// Reads the whole record before touching a member, so a short or damaged one leaves the state as
// it was. The field order must match SaveState.
bool VDriveLine::LoadState(QByteReader* in) {
  const float pre = in->F32LE();
  const float post = in->F32LE();
  const float total = in->F32LE();
  const uint8_t lockedByte = in->U8();
  const float applied = in->F32LE();
  if (!in->Ok() || !std::isfinite(pre) || !std::isfinite(post) || !std::isfinite(total) || lockedByte > 1 ||
      !std::isfinite(applied)) {
    qwarn("VDriveLine:LoadState(); damaged state record; not applied");
    return false;
  }
  preClutchInertia = pre;
  postClutchInertia = post;
  totalInertia = total;
  locked = lockedByte != 0;
  appliedClutchTorque = applied;
  return true;
}

bool VDriveLine::SaveState(QByteWriter* out) const {
  out->F32LE(preClutchInertia);
  out->F32LE(postClutchInertia);
  out->F32LE(totalInertia);
  out->U8(locked ? 1 : 0);
  out->F32LE(appliedClutchTorque);
  return out->Ok();
}

void VDriveLine::Dump(const char* label) const {
  qdbg("Driveline (%s); clutch: app=%.2f, maxT=%.2f, T=%.2f\n", label ? label : "", double(clutchApplication),
       double(clutchMaxTorque), double(clutchTorque));
  DumpComp(root, 0);
}

void VDriveLine::DumpComp(const VDriveLineComp* c, int depth) const {
  if (!c) return;
  qdbg("%*scomp. '%s', ratio %.2f (cum. %.2f, 1/%.2f), inertia %.2f (effective %.2f)\n", depth * 2, "",
       c->name.cstr(), double(c->ratio), double(c->cumulativeRatio), double(c->inverseRatio),
       double(c->inertia), double(c->effectiveInertia));
  DumpComp(c->child[0], depth + 1);
  DumpComp(c->child[1], depth + 1);
}
