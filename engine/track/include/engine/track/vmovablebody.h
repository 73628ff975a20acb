// VMovableBody: a rigid body of a movable track object, with what
// geometry.ini gives it besides its physics state: the shape's size, offset
// and rotation as read, the sleep switch, the id that joints and scripts name
// it by, its joint's parent id, pivot and limits (the limits are only kept and
// saved; the kit joint has its own constant cone), and the pose it goes back
// to on a reset.
//
// Frames: positions in world coordinates (m); the pivot relative to the body.
// Main thread (the world update that moves it runs on the simulation thread).
#pragma once

#include <dynel/prigidbody.h>
#include <marl/dquaternion.h>
#include <marl/dvector3.h>

class VMovableBody : public PRigidBody {
 public:
  // The parent id that joins a body to the static world.
  static constexpr int PARENT_WORLD = 1000;

  explicit VMovableBody(PNewtonWorld* world) : PRigidBody(world) {}

  // Sets the body and its placement (the joint's frame) to the pose and
  // keeps it as the initial pose.
  void SetInitialPose(const DVector3& position, const DQuaternion& rotation);
  // Forces cleared, at rest at the initial pose, the sleep switch restored.
  void ResetToInitialPose();
  // The kit's body matrix (world frame); the identity without a kit body.
  void GetKitMatrix(class DMatrix4* out) const;
  void SetMaterialGroup(int group);
  void SetAutoFreeze(bool on);

  const DVector3& GetInitialPosition() const { return initialPosition; }
  const DQuaternion& GetInitialRotation() const { return initialRotation; }

  int uniqueId = -1;
  bool autoFreeze = true;
  // Joint keys: present when geometry.ini has a ".joint" block.
  bool hasJointKeys = false;
  int parentId = -1;
  float limits[4] = {0, 0, 0, 0};  // limit1a, limit1b, limit2a, limit2b
  // The shape as read (also for shapes the kit cannot show).
  int shape = SHAPE_HULL;
  bool modelShape = true;  // the body had a model for a hull (a bone body has none)
  DVector3 size;
  DVector3 offset;
  DQuaternion offsetRotation{0, 0, 0, 0};
  bool hasOffsetRotation = false;

 private:
  DVector3 initialPosition;
  DQuaternion initialRotation;
};
