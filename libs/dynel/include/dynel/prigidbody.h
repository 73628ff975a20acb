// PRigidBody: the physics library's rigid body: one kit body with its
// collision shape, the state the simulation reads between steps, and the
// force and torque accumulators its owner fills during a step. The car body
// derives from it; the track's movable objects own plain ones.
//
// A step: the owner resets and adds forces, the world update hands the
// accumulated force and torque to the kit on every kit step (they are never
// cleared by the kit, so forces added once act until reset), then the owner
// calls Sync, which reads the kit's new state back.
//
// Frames and units: SI; "world" vectors are in world coordinates, "body"
// vectors along the body's axes. The rotation matrix R has the body's x, y
// and z axes (in world coordinates) as its columns: world = R * body. The
// torque accumulator is a world vector about the centre of mass.
//
// Thread: the simulation thread (the force callback runs inside
// PNewtonWorld::Update on that thread).
#pragma once

#include <marl/dmatrix3.h>
#include <marl/dquaternion.h>
#include <marl/dvector3.h>

class DGeode;
class DMatrix4;
class PNewtonBody;
class PNewtonGeom;
class PNewtonWorld;
namespace platform {
struct PhysJoint;
}

class PRigidBody {
 public:
  // Shape codes.
  enum { SHAPE_BOX = 0, SHAPE_SPHERE = 1, SHAPE_HULL = 2, SHAPE_NONE = 3 };
  // Limits of the ball joint: pin, cone (0: swing free) and twist (rad).
  static constexpr float JOINT_MAX_CONE = 0.0f;
  static constexpr float JOINT_MAX_TWIST = 0.1f;

  // A body with a null collision; the kit body gets damping 0.01, mass 2 kg
  // with unit inertia (the fields keep mass 0 until a mass setter runs).
  explicit PRigidBody(PNewtonWorld* world);
  virtual ~PRigidBody();
  PRigidBody(const PRigidBody&) = delete;
  PRigidBody& operator=(const PRigidBody&) = delete;

  // Shapes (size: full edge lengths; radii; m). Each replaces the body's
  // collision; the offset places the shape in the body (null: identity).
  bool CreateBox(const DVector3& size, const DMatrix4* offset = nullptr);
  bool CreateSphere(const DVector3& radii, const DMatrix4* offset = nullptr);
  // The hull of the model's first geob (a warning when it has more); a
  // model whose points hold no volume leaves the previous collision.
  bool CreateConvexHull(DGeode* model, const DMatrix4* offset = nullptr);
  // A ball joint at placement position + placement rotation * pivot offset,
  // to the joint parent (or the world), pin (0, 1, 0), twist within 0.1 rad.
  bool CreateJoint();
  bool DestroyJoint();

  // Mass (kg) and principal inertia (kg m^2), also handed to the kit.
  void SetMass(float mass, float ixx, float iyy, float izz);
  // Fields only: the kit body is not changed.
  void SetMassValue(float mass);
  void SetInertiaTensor(float ixx, float iyy, float izz);
  // Body frame (m); handed to the kit.
  void SetCenterOfMass(const DVector3& com);

  // Placement: each takes effect in the kit at once.
  void SetPosition(const DVector3& position);
  // The rotation matrix keeps its value until Sync or UpdateRotationMatrix.
  void SetRotation(const DQuaternion& q);
  void UpdateRotationMatrix();
  // World vectors; the stored values change at the next Sync.
  void SetVelocity(const DVector3& v);
  void SetOmega(const DVector3& w);

  // Forces (N) and torques (N m); positions p in the body frame (m).
  void AddWorldForce(const DVector3& f);
  void AddBodyForce(const DVector3& f);
  void AddWorldForceAtBodyPos(const DVector3& f, const DVector3& p);
  void AddBodyForceAtBodyPos(const DVector3& f, const DVector3& p);
  void AddBodyTorque(const DVector3& t);
  void ResetForces();

  // On the stored state.
  void BodyToWorldPos(const DVector3& p, DVector3* out) const;
  void BodyToWorldDir(const DVector3& d, DVector3* out) const;
  void WorldToBodyDir(const DVector3& d, DVector3* out) const;
  // Body-frame velocity (m/s) of a body-frame point: omega x p + the
  // body-frame linear velocity.
  void CalcBodyVelForBodyPos(const DVector3& p, DVector3* out) const;

  // The kit integrates: nothing to do.
  void Integrate() {}
  // Reads the kit's state back; dt (s) since the last call. A position,
  // rotation or velocity that is not finite (in the stored position or in
  // the kit) is repaired at once: the body goes to the origin, unrotated
  // and at rest, in the kit and here (reported once per run).
  void Sync(float dt);
  // A new run: the next repair is reported again.
  static void ResetRepairReport();

  float GetMass() const { return mass; }
  float GetInverseMass() const { return inverseMass; }
  const DVector3& GetInertia() const { return inertia; }
  const DMatrix3& GetInertiaTensor() const { return inertiaTensor; }
  const DVector3& GetCenterOfMass() const { return centerOfMass; }
  const DVector3& GetPosition() const { return position; }
  const DVector3& GetLinearVelocity() const { return linearVelocity; }
  const DVector3& GetBodyLinearVelocity() const { return bodyLinearVelocity; }
  const DQuaternion& GetRotation() const { return rotation; }
  const DMatrix3& GetRotationMatrix() const { return rotationMatrix; }
  const DVector3& GetAngularVelocity() const { return angularVelocity; }
  const DVector3& GetAngularAcceleration() const { return angularAcceleration; }
  const DVector3& GetForce() const { return force; }
  const DVector3& GetTorque() const { return torque; }
  const DVector3& GetShapeSize() const { return shapeSize; }
  const DVector3& GetShapeOffset() const { return shapeOffset; }
  const DQuaternion& GetShapeOffsetRotation() const { return shapeOffsetRotation; }
  int GetShapeCode() const { return shapeCode; }
  PNewtonBody* GetBody() const { return body; }
  PNewtonWorld* GetWorld() const { return world; }
  bool HasJoint() const { return joint != nullptr; }

  // Where the owner wants the body: the parent frame of the joint pivot.
  DVector3 placementPosition;
  DQuaternion placementRotation;
  // The body the joint attaches to (not owned; null: the world) and the
  // pivot in the placement frame (m).
  PRigidBody* jointParent = nullptr;
  DVector3 jointPivotOffset;

 private:
  static void ForceCallback(PNewtonBody* body, float dt);
  void BeginShape(int code, const DMatrix4* offset);
  void EndShape(bool keep);

  PNewtonWorld* world;
  PNewtonBody* body = nullptr;
  PNewtonGeom* geom = nullptr;  // only while a shape is made
  platform::PhysJoint* joint = nullptr;

  float mass = 0, inverseMass = 0;
  DVector3 inertia;
  DVector3 shapeSize;
  DVector3 shapeOffset;
  DQuaternion shapeOffsetRotation;
  DVector3 centerOfMass;
  DVector3 position;
  DVector3 linearVelocity;
  DVector3 bodyLinearVelocity;
  DQuaternion rotation;
  DMatrix3 rotationMatrix;
  DVector3 angularVelocity;
  DVector3 angularAcceleration;
  DMatrix3 inertiaTensor;
  int shapeCode = SHAPE_NONE;
  DVector3 force;
  DVector3 torque;
};
