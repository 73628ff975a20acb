// VWheelCar: what a wheel asks of its car besides the car's context
// (VCarContext): the body's pose and velocity, the ground under it, the
// brake controls, the environment and the wheel switches. The car
// implements it; tests stand a body on a flat road or on a track.
//
// Car coordinates: x sideways, y up, z forward (m); world coordinates
// through the body's pose. Called on the thread that steps the car.
#pragma once

#include <marl/dvector3.h>

class VModelCar;
class DMatrix4;
class VReplay;
class VSceneCar;
class WorldParticleEmitter;
class WorldSkidmarkNode;
struct VSurfaceInfo;
struct VWheelSettings;

// The weather and physics values of the environment a wheel (and the
// body) reads.
struct VWheelEnvironment {
  static constexpr float STANDARD_AIR_DENSITY = 1.225f;  // kg/m³
  float gravity = 9.80665f;                              // m/s², positive
  float airDensity = STANDARD_AIR_DENSITY;               // kg/m³, the body's drag
  float temperature = 20;                                // °C, the brakes cool towards it
  float rainAmount = 0;                                  // 0..1
  float rainGripFactor = 1;                              // 0..1
  float snowAmount = 0;                                  // 0..1
  float snowGripFactor = 1;                              // 0..1
};

class VWheelCar {
 public:
  virtual ~VWheelCar() = default;

  // Body pose: points and directions from car into world coordinates and
  // back; the body's up axis in world coordinates.
  virtual DVector3 CarToWorldPos(const DVector3& p) const = 0;
  virtual DVector3 CarToWorldDir(const DVector3& d) const = 0;
  virtual DVector3 WorldToCarDir(const DVector3& d) const = 0;
  virtual DVector3 GetBodyUp() const = 0;
  // The body's velocity at a point (both in car coordinates), m/s.
  virtual DVector3 GetBodyVelocityAt(const DVector3& p) const = 0;
  // The squared length of the body's velocity (m²/s²).
  virtual float GetBodySpeedSquared() const = 0;
  // The ground: the track's surface query along the segment from origin
  // over direction (world), with the car's track cell as the hint; false
  // when the car has no track (no query made).
  virtual bool QuerySurface(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const = 0;
  // The car's lateral offset from the racing line in road widths.
  virtual float GetLateralOffset() const = 0;
  // The brake pedal (0..1) of the control record; whether ABS is on and
  // its braking factor (abs.enable, abs.braking_factor).
  virtual float GetBrakes() const = 0;
  virtual bool GetABS(float* brakingFactor) const = 0;
  // The car's grip factor (1 normally).
  virtual float GetGripFactor() const = 0;
  // The distance between the axles (m) and the car's total mass (kg).
  virtual float GetWheelbase() const = 0;
  virtual float GetTotalMass() const = 0;
  virtual const VWheelEnvironment& GetEnvironment() const = 0;
  virtual const VWheelSettings& GetWheelSettings() const = 0;

  // --- What the wheel shows (none of it feeds back into the physics). Each
  // has a default of nothing, so a car without a scene need not care.
  // The car's particle emitters, in this order.
  enum Emitter {
    EMIT_GRAVEL = 0,
    EMIT_GRAVEL_SMOKE,
    EMIT_SMOKE,
    EMIT_SMOKE_HEAVY,
    EMIT_SPRAY,
    EMIT_GRASS,
    EMIT_GRASS_SMOKE,
    EMITTERS
  };
  virtual WorldParticleEmitter* GetEmitter(int kind) const {
    (void)kind;
    return nullptr;
  }
  // The track's skid marks and the live recording that records strips and
  // particles (null: none).
  virtual WorldSkidmarkNode* GetSkidMarks() const { return nullptr; }
  virtual VReplay* GetRecordingReplay() const { return nullptr; }
  // The car as its models see it (null: the wheel loads no models).
  virtual VModelCar* GetModelCar() const { return nullptr; }
  // A physics plug-in drives the car: the wheel keeps the skid intensities
  // it was given.
  virtual bool HasPhysicsPlugin() const { return false; }
  // The car the replay records the wheel's particles for (null: the one
  // selected last).
  virtual const VSceneCar* GetSceneCar() const { return nullptr; }
  // The body's rotation as a 4x4 matrix without translation (the smoke
  // emitter takes it).
  virtual DMatrix4 GetBodyRotation() const;
};
