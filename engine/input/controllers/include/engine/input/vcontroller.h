// VController: the base of every device the controller engine drives. It
// holds the common settings (enabled, debug, input and output periods,
// steering lock), the connection state and the channels the device feeds.
//
// Connection states: 4 created -> Connect -> 1 connected -> Engage -> 3
// engaged -> Disengage -> 1; Disconnect, GotoSafe and GotoRest leave the
// state as it is in the base.
//
// Simulation thread; Engage may run on the engage thread.
#pragma once

#include <engine/input/vcontrol.h>
#include <tessel/qstring.h>

#include <cstdint>

class QInfo;
class VControllerEngine;
class VControllerHost;

constexpr int V_CONTROL_TYPES = 41;

class VController {
 public:
  enum : uint32_t { ENABLED = 1u << 24, FORCE_FEEDBACK = 1u << 25, DEBUG = 1u << 26 };
  enum { STATE_CONNECTED = 1, STATE_ENGAGED = 3, STATE_CREATED = 4 };

  VController();
  virtual ~VController();
  VController(const VController&) = delete;
  VController& operator=(const VController&) = delete;

  virtual bool IsGameController() const { return false; }
  virtual const char* TypeName() const { return "controller"; }
  virtual bool Connect();
  virtual bool GotoSafe() { return true; }
  virtual bool Engage();
  virtual bool Disengage();
  virtual bool Disconnect() { return true; }
  virtual bool GotoRest() { return true; }
  virtual void Input() {}
  virtual void Output() {}
  virtual bool LoadSettings(const QInfo* info, const char* prefix);
  // Writes the controller's own settings (not its channels) under prefix,
  // so that loading the file again gives the same controller; false when a
  // key could not be set.
  virtual bool SaveSettings(QInfo* info, const char* prefix) const;
  virtual float GetAxis(int /*axis*/) { return 0; }
  virtual int GetButton(int /*button*/) { return 0; }
  virtual int GetKey(int /*code*/) { return 0; }
  virtual int GetPOV(int /*pov*/) { return 0; }
  virtual int GetSafety() { return 0; }

  // Input and output when their periods have passed on the simulation
  // clock (a clock that went back re-arms at once).
  void CheckInput();
  void CheckOutput();

  void Enable() { flags |= ENABLED; }
  void Disable() { flags &= ~ENABLED; }
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  void SetName(const char* n) { name = n; }
  const char* GetName() const { return name.cstr(); }
  uint32_t GetFlags() const { return flags; }
  int GetState() const { return state; }
  float GetLock() const { return lock; }
  int GetInputPeriod() const { return timePerUpdateIn; }
  int GetOutputPeriod() const { return timePerUpdateOut; }
  VControl* GetControl(int type) const {
    return type >= 0 && type < V_CONTROL_TYPES ? controls[type] : nullptr;
  }

  // The engine the channels are handed to and the host; set before
  // LoadSettings.
  void SetEngine(VControllerEngine* e) { engine = e; }
  void SetHost(VControllerHost* h) { host = h; }

 protected:
  qstring name;
  uint32_t flags = 0;
  int32_t state = STATE_CREATED;
  int32_t timePerUpdateIn = 10, timePerUpdateOut = 10;
  int32_t nextInputTime = 0, nextOutputTime = 0;
  float lock = 0;
  VControl* controls[V_CONTROL_TYPES] = {};
  VControllerEngine* engine = nullptr;
  VControllerHost* host = nullptr;
};

// Key code of "0".."9" to 0..9; with keypad, 96..105 too; else -1.
int KeyToDigit(int code, bool keypad);
