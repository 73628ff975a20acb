// QDXFFEffect: one force-feedback effect on a QDXJoy: a constant force
// (magnitude -10000..10000), a friction, damper or inertia condition
// (coefficient 0..10000) or a sine (magnitude, period in microseconds),
// updated while it plays. A failed set-up leaves no effect and its updates
// do nothing. Stick friction has no separate level in the layer: it and the
// moving friction both set the friction effect.
#pragma once

#include <platform/input_joystick.h>

class QDXJoy;

class QDXFFEffect {
 public:
  explicit QDXFFEffect(QDXJoy* device);
  ~QDXFFEffect();
  QDXFFEffect(const QDXFFEffect&) = delete;
  QDXFFEffect& operator=(const QDXFFEffect&) = delete;

  bool SetupConstantForce();
  bool SetupFriction(int coefficient);
  bool SetupDamping(int coefficient);
  bool SetupInertia(int coefficient);
  bool SetupPeriodic();
  bool UpdateConstantForce(int magnitude);
  bool UpdateFriction(int coefficient);
  bool UpdateDamping(int coefficient);
  bool UpdateInertia(int coefficient);
  bool UpdatePeriodic(int magnitude, int periodUs);
  bool Start();
  void Stop();
  void Release();
  bool HasEffect() const { return effect >= 0; }
  int GetLevel() const { return level; }

 private:
  bool Setup(platform::JoyEffectKind kind, int level_, int periodUs, const char* what);
  bool Update(platform::JoyEffectKind kind, int level_, int periodUs, const char* what);

  QDXJoy* device;
  int effect = -1;
  int handle = -1;
  platform::JoyEffectKind kind = platform::JOY_EFFECT_CONSTANT;
  int level = 0;
  int period = 100000;
};
