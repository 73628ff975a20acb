// VBody: the car body, a rigid body of the physics world carrying the body's
// mass, inertia and size from the car file, the aerodynamic body (drag
// coefficients, reference area, centre, draft cone) and the collision
// shape. Every 1 ms step it computes gravity, drag and the hover forces and
// hands them, with the wheels', suspensions', engine's and wings' forces,
// to the rigid body's accumulators:
//
//   PreStep      accumulators cleared, draft cone placed
//   CalcForces   gravity (0, -(m_body + m_engine) g, 0) (world); drag
//                s = -0.5 ρ A |v_z| v_z (1 - D), force (cy s, cz s, cx s)
//                (body frame), D the draft factor of the cars ahead;
//                hover forces
//   ApplyForces  everything at its application point
//
// Body frame: x sideways, y up, z forward (m); SI units. The car's models
// come with the car's loading; the body takes the box of its model (or of
// the car file) for its shape.
//
// Owned by the car; used on the thread that steps the car.
#pragma once

#include <dynel/prigidbody.h>
#include <engine/vehicle/vdraftcone.h>
#include <marl/dvector3.h>

class QInfo;
class VBodyCar;
class VCarContext;

class VBody : public PRigidBody {
 public:
  static constexpr int MAX_HOVER = 8;

  VBody(PNewtonWorld* world, VCarContext* car_, VBodyCar* host_);
  ~VBody() override;

  // Keys under name ("body"): mass (750, at least 0.1), inertia.x/y/z,
  // aero.body.center/cy/cz/cx/area, aero.draft, restitution_coeff (warned
  // as obsolete when present), width/height/length, box_offset,
  // manual_box. True.
  bool Load(const QInfo* info, const char* name = nullptr);
  // The shape from a model's bounding box: with manual_box the car file's
  // size around the model's centre, else the model's extents; both moved
  // by the box offset; then a box of that size at its centre (the
  // collision model's hull is the car's loading).
  void SetBoxFromModel(const DVector3& min, const DVector3& max);

  void PreStep();
  void CalcForces();
  void ApplyForces();
  // The debug start velocities (world) and angular velocities.
  void ApplyDebugVelocities(const DVector3& velocity, const DVector3& omega);

  // The draft factor at this body from the cars ahead, at most 1.
  float GetDraftFactor() const;

  float mass = 0;
  float width = 1, height = 0.4f, length = 3;
  DVector3 boxOffset;
  bool manualBox = false;
  DVector3 boxMin, boxMax;
  float restitution = 1;
  DVector3 aeroCenter;
  float cx = 0, cy = 0, cz = 0, area = 0;
  VDraftCone draft;
  DVector3 gravityForce, gravityBody;
  DVector3 dragForce;
  DVector3 hoverForces[MAX_HOVER];
  DVector3 hoverExtra;

 private:
  void CalcHover();

  VCarContext* car;
  VBodyCar* host;
};
