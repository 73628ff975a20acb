// PNewtonBody: a kit body in the physics world, made from a geom's shape.
// The rigid body and the track's static collision body use it.
//
// Matrices are body matrices (DMatrix4: columns are the body's x, y and z
// axes in world coordinates, the translation is the body origin);
// velocities (m/s, rad/s), forces (N) and torques (N m, about the centre of
// mass) are world-frame vectors. A new body is static (mass 0) until
// SetMassMatrix gives it a mass.
//
// Thread: the simulation thread.
#pragma once

class DMatrix4;
class DVector3;
class PNewtonGeom;
class PNewtonWorld;
namespace platform {
struct PhysBody;
}

class PNewtonBody {
 public:
  // Called once per kit step for an awake body to hand over its force and
  // torque (AddForce, AddTorque); dt in seconds.
  typedef void (*ForceCallback)(PNewtonBody* body, float dt);

  // A body with the geom's shape, awake; the geom may be released at once.
  PNewtonBody(PNewtonWorld* world, PNewtonGeom* geom);
  ~PNewtonBody();
  PNewtonBody(const PNewtonBody&) = delete;
  PNewtonBody& operator=(const PNewtonBody&) = delete;

  void Destroy();
  // Gives the body the geom's shape (nothing when the geom holds none).
  void SetCollision(PNewtonGeom* geom);

  // On setting, the fourth element of each axis becomes 0 and the last 1.
  // Values that are not finite are refused (the kit keeps its own).
  void SetMatrix(const DMatrix4& matrix);
  void GetMatrix(DMatrix4* matrix) const;
  void SetVelocity(const DVector3& v);
  void GetVelocity(DVector3* v) const;
  void SetOmega(const DVector3& w);
  void GetOmega(DVector3* w) const;
  // kg and principal moments of inertia (kg m^2); mass 0 makes it static.
  void SetMassMatrix(float mass, float ixx, float iyy, float izz);
  // Body frame (m).
  void SetCenterOfMass(const DVector3& com);
  // Fractions of velocity lost per second (0 to 1).
  void SetLinearDamping(float damping);
  void SetAngularDamping(const DVector3& damping);
  void SetAutoSleep(bool autoSleep);
  // Frozen bodies are not simulated; unfreezing wakes the body.
  void SetFreezeState(bool frozen);
  bool IsFrozen() const;
  bool IsSleeping() const;
  void SetMaterialGroup(int group);
  int GetMaterialGroup() const;

  // The owner's pointer (the rigid body stores itself; the track's static
  // body stores nothing).
  void SetUserData(void* object) { user = object; }
  void* GetUserData() const { return user; }
  void SetForceCallback(ForceCallback callback);
  // Inside the force callback only.
  void AddForce(const DVector3& force);
  void AddTorque(const DVector3& torque);

  platform::PhysBody* GetKitBody() const { return body; }
  PNewtonWorld* GetWorld() const { return world; }
  // The body of a kit body made here (null for another).
  static PNewtonBody* FromKit(const platform::PhysBody* body);

 private:
  static void Trampoline(platform::PhysBody* body, float dt);

  PNewtonWorld* world;
  platform::PhysBody* body = nullptr;
  void* user = nullptr;
  ForceCallback forceCallback = nullptr;
};
