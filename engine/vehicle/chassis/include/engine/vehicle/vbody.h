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
// Body frame: x sideways, y up, z forward (m); SI units.
//
// The body also holds the car's 3-D models: the body model (whose box, or
// the car file's, makes the body's box), the interior, the collision model
// (whose hull is the body's shape), eight light models and 50 generic
// models. Models load only for a body given a VModelCar.
//
// Owned by the car; loaded on the main thread, stepped on the thread that
// steps the car, updated per painted frame under the physics lock.
#pragma once

#include <dynel/prigidbody.h>
#include <engine/vehicle/vdraftcone.h>
#include <marl/dbox.h>
#include <marl/dvector3.h>

class QInfo;
class VBodyCar;
class VCarContext;
class VGenericModel;
class VModel;
class VModelCar;

class VBody : public PRigidBody {
 public:
  static constexpr int MAX_HOVER = 8;
  static constexpr int MAX_GENERIC_MODELS = 50;
  // The light models, in the order they load.
  enum Light {
    BRAKE_L,
    BRAKE_R,
    LIGHT_L,
    LIGHT_R,
    REVERSE_L,
    REVERSE_R,
    LIGHTROAD_L,
    LIGHTROAD_R,
    LIGHT_MODELS
  };

  // models_: the car as its models see it (null: no models load).
  VBody(PNewtonWorld* world, VCarContext* car_, VBodyCar* host_, VModelCar* models_ = nullptr);
  ~VBody() override;
  VBody(const VBody&) = delete;
  VBody& operator=(const VBody&) = delete;

  // Keys under name ("body"): mass (750, at least 0.1), inertia.x/y/z,
  // aero.body.center/cy/cz/cx/area, aero.draft, restitution_coeff (warned
  // as obsolete when present), width/height/length, box_offset,
  // manual_box; the models "<name>.model" (its box the body's),
  // "model_collide" (its hull the shape; else the box), "model_incar", the
  // light models "model_braking_l" ... "model_lightroad_r" and
  // "graphics.generic.model0" to "model49"; the physics material
  // "<name>.model_collide.material" (else the body model's). True.
  bool Load(const QInfo* info, const char* name = nullptr);
  // Deletes every model and clears its slot.
  void UnloadModels();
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

  // The body's per-step stage after ApplyForces: clears the car's
  // collided-this-step mark.
  void StepStage();
  // Every loaded generic model takes its from/to placement (every step).
  void UpdateGenericModels();
  // Per painted frame: the car's models per the view, then the generic
  // models' placement.
  void Update();
  // Multiplies the current OpenGL matrix by the body model's node matrix
  // (painting in the body frame); without a body model an error and the
  // matrix unchanged.
  void PaintSetup() const;
  // Scales the body, interior and light models (shared: every car using
  // their files sees it).
  void ScaleModels(float factor);

  // The draft factor at this body from the cars ahead, at most 1.
  float GetDraftFactor() const;

  VModel* GetBodyModel() const { return bodyModel; }
  VModel* GetInteriorModel() const { return interiorModel; }
  VModel* GetCollisionModel() const { return collisionModel; }
  VModel* GetLightModel(int i) const { return i >= 0 && i < LIGHT_MODELS ? lightModels[i] : nullptr; }
  VGenericModel* GetGenericModel(int i) const {
    return i >= 0 && i < MAX_GENERIC_MODELS ? genericModels[i] : nullptr;
  }
  // The body model's box (body frame); false without a body model.
  bool GetBoundingBox(DBox* out) const;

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
  void LoadModels(const QInfo* info, const char* name);
  void SetMaterial(const QInfo* info, const char* name);
  // The box's size and corners from a model's box (manual_box, box_offset).
  void SetBoxSize(const DVector3& min, const DVector3& max);
  void SetBoxShape();

  VCarContext* car;
  VBodyCar* host;
  VModelCar* models;
  VModel* bodyModel = nullptr;
  VModel* interiorModel = nullptr;
  VModel* collisionModel = nullptr;
  VModel* lightModels[LIGHT_MODELS] = {};
  VGenericModel* genericModels[MAX_GENERIC_MODELS] = {};
  // One past the last generic model slot that loaded (set by Load): the step
  // walks no further than that, not through fifty empty models per car.
  int genericModelsInUse = 0;
  bool hasBox = false;
  DBox boundingBox;
};
