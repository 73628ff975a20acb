// VControllerEngine: turns the driver's devices into one set of control
// channels. It reads a controls file (controllers.NAME, the kind taken from
// the first of "mouse", "keyboard", "delay", "joystick", "chair", "dbox"
// that NAME contains; at most 20), keeps for each of the 41 control types
// the channel of the last controller that defines it, samples the
// controllers, updates the channels, fills the car control record, gathers
// safety bits, owns the force-feedback effect set and drives the
// controllers' connection states. Cars read it as their VControlSource.
//
// A kind without a maker is reported unavailable and skipped. A duplicate controller
// name is reported and the later one skipped.
//
// Simulation thread; Engage may run on the engage thread. No lock.
#pragma once

#include <engine/input/vcontroller.h>
#include <engine/vehicle/vcontrolsource.h>

#include <cstdint>
#include <string>

class QInfo;
class QTimer;
class VControllerHost;
class VForceFeedback;
class VForceFeedbackEffect;
class VGearSelector;
struct VCarControls;

class VControllerEngine : public VControlSource {
 public:
  static constexpr int MAX_CONTROLLERS = 20;
  typedef VController* (*KindMaker)();

  // The maker of the controllers whose name holds one of the kind words
  // ("mouse", "keyboard", "delay", "joystick", "chair", "dbox"); null makes
  // the kind unavailable (reported and skipped at load). False for other
  // words. Every kind has its maker from the start. Not while an engine
  // loads.
  static bool SetKindMaker(const char* word, KindMaker make);

  explicit VControllerEngine(VControllerHost* host);
  ~VControllerEngine() override;
  VControllerEngine(const VControllerEngine&) = delete;
  VControllerEngine& operator=(const VControllerEngine&) = delete;

  // Opens the controls file and loads its controllers (nothing when the
  // host skips the simulation).
  bool Load();
  // The controls file (main settings ini.controls, default "default.ini",
  // in data/controls) with its fallback tree; owned by the caller.
  QInfo* OpenControlsIni() const;
  // The path the controls file is found at.
  const char* GetControlsPath() const;
  bool LoadControllers(const QInfo* info, const char* path);
  // Writes the set-up back so that it loads the same: the held controllers
  // from their state, in their places, everything else of the file that
  // lookups reach as it was. False, and the file left as it was, when a
  // value cannot be written.
  bool SaveControls();

  void Update(bool forceInput);
  void OutputAll(VController* except);
  void GetControls(VCarControls* controls) const;
  VControl* GetControl(int type) const;
  void SetControlValue(int type, float value);
  void SetControl(int type, VControl* control);
  int GetSafety() const;
  // The safety mask until the next update recomputes it (the console's
  // "safety ").
  void SetSafety(int mask) { safety = mask; }
  bool IsFreeShifting() const { return (engineFlags & FREE_SHIFTING) != 0; }
  void SetFeedback(float steeringTorque, float kerb, float speed, float roadFeel);
  bool Connect();
  bool Engage();
  bool Disengage();
  bool Disconnect();
  bool GotoRest();
  VController* FindController(const char* name) const;
  // Takes a controller the program made (a motion platform named in its
  // settings) and appends it; it owns it either way. False, reported, when
  // the name is taken or the table is full.
  bool AddController(VController* c);
  int GetControllerCount() const { return count; }
  VController* GetController(int i) const { return i >= 0 && i < count ? controllers[i] : nullptr; }
  VForceFeedback* GetForceFeedback() const { return forceFeedback; }
  VForceFeedbackEffect* GetSteeringEffect() const { return steeringEffect; }
  VForceFeedbackEffect* GetKerbEffect() const { return kerbEffect; }
  VForceFeedbackEffect* GetRoadFeelEffect() const { return roadFeelEffect; }
  VGearSelector* GetGearSelector() const { return gearSelector; }
  VControllerHost* GetHost() const { return host; }
  // The text of a set of safety bits (one line per bit; language 1 French).
  static void SafetyToText(int bits, qstring& out, int language = 0);

  // VControlSource
  float GetControlValue(int type) const override;
  bool HasControl(int type) const override { return GetControl(type) != nullptr; }
  bool IsControlNegated(int type) const override;
  void WaitForRelease(int type) override;
  float GetSteeringRange() const override;
  uint32_t GetFlags() const override { return engineFlags; }
  float GetForceFeedbackOutput() const override;
  float GetKerbEffectOutput() const override;
  void ScaleForceFeedbackLevels(float friction, float stickFriction, float damping, float inertia) override;

 private:
  // The console line, or the log without a host.
  void Print(const char* fmt, ...) const;
  bool ForEach(const char* verb, const char* refusal, bool (VController::*op)(), bool gotoSafe = false);
  void GearSelectorStep();
  void ShiftModeStep();

  VControllerHost* host;
  uint32_t engineFlags = 0;
  VController* controllers[MAX_CONTROLLERS] = {};
  int32_t count = 0;
  VControl* controls[V_CONTROL_TYPES] = {};
  QTimer* timer;
  int32_t lastTime = 0;
  int32_t safety = 0;
  bool firstReport = true;
  VForceFeedback* forceFeedback;
  VForceFeedbackEffect* steeringEffect;
  VForceFeedbackEffect* kerbEffect;
  VForceFeedbackEffect* roadFeelEffect;
  VGearSelector* gearSelector = nullptr;
  float lastShift[10] = {};
  mutable qstring controlsPath;
};

// The name of a control type; "T_???" outside 0 .. 40.
const char* GetControlName(int type);
