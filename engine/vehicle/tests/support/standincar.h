// A stand-in car for the driveline parts: it owns an engine, a gearbox, a
// driveline with its differential, four wheels and four suspensions, loads
// them from a car tree as the car's load does, wires the driveline and steps
// everything in the car's order. Its wheels are simple: a stiff tyre with a
// smooth friction limit on a flat road under a point-mass body (or in the
// air), so a whole car can be driven, shifted and braked.
//
// Also a fake controller engine and a fake race. Used by the vehicle tests,
// the driveline fuzz target and the driveline benchmark. Nothing allocates
// once loaded.
#pragma once

#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vpartsettings.h>
#include <engine/vehicle/vracequery.h>
#include <engine/vehicle/vwheelbase.h>

#include <string>

class QInfo;
class VDifferential;
class VDriveLine;
class VEngine;
class VGearBox;
class VSuspension;

namespace standin {

// Controls by value; WaitForRelease makes a control read 0 until it is set
// to 0 once.
class FakeControls : public VControlSource {
 public:
  float GetControlValue(int type) const override;
  bool HasControl(int type) const override { return type >= 0 && type < CONTROL_TYPES; }
  bool IsControlNegated(int type) const override;
  void WaitForRelease(int type) override;
  float GetSteeringRange() const override { return steeringRange; }
  uint32_t GetFlags() const override { return flags; }
  float GetForceFeedbackOutput() const override { return ffOutput; }
  float GetKerbEffectOutput() const override { return kerbOutput; }
  void ScaleForceFeedbackLevels(float, float, float, float) override {}

  // Sets a control (clears its wait-for-release once it is 0).
  void Set(int type, float value);

  float values[CONTROL_TYPES] = {};
  bool negated[CONTROL_TYPES] = {};
  bool waiting[CONTROL_TYPES] = {};
  int waitCalls = 0;
  uint32_t flags = 0;
  float steeringRange = UNBOUND_STEERING_RANGE;
  float ffOutput = 0, kerbOutput = 0;
};

class FakeRace : public VRaceQuery {
 public:
  bool CanShift(bool automaticGearbox) const override { return CanShiftInState(state, automaticGearbox); }
  bool IsRacing() const override { return IsRacingState(state); }
  int state = RUNNING;
};

// The stand-in wheel: spin integration as the car's wheels do it (under a
// differential its output acceleration, held while its locked bit is set;
// a zero crossing under a differential holds it).
class Wheel : public VWheelBase {
 public:
  void Integrate() override;
  // Spin acceleration of this step.
  float acceleration = 0;
  float maxBraking = 2000;  // N·m at full pedal
};

class Car : public VCarContext {
 public:
  static constexpr int WHEELS = 4;

  Car();
  ~Car() override;
  Car(const Car&) = delete;
  Car& operator=(const Car&) = delete;

  // Loads every part from a car tree as the car's load does (gearbox,
  // engine, suspensions and anti-roll bars, wheels, driveline), wires the
  // driveline and selects neutral. folder: where curve files are.
  bool Load(QInfo* info, const std::string& folder);
  // The same from car.ini text; overlay, when given, is a tree over it
  // whose keys win (as a setup over car.ini).
  bool LoadText(const std::string& iniText, const std::string& folder, const std::string& overlay = "");

  // Where the car's curve files are (Load sets it too).
  void SetFolder(const std::string& f) { folder = f; }

  // One 1 ms step in the car's order; Frame: the per-frame calls.
  void Step();
  void Frame();
  void Steps(int n) {
    for (int i = 0; i < n; i++) Step();
  }

  // Parts.
  VEngine* engine = nullptr;
  VGearBox* gearbox = nullptr;
  VDriveLine* driveline = nullptr;
  VDifferential* differentials[3] = {};
  int differentialCount = 0;
  Wheel wheels[WHEELS];
  VSuspension* suspensions[WHEELS] = {};

  // Wheels the parts are told of (at most WHEELS).
  int wheelCount = WHEELS;
  // The control record and car state the parts read.
  float throttle = 0, clutch = 0, brakes = 0, handbrake = 0;
  uint32_t flags = CAR_CUT_THROTTLE;
  float blipThrottle = 0;
  VPartSettings settings;
  int simTime = 0;
  long steps = 0;
  FakeControls controls;
  FakeRace race;
  bool useControls = true;
  bool useRace = false;
  bool hasFuel = true;
  // Body: on the road (tyres grip) or in the air; mass (kg), speed (m/s).
  bool onRoad = false;
  float bodyMass = 1000;
  float speed = 0;
  DVector3 cg, cgOffset;
  float gravity = 9.80665f;
  // The road under the suspensions: amplitude (m) of a wave that moves
  // them (0: they stay at rest).
  float roadWave = 0;
  // What the parts asked for.
  int soundPlays[3] = {};
  int consoleLines = 0;
  int commandFiles = 0;
  DVector3 bodyForce;
  int prepareCalls = 0;
  // The tyre: grip coefficient and slip speed (m/s) of full grip.
  float grip = 1.0f;
  float slipSpeed = 0.5f;

  // VCarContext.
  const char* GetCarName() const override { return "Stand-in"; }
  const char* GetCarDirName() const override { return "standin"; }
  const char* GetCarFolder() const override { return folder.c_str(); }
  uint32_t GetCarFlags() const override { return flags; }
  float GetBlipThrottle() const override { return blipThrottle; }
  const VPartSettings& GetSettings() const override { return settings; }
  int GetSimTime() const override { return simTime; }
  uint32_t GetStepFlags() const override;
  VControlSource* GetControlSource() const override;
  const VRaceQuery* GetRace() const override { return useRace ? &race : nullptr; }
  float GetThrottle() const override { return throttle; }
  void SetThrottle(float t) override { throttle = t; }
  float GetClutch() const override { return clutch; }
  VEngine* GetEngine() const override { return engine; }
  VGearBox* GetGearBox() const override { return gearbox; }
  VDriveLine* GetDriveLine() const override { return driveline; }
  int GetDifferentialCount() const override { return differentialCount; }
  VDifferential* GetDifferential(int i) const override;
  void AddDifferential(VDifferential* d) override;
  int GetWheelCount() const override { return wheelCount; }
  VWheelBase* GetWheel(int i) const override;
  bool IsFrontWheel(int i) const override { return i < 2; }
  void PrepareDriveLine() override;
  float GetSpeed() const override { return speed < 0 ? -speed : speed; }
  float GetBodyMass() const override { return bodyMass; }
  DVector3 GetCG() const override { return cg; }
  DVector3 GetCGOffset() const override { return cgOffset; }
  float GetGravity() const override { return gravity; }
  void AddBodyForceAtBodyPos(const DVector3& f, const DVector3&) override { bodyForce += f; }
  bool HasFuel() const override { return hasFuel; }
  bool StepEnginePlugin(float*) override { return false; }
  void PlaySound(Sound s) override { soundPlays[s]++; }
  void ConsolePrint(const char*) override { consoleLines++; }
  void RunCommandFile(const char*) override { commandFiles++; }

  // The driver's throttle before the engine shapes it (what SetControls
  // hands the engine each step).
  float throttleInput = 0;

 private:
  void WheelForces();

  std::string folder = ".";
};

}  // namespace standin
