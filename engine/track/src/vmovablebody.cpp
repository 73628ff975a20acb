/*
 * Keeps the pose a movable body starts from and puts the body back there on request. Calls that
 * need the underlying Newton body do nothing without one, and GetKitMatrix then gives the
 * identity.
 */
#include <engine/track/vmovablebody.h>

#include <dynel/pnewtonbody.h>
#include <marl/dmatrix4.h>

void VMovableBody::SetInitialPose(const DVector3& position, const DQuaternion& rotation) {
  initialPosition = position;
  initialRotation = rotation;
  placementPosition = position;
  placementRotation = rotation;
  SetPosition(position);
  SetRotation(rotation);
  UpdateRotationMatrix();
}

void VMovableBody::ResetToInitialPose() {
  ResetForces();
  // Both velocities are cleared as well, or the body would carry its old motion on from the start
  // pose.
  SetVelocity(DVector3());
  SetOmega(DVector3());
  SetPosition(initialPosition);
  SetRotation(initialRotation);
  UpdateRotationMatrix();
  SetAutoFreeze(autoFreeze);
  if (PNewtonBody* b = GetBody()) b->SetFreezeState(false);
}

void VMovableBody::GetKitMatrix(DMatrix4* out) const {
  if (PNewtonBody* b = GetBody())
    b->GetMatrix(out);  // all 16 values
  else
    out->SetIdentity();
}

void VMovableBody::SetMaterialGroup(int group) {
  if (PNewtonBody* b = GetBody()) b->SetMaterialGroup(group);
}

void VMovableBody::SetAutoFreeze(bool on) {
  autoFreeze = on;
  if (PNewtonBody* b = GetBody()) b->SetAutoSleep(on);
}
