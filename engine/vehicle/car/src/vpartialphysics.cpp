/*
 * Lets a native library named in the car's settings take over the engine model, the aerodynamics
 * or both. Load opens the library, checks its version, looks up its functions and raises the
 * ENGINE and AERO flags only for parts that are both asked for and present. The forwarding methods
 * test their function pointer before each call, so a missing function just means nothing is done.
 */
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vpartialphysics.h>
#include <engine/vehicle/vplugin.h>
#include <tessel/qdebug.h>
#include <tessel/qdynamiclibrary.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include "pluginrecords.h"

#include <cstdio>
#include <cstring>

VPartialPhysics::VPartialPhysics(VCar* car_) : car(car_) {}

VPartialPhysics::~VPartialPhysics() = default;

// The pointers lead into the library's code, so they are cleared together with it; one left behind
// would call into unloaded memory.
void VPartialPhysics::Unload() {
  library.reset();
  carSetState = nullptr;
  engineStep = nullptr;
  aeroStep = nullptr;
  debugGetString = nullptr;
  stepSetState = nullptr;
  globalSetState = nullptr;
  getPluginInfo = nullptr;
}

void VPartialPhysics::Load(const QInfo* carIni, const QInfo* mainInfo, const char* carFolder,
                           float trackLength) {
  if (!mainInfo || !mainInfo->GetInt("ptorvix.enable", 0)) return;
  qinfo("VPartialPhysics: enabled (ptorvix.enable=1)");
  // Read before the car's settings are looked at, so SetCarState can print the state even when no
  // library is loaded.
  if (mainInfo->GetInt("ptorvix.debug_input", 0)) flags |= DEBUG_INPUT;
  if (!carIni) return;
  qstring model;
  carIni->GetString("partialphysics.model", model, "");
  if (model.IsEmpty()) return;
  if (carIni->GetBool("partialphysics.engine", false)) flags |= ENGINE;
  if (carIni->GetBool("partialphysics.aero", false)) flags |= AERO;
  // Remembers what the car asked for while the flags are down, so that every early return below
  // leaves both parts to the car's own model.
  const uint32_t wanted = flags & (ENGINE | AERO);
  // Until the library proves it can do them, the car's own model does.
  flags &= ~uint32_t(ENGINE | AERO);
  // The name picks a native library: only a plain name, inside the car's
  // own plug-in folder, by an absolute path.
  if (!VPlugin::IsPlainName(model.cstr())) {
    qwarn("VPartialPhysics: plugin name '%s' is not a plain name; not loaded", model.cstr());
    return;
  }
  qstring cwd;
  QGetCurrentDir(cwd);
  char path[1024];
  std::snprintf(path, sizeof(path), "%s/%s/plugins/%s.so", cwd.cstr(), carFolder ? carFolder : "",
                model.cstr());
  qinfo("VPartialPhysics: loading plugin '%s'", path);
  library = std::make_unique<QDynamicLibrary>(path);
  if (!library->IsValid()) {
    Unload();
    return;
  }
  // The version is settled before any other function is looked up, so a refused library has none
  // of its step functions bound.
  getPluginInfo = reinterpret_cast<VortaGetPluginInfoProc>(library->GetSymbol("GetPluginInfo"));
  if (getPluginInfo) {
    VortaPartialInfo info{};
    // The field goes in holding our version and the library may overwrite it; one that leaves it
    // alone passes the check.
    info.version = VORTA_PARTIAL_VERSION;
    getPluginInfo(&info);
    if (info.version != VORTA_PARTIAL_VERSION) {
      // Another version lays out its records differently: not used.
      qerr("VPartialPhysics: plugin (%s) version mismatch; plugin=%d, Vorta=%d\n", path, info.version,
           VORTA_PARTIAL_VERSION);
      PluginPrint(car, nullptr, "VPartialPhysics: plugin version mismatch, see QLOG\n");
      Unload();
      return;
    }
  } else {
    qerr("VPartialPhysics: can't find GetPluginInfo function in plugin; this plugin won't work");
  }
  // The last column only chooses between an error and a warning in the log. A missing function
  // never ends the loading; its slot just stays null.
  const struct {
    const char* name;
    void** slot;
    bool error;
  } entries[] = {
      {"EngineStep", reinterpret_cast<void**>(&engineStep), true},
      {"AeroStep", reinterpret_cast<void**>(&aeroStep), true},
      {"DebugGetString", reinterpret_cast<void**>(&debugGetString), true},
      {"CarSetState", reinterpret_cast<void**>(&carSetState), true},
      {"StepSetState", reinterpret_cast<void**>(&stepSetState), false},
      {"GlobalSetState", reinterpret_cast<void**>(&globalSetState), false},
  };
  for (const auto& e : entries) {
    *e.slot = library->GetSymbol(e.name);
    if (*e.slot) continue;
    if (e.error)
      qerr("VPartialPhysics: can't find %s function in plugin", e.name);
    else
      qwarn("VPartialPhysics: can't find %s function in plugin", e.name);
  }
  // A part is switched on only with its function present: if the car wants both and the library
  // has only EngineStep, ENGINE is set and AERO stays off.
  if ((wanted & ENGINE) && engineStep) flags |= ENGINE;
  if ((wanted & AERO) && aeroStep) flags |= AERO;
  // Sent once, at the end of loading. The version here is the number 1, set apart from
  // VORTA_PARTIAL_VERSION.
  if (globalSetState) {
    VortaGlobalState g{};
    g.version = 1;
    g.trackLength = trackLength;
    globalSetState(&g);
  }
}

// The record exists only for the length of the call, so the library has to copy whatever it wants
// to keep.
void VPartialPhysics::SetStepState(int simTime) {
  if (!stepSetState) return;
  VortaStepState s{};
  s.time = simTime;
  stepSetState(&s);
}

void VPartialPhysics::SetCarState(const VortaCarState& state) {
  if (flags & DEBUG_INPUT) PrintCarState(state);
  if (carSetState) carSetState(&state);
}

// False means that torque was not written. Only the pointer is tested here, not the ENGINE flag.
bool VPartialPhysics::EngineStep(float* torque) {
  if (!engineStep || !torque) return false;
  engineStep(&engineScratch, torque);
  return true;
}

// The result stays in the aero member until the next step; copy may be null. Without the function
// neither is touched.
void VPartialPhysics::AeroStep(VortaAero* copy) {
  if (!aeroStep) return;
  aeroStep(&aeroScratch, &aero);
  if (copy) *copy = aero;
}

void VPartialPhysics::PumpDebugStrings() {
  if (!debugGetString) return;
  char buf[VORTA_DEBUG_TEXT] = {};
  // The library decides when to stop, up to a bound per step so a library
  // that always answers cannot hold the simulation.
  for (int i = 0; i < MAX_DEBUG_TEXTS; i++) {
    // Only the low byte of the answer counts, because a function returning a C++ bool need not set
    // the higher bits. An answer of 0x100 therefore ends the loop.
    if ((debugGetString(buf, VORTA_DEBUG_TEXT) & 0xFF) == 0) return;
    buf[VORTA_DEBUG_TEXT - 1] = 0;
    PluginPrint(car, nullptr, "DLL: %s\n", buf);
  }
}

void VPartialPhysics::PrintCarState(const VortaCarState& s, qstring* text) const {
  char name[33];
  // The name may fill all 32 bytes with no terminator, hence the extra byte in the buffer.
  std::memcpy(name, s.name, 32);
  name[32] = 0;
  PluginPrint(car, text, "pP: cgHgt=%.3f, throttle=%.3f, brk=%.3f, clt=%.3f\n", double(s.cgHeight),
              double(s.throttle), double(s.brakes), double(s.clutch));
  // Bit 0 of the flags is printed as AI and bit 1 as NW, so flags of 2 print AI=0, NW=1.
  PluginPrint(car, text, "carIndex=%d, name=%s, AI=%d, NW=%d, rpm=%.2f\n", s.index, name, int(s.flags & 1),
              int((s.flags >> 1) & 1), double(s.rpm));
  PluginPrint(car, text, "suspHgt[]=%.3f, %.3f, %.3f, %.3f\n", double(s.wheelHeight[0]),
              double(s.wheelHeight[1]), double(s.wheelHeight[2]), double(s.wheelHeight[3]));
  PluginPrint(car, text, "wheelAngle[]=%.3f, %.3f, %.3f, %.3f\n", double(s.wheelAngle[0]),
              double(s.wheelAngle[1]), double(s.wheelAngle[2]), double(s.wheelAngle[3]));
  PluginPrint(car, text, "lon=%.2f, lat=%.2f\n", double(s.longitudinal), double(s.lateral));
  // The count is limited because it indexes a fixed array: -1 becomes 0, and anything larger than
  // VORTA_MAX_OPPONENTS becomes that maximum.
  const int n = s.opponentCount < 0                     ? 0
                : s.opponentCount > VORTA_MAX_OPPONENTS ? VORTA_MAX_OPPONENTS
                                                        : s.opponentCount;
  if (n == 0) PluginPrint(car, text, "No opponents.\n");
  for (int i = 0; i < n; i++) {
    const VortaOpponent& o = s.opponent[i];
    PluginPrint(car, text, "Op%d: #%d, lon %.2f, lat %.2f, AI=%d, NW=%d\n", i, o.index,
                double(o.longitudinal), double(o.lateral), int(o.flags & 1), int((o.flags >> 1) & 1));
  }
  // Compares the centre height with the average of the four wheel heights, in millimetres: 0.5
  // against an average of 0.31 prints 190.
  const float mean = (s.wheelHeight[0] + s.wheelHeight[1] + s.wheelHeight[2] + s.wheelHeight[3]) / 4;
  PluginPrint(car, text, "suspHgt vs cgHgt: %.3f mm\n", double((s.cgHeight - mean) * 1000));
}
