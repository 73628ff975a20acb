// VControlSource: the controller engine's channels as a car's parts read
// them. The controller engine implements it (with the gear selector of
// VGearSelector when the controls file asks for one); tests use a fake. A
// car without controllers (a computer-driven or network car, a host with
// no controllers) hands its parts none, and every control then reads 0.
//
// Values are the merged channel values: 0 while a control is not pressed,
// up to 1 for pedals and buttons, degrees of steering-wheel angle for the
// two steering channels.
//
// Read on the thread that steps the cars and by a car's per-frame update
// (under the physics lock); the controller engine samples its devices on
// the main thread and publishes whole float values.
#pragma once

#include <cstdint>

class VControlSource {
 public:
  // Control types (the controls file's channel names in quotes).
  enum Control {
    STEERLEFT = 0,      // "steerleft"
    STEERRIGHT = 1,     // "steerright"
    THROTTLE = 2,       // "throttle"
    BRAKES = 3,         // "brakes"
    SHIFTUP = 4,        // "shiftup"
    SHIFTDOWN = 5,      // "shiftdown"
    CLUTCH = 6,         // "clutch"
    HANDBRAKE = 7,      // "handbrake"
    STARTER = 8,        // "starter"
    SHIFT_R = 10,       // "shift_r"
    SHIFT_1 = 11,       // "shift_1" .. "shift_9" are 11 .. 19
    SHIFT_9 = 19,       //
    SPEEDLIMITER = 23,  // "speedlimiter"
    LIGHTS = 26,        // "lights"
    SIDELOAD = 27,      // "sideload"
    GENERIC1 = 28,      // "generic1" .. "generic4" are 28 .. 31
    GENERIC4 = 31,      //
    BRAKES_REAR = 40,   // "brakes_rear"
  };
  static constexpr int CONTROL_TYPES = 41;
  // Bits of GetFlags, from the controls file.
  enum : uint32_t {
    FREE_SHIFTING = 1,  // global.free_shifting: the direct gear buttons select gears
    GEAR_SELECTOR = 2,  // global.gearbox_c2: an external gear selector drives shiftup/shiftdown
  };
  // Steering range (degrees) when no controller feeds "steerleft".
  static constexpr float UNBOUND_STEERING_RANGE = 240.0f;

  virtual ~VControlSource() = default;

  // The current merged value of a control type; 0 for a type that is not
  // configured or outside 0 .. CONTROL_TYPES - 1.
  virtual float GetControlValue(int type) const = 0;
  // Whether a control of that type is configured, and whether it is negated
  // (controls file "<name>.negate": the channel is used as 1 - value).
  virtual bool HasControl(int type) const = 0;
  virtual bool IsControlNegated(int type) const = 0;
  // The control reads 0 until its input has returned to rest, so a button
  // acts once per press.
  virtual void WaitForRelease(int type) = 0;
  // Steering range in degrees of the controller bound to "steerleft";
  // UNBOUND_STEERING_RANGE when none is bound.
  virtual float GetSteeringRange() const = 0;
  virtual uint32_t GetFlags() const = 0;
  // Force feedback: the current output value (read once per step into the
  // car's derived values) and the kerb-rumble effect's current output (a
  // wheel on a kerb multiplies it by the kerb's road noise).
  virtual float GetForceFeedbackOutput() const = 0;
  virtual float GetKerbEffectOutput() const = 0;
  // Every force-feedback joystick gets its friction, stick-friction,
  // damping and inertia levels set to its own configured level times the
  // factor, truncated to an integer (a car's load hands in its factors).
  virtual void ScaleForceFeedbackLevels(float friction, float stickFriction, float damping,
                                        float inertia) = 0;
};
