/*
 * Drives a skinned model from rigid bodies, each tied to one bone of its skeleton. Records 0 to
 * count - 1 hold the pairs without gaps, and the bodies in them are owned here. Update turns each
 * body's pose into its bone's matrix, and once all bones are set it updates the skin.
 */
#include <engine/track/vanimatedphybone.h>

#include <engine/track/vmovablebody.h>
#include <engine/track/vtrackmodel.h>
#include <marl/dbone.h>
#include <marl/dskeleton.h>
#include <tessel/qdebug.h>

#include <cstring>

VAnimatedPhyBone::~VAnimatedPhyBone() {
  for (int i = 0; i < count; i++) delete records[i].body;
  count = 0;
}

DSkeleton* VAnimatedPhyBone::GetSkeleton() const {
  return model ? model->GetSkeleton() : nullptr;
}

bool VAnimatedPhyBone::AddRigidBody(VMovableBody* body, const char* boneName) {
  DSkeleton* skeleton = GetSkeleton();
  // A full list skips the search, so it fails in the same way as an unknown bone. On failure the
  // body is not taken over and stays with the caller.
  DBone* bone =
      skeleton && boneName && *boneName && count < MAX_BODIES ? skeleton->FindBone(boneName) : nullptr;
  if (!body || !bone) {
    qwarn("VAnimatedPhyBone::AddRigidBody failed to add physicsbody to list. body of bone %s.",
          boneName ? boneName : "");
    return false;
  }
  records[count].bone = bone;
  records[count].body = body;
  count++;
  return true;
}

VMovableBody* VAnimatedPhyBone::FindBody(const char* boneName) const {
  for (int i = 0; boneName && i < count; i++)
    if (std::strcmp(records[i].bone->GetName(), boneName) == 0) return records[i].body;
  return nullptr;
}

VMovableBody* VAnimatedPhyBone::FindBodyById(int id) const {
  for (int i = 0; i < count; i++)
    if (records[i].body->uniqueId == id) return records[i].body;
  return nullptr;
}

const char* VAnimatedPhyBone::GetBoneName(int i) const {
  return i >= 0 && i < count ? records[i].bone->GetName() : "";
}

int VAnimatedPhyBone::IndexOf(const VMovableBody* body) const {
  for (int i = 0; i < count; i++)
    if (records[i].body == body) return i;
  return -1;
}

bool VAnimatedPhyBone::RemoveBody(int i) {
  if (i < 0 || i >= count) return false;
  delete records[i].body;
  // Closing the gap keeps the order but lowers later indices: with four records, removing 1 moves
  // 2 and 3 to 1 and 2. The freed last slot is then cleared.
  for (int k = i; k + 1 < count; k++) records[k] = records[k + 1];
  count--;
  records[count] = Record();
  return true;
}

bool VAnimatedPhyBone::RemoveBody(const char* boneName) {
  // An unknown name gives a null body, whose index is -1, and the removal returns false.
  return RemoveBody(IndexOf(FindBody(boneName)));
}

void VAnimatedPhyBone::Update(const int* /*deltaMs*/) {
  DMatrix4 inverse;
  matrix.GetInverseOrthonormal(&inverse);
  for (int i = 0; i < count; i++) {
    VMovableBody* body = records[i].body;
    body->ResetForces();
    body->AddWorldForce(DVector3(0, -GetGravity() * body->GetMass(), 0));
    // The body sits at the middle of its bone: the bone starts half its
    // length back along its x axis, in the object's frame.
    DMatrix4 kit, back, bone;
    body->GetKitMatrix(&kit);
    // A bone of length 4 starts 2 units behind the centre of its body.
    back.m[12] = -records[i].bone->GetLength() / 2;
    inverse.MultiplyTo(kit, &bone);
    bone.Multiply(back);
    records[i].bone->world = bone;
  }
  if (model) model->UpdateSkin();
}

void VAnimatedPhyBone::PaintDebug(const QColor* colour) {
  if (DSkeleton* s = GetSkeleton()) {
    s->UpdatePaintMatrices();
    s->Paint(&matrix, nullptr);
  }
  for (int i = 0; i < count; i++) PaintBody(i, colour);
}

void VAnimatedPhyBone::PaintBody(int i, const QColor* colour) const {
  if (i >= 0 && i < count) PaintBodyOutline(records[i].body, colour);
}

void VAnimatedPhyBone::Reset() {
  VAnimated::Reset();
  // Each body returns to its own stored initial pose; the object's position is not applied to it.
  for (int i = 0; i < count; i++) records[i].body->ResetToInitialPose();
}
