// VControl: one control channel. It reads one source of its controller (an
// axis, a button, a hat or a key), calibrates and shapes it, and keeps the
// value the controller engine hands on: 0 .. 1, or degrees of steering-wheel
// angle (0 .. lock/2) for "steerleft" and "steerright".
//
// Raw axis values are the controller's -1 .. 1 reading times 1000, truncated
// toward zero; min reads 0 and max reads 1 (min above max: inverted).
//
// Owned by its controller. Simulation thread.
#pragma once

#include <cstdint>

#include <tessel/qstring.h>

class QInfo;
class VController;

// The settings key prefix.leaf.
qstring ControlsKey(const char* prefix, const char* leaf);
// Sets the key to v written with every digit a float needs, so that it
// reads back as the same float (a plain "%f" would turn 1e-7 into 0).
bool SetControlsFloat(QInfo* info, const qstring& path, float v);
// A float to an integer, truncated toward zero and held within
// -2e9 .. 2e9 (a file or a device may give any value; NaN gives 0).
int32_t TruncateToInt(float v);

class VControl {
 public:
  enum : uint32_t { INVERT = 1 << 0, MAKE_ANALOG = 1 << 1, WAIT_FOR_RELEASE = 1 << 2 };
  static constexpr int AXES = 8;

  explicit VControl(int type);
  void Reset();

  // Reads the channel's keys under prefix (controllers.NAME.CONTROL).
  void LoadSettings(const QInfo* info, const char* prefix, bool negateDefault);
  // Writes them back; saving and loading again gives the same channel.
  bool Save(QInfo* info, const char* prefix) const;
  // dt: seconds since the previous update.
  void Update(float dt);

  float GetValue() const { return value; }
  void SetValue(float v) { value = v; }
  void SetController(VController* c) { controller = c; }
  VController* GetController() const { return controller; }
  void WaitForRelease() { flags |= WAIT_FOR_RELEASE; }
  bool IsWaitingForRelease() const { return (flags & WAIT_FOR_RELEASE) != 0; }
  void ClearWaitForRelease() { flags &= ~WAIT_FOR_RELEASE; }

  int GetType() const { return type; }
  uint32_t GetFlags() const { return flags; }
  bool IsInverted() const { return (flags & INVERT) != 0; }
  int GetAxis() const { return axis; }
  int GetButton() const { return button; }
  int GetPOV() const { return pov; }
  int GetKey() const { return key; }
  int GetMin() const { return min; }
  int GetMax() const { return max; }
  int GetBase() const { return base; }
  int GetRange() const { return range; }
  float GetRaw() const { return raw; }
  float GetRamp() const { return ramp; }

  // Axis names "x" .. "slider1" (index 0 .. 7), null for others.
  static const char* AxisName(int axis);
  // Key texts: "a".."z" (either case) 65..90, "left" 37, "up" 38, "right"
  // 39, "down" 40, "space" 32; 0 (reported) for others, 0 for "".
  static int KeyCode(const char* text);
  // The text of a key code, or "" when it has none.
  static const char* KeyName(int code);

 private:
  void SetBaseAndRange();

  int32_t type;
  uint32_t flags = 0;
  int32_t axis = -1, button = -1, pov = -1;
  int32_t min = 0, max = 1000, base = 0, range = 0;
  int32_t minAC = 0, maxAC = 0, acThreshold = 0;
  float linearity = 1;
  int32_t key = 0;
  float sensitivityRise = 5, sensitivityFall = 50;
  float raw = 0, ramp = 0, value = 0;
  VController* controller = nullptr;
};
