// VWheel: one wheel of a car with its tyre and brake. Every 1 ms step:
//
//   PreStep                 surface under the wheel, camber and axes, the
//                           tyre's vertical load, slip angle and slip ratio
//                           (with relaxation lengths at low speed), the tyre
//                           model's forces
//   CalcForces              brake, traction and rolling-resistance torques,
//                           forces on the body and the suspension (jacking),
//                           friction circle, steering-column torque
//   CalcWheelAccelerations  spin acceleration (under a differential its
//                           output), vertical acceleration
//   Integrate               brake temperature, spin with the zero-crossing
//                           lock, vertical motion against the suspension
//
// Car coordinates x sideways, y up, z forward; tyre coordinates are car
// coordinates turned about y by the steering angle (z the rolling
// direction, x lateral). Metres, m/s, rad/s, N, N·m; angles in radians
// inside (degrees in the car file). The tyre model takes classic units
// (degrees, percent, kN).
//
// Owns its tyre model, load filter, spring-damper filter, optional contact
// model and friction curve; the car, its suspension and steering are not
// owned. Allocates nothing once loaded. Used on the thread that steps the
// car.
#pragma once

#include <dynel/tustinwheelspringdamper.h>
#include <dynel/vloadfilter.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/vehicle/vtiremodel.h>
#include <engine/vehicle/vwheelbase.h>
#include <marl/dmatrix4.h>
#include <marl/dvector3.h>

#include <memory>

class DBoundingBox;
class QCurve;
class QInfo;
class VModel;
class WorldVarNode;
class VCarContext;
class VSteer;
class VSuspension;
class VTireContactModel;
class VWheelCar;
struct VWheelSettings;

class VWheel : public VWheelBase {
 public:
  // Car flag: the wheels do not integrate (a car whose physics runs
  // elsewhere).
  static constexpr uint32_t CAR_NO_WHEEL_INTEGRATION = 0x10000;
  // Spin velocity bound (rad/s).
  static constexpr float MAX_SPIN = 1000;
  // Longitudinal transient state bound.
  static constexpr float MAX_LONG_STATE = 1.5f;

  VWheel(VCarContext* car_, VWheelCar* host_);
  ~VWheel() override;

  // Index n: the name becomes "wheel<n>".
  void SetIndex(int n);
  int GetIndex() const { return index; }
  // The wheel's suspension and the car's steering (set before Load).
  void SetSuspension(VSuspension* s) { suspension = s; }
  VSuspension* GetSuspension() const { return suspension; }
  void SetSteer(VSteer* s) { steer = s; }

  // Keys under prefix ("wheel<n>" by default), the tyre model, the
  // optional contact model and friction curve; then Reset. True.
  bool Load(QInfo* info, const char* prefix = nullptr);
  void Reset() override;
  void SetSteeringAngle(float a);

  void PreStep();
  void CalcForces() override;
  void CalcWheelAccelerations();
  void Integrate() override;
  // With dbg_car.auto_damping: static load from the car's axle distances
  // and the look-ahead times of the slip relaxation. wheels: the car's used
  // wheels (this one among them).
  void DetermineDamping(VWheel* const* wheels, int count);

  // --- Presentation (models, marks, particles; nothing feeds back) ------
  static constexpr int MAX_MODELS = 5;
  // Car flags the presentation reads.
  static constexpr uint32_t CAR_HIDDEN = 0x800;
  static constexpr uint32_t CAR_SHOW_WHEELS = 0x100;
  static constexpr uint32_t CAR_GHOST = 0x20000;
  // Deletes the models, the bounding box, the brake model and the heat
  // node (Load does it first; so does the destructor).
  void FreeModels();
  void ShowModels();
  void HideModels();
  // Per simulation step: the strip gets its point, the tyre smokes, dust
  // and material fly and the rain sprays (nothing while the car is hidden).
  void UpdateEffects();
  // Per painted frame: the strip's head, the model for the spin speed with
  // the brake's heat, their placement, then the skid intensities.
  void UpdateGraphics();
  void UpdateSkidIntensity();
  // mode 1 (the step): starts and extends the strip; mode 0 (the frame):
  // moves its head.
  void UpdateSkidMarks(int mode);
  VModel* GetModel(int i) const { return i >= 0 && i < MAX_MODELS ? models[i] : nullptr; }
  float GetModelThreshold(int i) const { return i >= 0 && i < MAX_MODELS ? modelVelocity[i] : 0; }
  int GetCurrentModel() const { return currentModel; }
  VModel* GetBrakeModel() const { return brakeModel; }
  WorldVarNode* GetHeatNode() const { return heatNode; }
  DBoundingBox* GetBoundingBox() const { return boundingBox; }
  // The placement matrix of the last frame (brake model; the wheel model
  // adds the spin).
  const DMatrix4& GetModelMatrix() const { return modelMatrix; }
  float skidLateral = 0, skidLongitudinal = 0;

  void Scale(float factor);
  void UpdateCentre();
  bool IsFront() const;
  bool IsRear() const { return !IsFront(); }

  // Tyre-coordinate rotations by the effective steering angle.
  DVector3 CarToTire(const DVector3& v) const;
  DVector3 TireToCar(const DVector3& v) const;

  // --- Settings ----------------------------------------------------------
  DVector3 position;  // relative to the suspension point; x is kept 0
  float mass = 20;
  float width = 0.3f;
  float loadedRadius = 0.25f;
  float tireRate = 140000;
  float tireDamping = 0, tireDampingLowSpeed = 0, tireDampingThreshold = 5;
  float loadFilterFrequency = 0;
  float staticCamber = 0;
  DVector3 travelDirection{0, 1, 0};
  float maxBraking = 2000, brakingFactor = 1, maxHandbrakeTorque = 2000;
  float brakeHeating = 1, brakeDissipation = 1, brakeMaxTemp = 1000;
  float lock = 40 / 57.29578f;
  float toe = 0;
  float ackermann = 1;
  float powerGearing = 1;
  float frictionRoad = 1;
  float rollingCoeff = 0;
  float relaxationLat = 0.91f, relaxationLong = 0.091f;
  float dampingSpeed = 0, dampingCoeffLat = 0, dampingCoeffLong = 0;
  float dampingPredictLat = 0.5f, dampingPredictLong = 0.06f;
  float optimalSlipRatio = 0.1f, optimalSlipAngle = 0.1f, optimalSlipTangent = 0;
  float slip2fcVelocityFactor = 0;

  // --- State (read by the car, the statistics, logs and scripts) ---------
  VTireModel tire;
  VSurfaceInfo surface;
  DVector3 centre;  // car coordinates
  float steeringAngle = 0, effectiveSteeringAngle = 0;
  DVector3 contactCar, contactWorld, surfaceMidpoint;
  float surfaceDistance = 0, previousSurfaceDistance = 0, penetrationRate = 0;
  float bump = 0;
  bool contact = false;
  float kinematicCamber = 0, tireCamber = 0;
  float slipAngle = 0, tanSlipAngle = 0, latState = 0, previousVLat = 0;
  float slipRatio = 0, longState = 0, longStateClamped = 0, previousVLong = 0, directionSign = 1;
  float latShare = 0, longShare = 0, slipLength = 0;
  DVector3 axisWorld, longDirection, latDirection;
  DVector3 contactVelocityCar, contactVelocityTire;
  DVector3 slipVelocity;
  float slipSpeed = 0;
  float gripMultiplier = 1;
  float surfaceGrip = 1;
  float tireLoad = 0;
  DVector3 normalForceRest;  // world: the normal force not along the body's up axis
  DVector3 verticalForce;    // car coordinates (0, load, 0)
  float Fx = 0, Fy = 0;      // tyre coordinates, after scalings
  DVector3 forceCar;         // (Fy, 0, Fx) in car coordinates
  DVector3 weight;           // car coordinates
  DVector3 surfaceDrag;      // car coordinates
  DVector3 totalForce;       // car coordinates
  float brakeForce = 0;
  float jackPitch = 0, jackRoll = 0;
  float steeringTorque = 0, pneumaticTrail = 0;
  float lockBlend = 0;
  float spinAngle = 0, spinAcceleration = 0;
  float pluginSkid = 0;  // the skid measure a physics plug-in hands in
  float verticalVelocity = 0, previousVerticalVelocity = 0, verticalAcceleration = 0;
  float brakeTemperature = 20;
  int skidStrip = -1;

  const VTireContactModel* GetContactModel() const { return contactModel.get(); }
  const QCurve* GetSlipCurve() const { return slip2fc.get(); }

 private:
  // The pre-step's parts, with the car's wheel settings it fetched.
  // The load on the tyre from its depth in the ground; normal: the ground's
  // unit normal, up: the body's.
  void ComputeLoad(const VWheelSettings& settings, const DVector3& normal, const DVector3& up);
  void ComputeSlipAngle(const VWheelSettings& settings);
  void ComputeSlipRatio(const VWheelSettings& settings);
  void ComputeTireForces(const VWheelSettings& settings);
  void StepContactModel();
  void IntegrateVertical();
  // A tyre evaluation at load (N) with no slip and camber.
  void EvaluateAtRest(float loadN);
  float SuspensionLengthFromRest() const;
  void LoadModels(QInfo* info, const char* prefix);
  void PlaceModels();

  VCarContext* car;
  VWheelCar* host;
  VSuspension* suspension = nullptr;
  VSteer* steer = nullptr;
  int index = 0;
  VLoadFilter loadFilter;
  TustinWheelSpringDamper springDamper;
  std::unique_ptr<VTireContactModel> contactModel;
  std::unique_ptr<QCurve> slip2fc;
  VModel* models[MAX_MODELS] = {};
  float modelVelocity[MAX_MODELS] = {};
  int currentModel = 0;
  VModel* brakeModel = nullptr;
  DBoundingBox* boundingBox = nullptr;
  WorldVarNode* heatNode = nullptr;
  DMatrix4 modelMatrix;
};
