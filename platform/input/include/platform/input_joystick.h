// The game-controller layer: devices by index in the system's order, each
// read as eight axis slots at -1000..1000 (x, y, z, rx, ry, rz, slider 0,
// slider 1), four hats in hundredths of a degree clockwise from forward (-1
// centred) and 32 buttons (1 pressed). Force feedback: autocentre and the
// constant, friction, damper, inertia and sine effects, updated while they
// play. Levels use a 0 .. 10000 scale (10000 strongest), periods are in
// microseconds.
//
// The engine reaches the devices through JoyBackend, so tests can hand in
// a stand-in (SetJoyBackend). Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

constexpr int JOY_AXES = 8;
constexpr int JOY_HATS = 4;
constexpr int JOY_BUTTONS = 32;

struct JoyState {
  int32_t axes[JOY_AXES] = {};
  int32_t hats[JOY_HATS] = {};
  uint8_t buttons[JOY_BUTTONS] = {};
};

enum JoyPoll {
  JOY_POLL_OK,
  JOY_POLL_LOST,    // the device was unplugged; Reopen may bring it back
  JOY_POLL_FAILED,  // any other failure
};

enum JoyEffectKind {
  JOY_EFFECT_CONSTANT,
  JOY_EFFECT_FRICTION,
  JOY_EFFECT_DAMPER,
  JOY_EFFECT_INERTIA,
  JOY_EFFECT_SINE
};

// Bits of EffectCaps.
enum : uint32_t {
  JOY_CAP_CONSTANT = 1 << 0,
  JOY_CAP_FRICTION = 1 << 1,
  JOY_CAP_INERTIA = 1 << 2,
  JOY_CAP_DAMPER = 1 << 3,
  JOY_CAP_SINE = 1 << 4,
  JOY_CAP_AUTOCENTER = 1 << 5,
};

class JoyBackend {
 public:
  virtual ~JoyBackend() = default;
  // Devices attached now.
  virtual int Count() = 0;
  // Opens the device at index; a handle (0 or more) and its product name,
  // or -1.
  virtual int Open(int index, std::string& name) = 0;
  virtual void Close(int handle) = 0;
  // Reads the device's state; on failure the state is left untouched.
  virtual JoyPoll Poll(int handle, JoyState& out) = 0;
  // Opens the handle's device again at its index (after a removal); false
  // while no device is there.
  virtual bool Reopen(int handle) = 0;
  // Force feedback (haptic) present; effect capability bits.
  virtual bool HasForceFeedback(int handle) = 0;
  virtual uint32_t EffectCaps(int handle) = 0;
  // Autocentre strength 0 (off) .. 100.
  virtual bool SetAutocenter(int handle, int percent) = 0;
  // Effects: level is the magnitude (constant, sine: -10000 .. 10000) or the
  // coefficient (conditions: 0 .. 10000); an id (0 or more) or -1.
  virtual int CreateEffect(int handle, JoyEffectKind kind, int level, int periodUs) = 0;
  virtual bool UpdateEffect(int handle, int effect, JoyEffectKind kind, int level, int periodUs) = 0;
  virtual bool StartEffect(int handle, int effect) = 0;
  virtual bool StopEffect(int handle, int effect) = 0;
  virtual void DestroyEffect(int handle, int effect) = 0;
  // The last failure's text.
  virtual const char* LastError() = 0;
};

// The SDL2 backend (its joystick and haptic subsystems start on first use).
JoyBackend& SdlJoyBackend();
// The backend in use: the SDL one unless a stand-in was set; null restores
// the SDL one. The caller keeps the stand-in alive while it is set.
JoyBackend& CurrentJoyBackend();
void SetJoyBackend(JoyBackend* backend);

}  // namespace platform
