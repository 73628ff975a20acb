// VBodyCar: what the car body asks of its car besides the car's context
// (VCarContext): the environment, the cars whose slipstream it may be in,
// its wheels and wings, the hover springs and the partial-physics
// aerodynamics. The car implements it; tests stand in a small car.
//
// Called on the thread that steps the car.
#pragma once

#include <marl/dvector3.h>

#include <cstdint>

class VDraftCone;
class VPhysMatMgr;
class VWheel;
class VWing;
struct VWheelEnvironment;

class VBodyCar {
 public:
  // Bits of the car's flags word that the body reads.
  enum : uint32_t {
    CAR_HOVER = 0x80,                  // the console's "hover on"
    CAR_SHOW_WHEEL_MODELS = 0x100,     // the wheels' speed-dependent models are shown
    CAR_NO_COLLISION_MODEL = 0x20000,  // the body's shape is its box
  };
  // Flags of the car camera the scene looks through that the body reads.
  enum : uint32_t {
    CAMERA_INTERIOR = 0x40,         // shows the car from inside
    CAMERA_NO_CAR = 0x80,           // shows no part of the car
    CAMERA_NO_WHEEL_MODELS = 0x100  // the wheels' speed-dependent models stay off
  };

  virtual ~VBodyCar() = default;

  virtual const VWheelEnvironment& GetEnvironment() const = 0;
  // The draft cones of the (at most two) cars this car may be behind; null
  // where there is none.
  virtual const VDraftCone* GetDraftSource(int i) const = 0;
  // The used wheels (VCarContext::GetWheelCount of them) and wings.
  virtual VWheel* GetBodyWheel(int i) const = 0;
  virtual int GetWingCount() const = 0;
  virtual VWing* GetWing(int i) const = 0;
  // dbg_car.gravity_body: 0 makes the body apply no forces at all.
  virtual bool GetGravityBody() const = 0;
  // Hover mode: the car's controls (steer in degrees, throttle and brakes
  // 0..1), its total mass and axle distances, and each wheel's hover
  // spring stepped with a displacement (m) over 0.001 s, giving its force.
  virtual float GetSteer() const = 0;
  virtual float GetBrakes() const = 0;
  virtual float GetTotalMass() const = 0;
  virtual float GetFrontDistance() const = 0;
  virtual float GetRearDistance() const = 0;
  virtual float StepHoverSpring(int wheel, float displacement) = 0;
  // The wheel's vertical deflection (m) that the body's application points
  // and the hover springs use.
  virtual float GetWheelDeflection(int wheel) const = 0;
  // The partial-physics aerodynamics: the number of output records (six
  // floats: point z, x, y, force z, x, y in the body frame) with *records
  // pointing at them, or -1 when no plug-in does the aerodynamics.
  virtual int GetAeroPluginForces(const float (**records)[6]) const = 0;

  // --- Loading, the per-step stage and the per-frame update; each has a
  // default that does nothing, so a car that has no scene need not care.
  // The physics materials that name the body's material (null: the body
  // keeps the kit's default group).
  virtual VPhysMatMgr* GetPhysMatMgr() const { return nullptr; }
  // The body's per-step stage clears the car's collided-this-step mark.
  virtual void ClearCollidedThisStep() {}
  // Whether the scene looks through one of this car's own cameras: the
  // scene is in car camera mode, this is its focused car and the car's
  // current camera exists; *cameraFlags gets that camera's flags.
  virtual bool GetViewCamera(uint32_t* cameraFlags) const {
    (void)cameraFlags;
    return false;
  }
  // Sets or clears bits of the car's flags word.
  virtual void SetCarFlags(uint32_t bits, bool on) {
    (void)bits;
    (void)on;
  }
  // The car's choice of models per view.
  virtual void ShowInteriorModels() {}
  virtual void ShowExteriorModels() {}
  virtual void HideAllModels() {}
};
