// VPartialPhysics: a car's binding to a partial-physics plug-in, a library
// in the car folder's "plugins" folder that replaces the engine's torque,
// the aerodynamic forces on the body, or both, while the rest of the car's
// own model runs. It hands over the global state once, the step and car
// state every step, keeps the aerodynamic result for the body and pumps the
// library's debug texts to the console.
//
// A part is taken over only while its entry point is there: a library that
// does not load, has another interface version or lacks "EngineStep" or
// "AeroStep" leaves that part to the car's own model.
//
// Thread: loaded with the car on the main thread; the per-step calls on the
// thread that steps the simulation.
#pragma once

#include <engine/vehicle/vortaplugin.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <memory>

class QDynamicLibrary;
class QInfo;
class VCar;

class VPartialPhysics {
 public:
  enum : uint32_t {
    ENGINE = 1,           // partialphysics.engine: torque from "EngineStep"
    AERO = 2,             // partialphysics.aero: forces from "AeroStep"
    DEBUG_INPUT = 0x100,  // ptorvix.debug_input: print the car state
  };
  // At most this many debug texts are taken from the library per step.
  static constexpr int MAX_DEBUG_TEXTS = 64;

  explicit VPartialPhysics(VCar* car);
  ~VPartialPhysics();
  VPartialPhysics(const VPartialPhysics&) = delete;
  VPartialPhysics& operator=(const VPartialPhysics&) = delete;

  // Reads the car's partialphysics keys and loads the library when the main
  // settings allow it (ptorvix.enable). `carFolder` is the car's folder
  // ("data/cars/<car>"), `trackLength` the road's length (m).
  void Load(const QInfo* carIni, const QInfo* mainInfo, const char* carFolder, float trackLength);
  uint32_t GetFlags() const { return flags; }
  bool IsLoaded() const { return library != nullptr; }
  bool IsActive() const { return flags & (ENGINE | AERO); }

  void SetStepState(int simTime);
  void SetCarState(const VortaCarState& state);
  // True with the torque written when the library computes the engine's.
  bool EngineStep(float* torque);
  // Runs "AeroStep" into the kept record (and copies it when asked).
  void AeroStep(VortaAero* copy = nullptr);
  const VortaAero& GetAero() const { return aero; }
  void PumpDebugStrings();
  // The car state print (flag 0x100); with `text` the lines go there.
  void PrintCarState(const VortaCarState& s, qstring* text = nullptr) const;

 private:
  void Unload();

  uint32_t flags = 0;
  std::unique_ptr<QDynamicLibrary> library;
  VCar* car;
  VortaCarSetStateProc carSetState = nullptr;
  VortaEngineStepProc engineStep = nullptr;
  VortaAeroStepProc aeroStep = nullptr;
  VortaDebugGetStringProc debugGetString = nullptr;
  VortaStepSetStateProc stepSetState = nullptr;
  VortaGlobalSetStateProc globalSetState = nullptr;
  VortaGetPluginInfoProc getPluginInfo = nullptr;
  VortaAero aero{};
  float engineScratch = 0;  // the unused first argument of EngineStep
  VortaAero aeroScratch{};  // the unused first argument of AeroStep
};
