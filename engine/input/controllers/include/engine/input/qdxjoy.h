// QDXJoy: one game controller (joystick, wheel, pedals) over the platform's
// game-controller layer: its polled state (eight axes at -1000..1000, four
// hats in hundredths of a degree or -1, 32 buttons), its automatic centring
// and its force-feedback capabilities.
//
// A removed device reads zeros; each poll tries once to open it again, and
// failures are reported at most five times in the process. Rev-light LEDs
// have no equivalent in the layer: SetLEDs is reported unsupported once and
// does nothing.
//
// Simulation thread.
#pragma once

#include <platform/input_joystick.h>
#include <tessel/qstring.h>

#include <cstdint>

class QDXJoy {
 public:
  enum : uint32_t { EXT_LEDS = 1 };                                         // extension flags
  enum : uint32_t { CAP_CONSTANT = 1, CAP_FRICTION = 2, CAP_INERTIA = 4 };  // effect capabilities

  explicit QDXJoy(int index);
  ~QDXJoy();
  QDXJoy(const QDXJoy&) = delete;
  QDXJoy& operator=(const QDXJoy&) = delete;

  bool Open();
  bool IsOpen() const { return handle >= 0; }
  void Close();
  bool HasForceFeedback() const;
  bool HasExtension(uint32_t bits) const { return (extensions & bits) != 0; }
  void AddExtensions(uint32_t bits) { extensions |= bits; }
  uint32_t GetExtensions() const { return extensions; }
  uint32_t GetEffectCaps() const { return effectCaps; }
  bool Acquire();
  bool Unacquire();
  bool DisableAutoCenter();
  bool EnableAutoCenter();
  void SetLEDs(float level);
  void Poll();

  int GetIndex() const { return index; }
  int GetHandle() const { return handle; }
  const char* GetName() const { return name.cstr() ? name.cstr() : ""; }
  int GetAxis(int i) const { return state.axes[i]; }
  int GetHat(int i) const { return state.hats[i]; }
  int GetButton(int i) const { return state.buttons[i]; }

  // Poll failures reported so far in the process (at most 5).
  static int GetPollReports();
  static void ResetPollReports();

 private:
  void ClearState() { state = platform::JoyState{}; }
  void ReportPollFailure(const char* why);

  int index;
  int handle = -1;
  uint32_t effectCaps = 0;
  uint32_t extensions = 0;
  bool acquired = false;
  bool ledsReported = false;
  platform::JoyState state;
  qstring name;
};
