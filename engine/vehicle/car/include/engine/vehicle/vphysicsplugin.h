// VPhysicsPlugin: a car's physics plug-in, a library in the car folder's
// "plugins" folder that takes over the car's whole vehicle dynamics. It
// binds "Step" (or "_Step"), "Stop", "Restart" and "GetError"; the car's
// exchange object (VInternalPhysics) fills and converts the records.
//
// Flags (VPlugin's): 2 version too old, 4 running (Restart to Stop), 8
// restarted (cleared by the next input fill).
//
// Thread: loaded with the car on the main thread; Step, GetError, Restart
// and Stop on the thread that steps the simulation (placement pauses the
// simulation around Restart).
#pragma once

#include <engine/vehicle/vplugin.h>

class VPhysicsPlugin : public VPlugin {
 public:
  // Loads the library at `path` and resolves its entry points; the owner
  // asks IsValid.
  explicit VPhysicsPlugin(const char* path);
  ~VPhysicsPlugin() override;
  const char* ClassName() const override { return "VPhysicsPlugin"; }

  bool ResolveFunctions() override;
  // A library with a step function whose version is not too old (one
  // without "Version" counts as valid).
  bool IsValid() const override { return library && step && !(flags & FLAG_VERSION_TOO_OLD); }

  void Step(const VortaPhysicsInput* in, VortaPhysicsOutput* out) {
    if (library && step) step(in, out);
  }
  // The library's message, or false when it has none (or no "GetError").
  bool GetError(VortaErrorRecord* error);
  void Restart();
  void Stop();
  bool IsRestarted() const { return flags & FLAG_RESTARTED; }
  void ClearRestarted() { flags &= ~uint32_t(FLAG_RESTARTED); }
  bool IsRunning() const { return flags & FLAG_RUNNING; }

 private:
  VortaStepProc step = nullptr;
  VortaGetErrorProc getError = nullptr;
  VortaStopProc stop = nullptr;
  VortaRestartProc restart = nullptr;
};
