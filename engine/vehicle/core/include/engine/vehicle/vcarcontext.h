// VCarContext: the car as its driveline, engine, gearbox, differentials and
// suspensions see it. The car that owns these parts implements it and hands
// itself to every part's constructor; tests assemble the parts around a
// stand-in. Each method says what the car must hand in.
//
// Coordinates are car coordinates (x sideways, y up, z forward, metres);
// rotational speeds rad/s, torques N·m, forces N, masses kg, times ms of
// simulated time.
//
// Called on the thread that steps the car (the physics thread when the
// physics runs threaded), and from the car's per-frame update, which runs
// under the physics lock.
#pragma once

#include <marl/dvector3.h>

#include <cstdint>

class VControlSource;
class VDifferential;
class VDriveLine;
class VEngine;
class VGearBox;
class VRaceQuery;
class VWheelBase;
struct VPartSettings;

class VCarContext {
 public:
  // Bits of the car's flags word that the parts read.
  enum : uint32_t {
    CAR_AI = 0x1,                // driven by the computer driver
    CAR_NETWORK = 0x2,           // driven by a remote client
    CAR_BLIP_THROTTLE = 0x2000,  // engine.shifting.blip_throttle above 0
    CAR_CUT_THROTTLE = 0x4000,   // engine.shifting.cut_throttle (default on)
    CAR_AUTO_CLUTCH = 0x8000,    // engine.autoclutch or assist.auto_clutch
  };
  // The car's one-shot samples that its parts start.
  enum Sound {
    SOUND_SHIFT_IN,   // audio.shiftin.sample
    SOUND_SHIFT_OUT,  // audio.shiftout.sample
    SOUND_STARTER,    // the starter producer
  };

  virtual ~VCarContext() = default;

  // --- Identity (warnings name the car) --------------------------------
  // car.name.
  virtual const char* GetCarName() const = 0;
  // The car's folder name under data/cars ("sample").
  virtual const char* GetCarDirName() const = 0;
  // The car's folder as a path ("data/cars/sample"): curve files named in
  // car.ini are found there.
  virtual const char* GetCarFolder() const = 0;
  // The flags word (bits above; other bits are the car's own).
  virtual uint32_t GetCarFlags() const = 0;
  // engine.shifting.blip_throttle: the throttle (0..1) held while the
  // gearbox blips on a down-shift.
  virtual float GetBlipThrottle() const = 0;
  // The main-settings switches (kept by the car; see VPartSettings).
  virtual const VPartSettings& GetSettings() const = 0;

  // --- Clock -------------------------------------------------------------
  // Simulated time in ms (advances 1 per step).
  virtual int GetSimTime() const = 0;
  // The manager's per-step flags word: bit 0 on every 16th step, bit 1 on
  // every 128th, bit 2 on every 1024th.
  virtual uint32_t GetStepFlags() const = 0;

  // --- Controls and race --------------------------------------------------
  // The controller engine, or null (every control then reads 0).
  virtual VControlSource* GetControlSource() const = 0;
  // The race session, or null for free driving (shifting allowed, racing).
  virtual const VRaceQuery* GetRace() const = 0;
  // The throttle and clutch of the car's control record (0..1). The engine
  // writes the effective throttle back into the record every step.
  virtual float GetThrottle() const = 0;
  virtual void SetThrottle(float throttle) = 0;
  virtual float GetClutch() const = 0;

  // --- Parts ---------------------------------------------------------------
  // The car's engine, gearbox and driveline (owned by the car); null while
  // the car has not made them.
  virtual VEngine* GetEngine() const = 0;
  virtual VGearBox* GetGearBox() const = 0;
  virtual VDriveLine* GetDriveLine() const = 0;
  // The differentials the car accepted (at most 3).
  virtual int GetDifferentialCount() const = 0;
  virtual VDifferential* GetDifferential(int index) const = 0;
  // Takes ownership of a differential made by the driveline's load: the
  // car checks its output wheel indices (replacing a bad one by 0 with a
  // warning), links it (VDifferential::Link with the engine and the two
  // wheels, which learn their differential and side) and keeps it; a car
  // that refuses it (a fourth one) deletes it.
  virtual void AddDifferential(VDifferential* differential) = 0;
  // The wheels in use (car.wheels, at most 8).
  virtual int GetWheelCount() const = 0;
  virtual VWheelBase* GetWheel(int index) const = 0;
  // Whether the wheel's suspension point lies in front of the centre of
  // gravity (its z minus cg.z above 0).
  virtual bool IsFrontWheel(int index) const = 0;
  // After a gear change: cumulative ratios, effective inertias and
  // post-clutch inertia of the driveline, in this order (the car's
  // PrepareDriveLine).
  virtual void PrepareDriveLine() = 0;

  // --- Body ------------------------------------------------------------------
  // Length of the body's velocity (m/s).
  virtual float GetSpeed() const = 0;
  // Body mass plus engine mass (kg).
  virtual float GetBodyMass() const = 0;
  // car.cg.x, car.cg.y, car.cg.z, and the centre-of-gravity offset that
  // positions in the car file are taken relative to (dbg_car.move_cg).
  virtual DVector3 GetCG() const = 0;
  virtual DVector3 GetCGOffset() const = 0;
  // The environment's gravity (m/s², positive).
  virtual float GetGravity() const = 0;
  // Adds a body-frame force at a body-frame point to the body's
  // accumulators (the engine's cylinder rumble).
  virtual void AddBodyForceAtBodyPos(const DVector3& force, const DVector3& position) = 0;

  // --- Fuel, plug-ins, sounds, console ---------------------------------------
  // False once the fuel model's tank is empty.
  virtual bool HasFuel() const = 0;
  // When a partial-physics plug-in does the engine: runs its engine step
  // and gives its torque (true); false when no plug-in does the engine.
  virtual bool StepEnginePlugin(float* torque) = 0;
  // Plays one of the car's samples once at the car; nothing when the car
  // has none.
  virtual void PlaySound(Sound sound) = 0;
  // A line on the engine's console; a console command file run by name
  // ("onspeedlimiter").
  virtual void ConsolePrint(const char* text) = 0;
  virtual void RunCommandFile(const char* name) = 0;
};
