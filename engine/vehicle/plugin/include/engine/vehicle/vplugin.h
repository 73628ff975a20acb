// VPlugin: an outside library that takes over a piece of the simulation
// (a track object's motion, a car's physics). It loads the library by file
// name, checks its "Version" against the interface version its kind needs,
// runs its optional "Init" once and keeps the library until the object
// dies, also after a failed check (the owner decides by the result or by
// IsValid whether the object stays).
//
// The object's time fields sit in a header that a motion plug-in sees
// through its record (VortaMotionHeader of vortaplugin.h).
//
// Thread: loaded on the main thread; used on the thread that steps the
// simulation.
#pragma once

#include <engine/vehicle/vortaplugin.h>
#include <tessel/qobject.h>

#include <cstdint>

class VPlugin : public QObject {
 public:
  enum : uint32_t {
    FLAG_VERSION_TOO_OLD = 2,  // "Version" below the kind's required version
    FLAG_RUNNING = 4,          // a car physics plug-in between Restart and Stop
    FLAG_RESTARTED = 8,        // a car physics plug-in restarted, not stepped since
  };

  // Whether a plug-in name from a car or track file may choose a library:
  // 1 to 32 letters, digits and underscores (no path, no extension).
  static bool IsPlainName(const char* name);

  // `name` names the object (a track object's name, a library path);
  // `requiredVersion` is the lowest "Version" the kind accepts.
  VPlugin(const char* name, int requiredVersion);
  ~VPlugin() override;
  const char* ClassName() const override { return "VPlugin"; }

  // Loads the library at `path` and checks it; true when its version is
  // acceptable (with or without "Init").
  bool Load(const char* path);
  // The address exported under the name, or null.
  void* GetFunction(const char* name) const;
  // Whether the library's "Type" text equals `text` exactly.
  bool IsType(const char* text) const;
  void Unload();
  bool IsLoaded() const { return library != nullptr; }
  virtual bool ResolveFunctions() = 0;
  virtual bool IsValid() const = 0;

  uint32_t GetFlags() const { return flags; }
  int GetRequiredVersion() const { return requiredVersion; }
  // Simulated ms at the last motion step, and the previous time minus it.
  int GetTime() const { return header.time; }
  int GetTimeDifference() const { return header.timeDifference; }
  // What a motion plug-in sees of this object.
  VortaMotionHeader* GetHeader() { return &header; }

 protected:
  VortaMotionHeader header{};
  uint32_t flags = 0;
  void* library = nullptr;
  VortaInitProc init = nullptr;
  int requiredVersion;
};
