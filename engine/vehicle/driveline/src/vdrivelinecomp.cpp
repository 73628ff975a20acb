/*
 * Forms the base of the driveline tree, in which a component has a ratio towards its parent and up
 * to two children. Reaction torques and child speeds are gathered from the leaves up, while
 * Integrate steps a parent before its children. Speeds that are integrated or loaded here pass
 * through BoundVelocity, so one bad value cannot spread as NaN or infinity.
 */
#include <engine/vehicle/vdrivelinecomp.h>

#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>

#include <cmath>

static_assert(VDriveLineComp::STATE_BYTES == 8, "the base record is two 32-bit floats");

VDriveLineComp::VDriveLineComp() : name("<component>") {}

VDriveLineComp::~VDriveLineComp() = default;

void VDriveLineComp::Reset() {
  rotationalVelocity = 0;
  rotationalAcceleration = 0;
  frictionTorque = 0;
}

// Writes both outputs even on failure, so a caller may use them only after a true result.
bool VDriveLineComp::ReadBaseState(QByteReader* in, float* velocity, float* acceleration) {
  *velocity = in->F32LE();
  *acceleration = in->F32LE();
  return in->Ok() && std::isfinite(*velocity) && std::isfinite(*acceleration);
}

void VDriveLineComp::ApplyBaseState(float velocity, float acceleration) {
  rotationalVelocity = BoundVelocity(velocity);
  rotationalAcceleration = acceleration;
}

bool VDriveLineComp::LoadState(QByteReader* in) {
  float v, a;
  if (!ReadBaseState(in, &v, &a)) {
    qwarn("VDriveLineComp:LoadState(%s); damaged state record; not applied", name.cstr());
    return false;
  }
  ApplyBaseState(v, a);
  return true;
}

bool VDriveLineComp::SaveState(QByteWriter* out) const {
  out->F32LE(rotationalVelocity);
  out->F32LE(rotationalAcceleration);
  return out->Ok();
}

// A ratio divides the torque on its way up: two wheels with 60 each make 120, which a differential
// ratio of 4 turns into 30. A leaf that does not override this yields 0.
void VDriveLineComp::CalcReactionTorques() {
  reactionTorque = 0;
  brakingTorque = 0;
  for (VDriveLineComp* c : child) {
    if (!c) continue;
    c->CalcReactionTorques();
    reactionTorque += c->reactionTorque;
    brakingTorque += c->brakingTorque;
  }
  reactionTorque *= inverseRatio;
  brakingTorque *= inverseRatio;
}

void VDriveLineComp::CalcForces() {}

void VDriveLineComp::CalcAccelerations() {}

float VDriveLineComp::BoundVelocity(float v) {
  // The negated test lets NaN in as well, which becomes 0 and not a limit.
  if (!(v >= -MAX_ROTATIONAL_VELOCITY)) return std::isnan(v) ? 0.0f : -MAX_ROTATIONAL_VELOCITY;
  if (v > MAX_ROTATIONAL_VELOCITY) return MAX_ROTATIONAL_VELOCITY;
  return v;
}

void VDriveLineComp::Integrate() {
  rotationalVelocity = BoundVelocity(rotationalVelocity + rotationalAcceleration * STEP);
  for (VDriveLineComp* c : child)
    if (c) c->Integrate();
}

// A null comp leaves its slot free. With both slots taken comp is still returned, but its parent
// is not set.
VDriveLineComp* VDriveLineComp::AddChild(VDriveLineComp* comp) {
  if (!child[0]) {
    child[0] = comp;
  } else if (!child[1]) {
    child[1] = comp;
  } else {
    qwarn("VDriveLineComp:AddChild() failed; already has 2 children");
    return comp;
  }
  if (comp) comp->parent = this;
  return comp;
}

VDriveLineComp* VDriveLineComp::GetChild(int n) const {
  if (n < 0 || n > 1) {
    qwarn("VDriveLineComp:GetChild(%d) out of range", n);
    return nullptr;
  }
  return child[n];
}

// Keeps ratio and inverseRatio in step. Values near zero or not finite become 1, as their inverse
// would be unusable; negative ratios pass.
void VDriveLineComp::SetRatio(float r) {
  if (!(std::fabs(r) >= 0.00001f) || !std::isfinite(r)) {
    qwarn("VDriveLineComp:SetRatio(%.2f); must be >0; adjusted to 1", double(r));
    r = 1;
  }
  ratio = r;
  inverseRatio = 1.0f / r;
}

// Only leaf speeds count: wheels at 10 and 14 with ratio 1 average 12, and a differential ratio of
// 4 makes that 48.
float VDriveLineComp::CalcRotationalVelocityFromChildren() const {
  float v;
  if (child[0] && child[1])
    v = (child[0]->CalcRotationalVelocityFromChildren() + child[1]->CalcRotationalVelocityFromChildren()) *
        0.5f;
  else if (child[0])
    v = child[0]->CalcRotationalVelocityFromChildren();
  else if (child[1])
    v = child[1]->CalcRotationalVelocityFromChildren();
  else
    v = rotationalVelocity;
  return v * ratio;
}
