// VCarCommandTarget: what the console's car words change on a car beyond
// the scene car: its driving aids, computer driver switch, set-up (parts
// reached by index), centre of gravity, grip, scale, engine, lights,
// visibility, reload, penalty and race flags. The car model implements it
// and hands it out through VSceneCar::GetCommandTarget; a plain scene car
// has none, and the words then act as for a missing car.
//
// Units: metres, radians (the words convert degrees), N/m for bar rates.
// Main thread; the interpreter holds a physics worker outside its steps
// while a word runs.
#pragma once

#include <marl/dvector3.h>

#include <cstdint>

class VCarCommandTarget {
 public:
  // Parts reached by index, with the count each is tested against.
  enum Part {
    PART_WHEEL,         // wheels 0..count-1
    PART_SUSPENSION,    // one per wheel
    PART_DIFFERENTIAL,  // 0..count-1
    PART_WING,          // 0..count-1
    PART_GEAR,          // the gearbox's gear count; 0..count accepted
  };
  // Settings of a part. SetPartValue answers false when the part did not
  // take the value (no anti-roll bar, a differential of another type).
  enum Setting {
    SET_CAMBER,            // wheel: static camber, rad
    SET_TOE,               // wheel: toe, rad
    SET_BRAKE_SHARE,       // wheel: its share of the brake force
    SET_ARB_RATE,          // suspension: the bar rate of it and its partner
    SET_STIFFNESS_FACTOR,  // suspension: factor on the spring rate
    SET_DAMPING_FACTOR,    // suspension: factor on the damper
    SET_HEIGHT,            // suspension: mount height (m), limits re-checked
    SET_DIFF_LOCKING,      // differential (viscous): locking coefficient
    SET_DIFF_POWER_RATIO,  // differential (LSD)
    SET_DIFF_PRELOAD,      // differential (LSD): preload torque, Nm
    SET_DIFF_COAST_RATIO,  // differential (LSD)
    SET_GEAR_RATIO,        // gear
    SET_WING_ANGLE,        // wing: added to its angle from the car file, rad
  };
  enum Aid { AID_ABS, AID_ASL, AID_TRACTION_CONTROL, AID_HOVER };
  // Differential types that take the tuning words.
  static constexpr int DIFF_VISCOUS = 1, DIFF_LSD = 3;

  virtual ~VCarCommandTarget() = default;

  virtual int GetPartCount(Part part) const = 0;
  virtual bool SetPartValue(Setting setting, int index, float value) = 0;
  virtual int GetDifferentialType(int index) const = 0;
  virtual const char* GetDifferentialTypeName(int index) const = 0;
  virtual void SetAid(Aid aid, bool on) = 0;
  virtual bool GetAid(Aid aid) const = 0;
  virtual void EnableAI() = 0;
  virtual void DisableAI() = 0;
  // Centre of gravity in car coordinates (m).
  virtual DVector3 GetCenterOfGravity() const = 0;
  virtual void SetCenterOfGravity(const DVector3& cg) = 0;
  virtual void SetGrip(float factor) = 0;
  // Scales the car's models and parts by the factor.
  virtual void Scale(float factor) = 0;
  // A spare input of the car's internal physics; false when it has none.
  virtual bool SetSpare(int index, float value) = 0;
  virtual void SetLights(bool on) = 0;
  // Start: the stopped bit cleared and the engine at its idle speed; stop:
  // the bit set and the speed 0.
  virtual void StartEngine() = 0;
  virtual void StopEngine() = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
  // folder: a plain car folder name under data/cars; null reloads the same
  // folder. False when the car could not be loaded.
  virtual bool Reload(const char* folder) = 0;
  // Adds n to the penalty; the new total.
  virtual int AddPenalty(int n) = 0;
  virtual void SetRaceFlag(uint32_t mask, bool on) = 0;
};
