// VJoystickController: a game controller (joystick, wheel, pedals) feeding
// channels from its axes, buttons and hats and, with force feedback on,
// playing the steering torque as a constant force with a speed-dependent
// friction, a damper and an inertia effect.
#pragma once

#include <engine/input/vcontroller.h>

class QDXFFEffect;
class QDXJoy;

class VJoystickController : public VController {
 public:
  VJoystickController() = default;
  ~VJoystickController() override;

  bool IsGameController() const override { return true; }
  const char* TypeName() const override { return "joystick"; }
  bool LoadSettings(const QInfo* info, const char* prefix) override;
  bool SaveSettings(QInfo* info, const char* prefix) const override;
  bool Connect() override;
  bool Disconnect() override;
  void Input() override;
  void Output() override;
  float GetAxis(int axis) override;
  int GetButton(int button) override;
  int GetPOV(int pov) override;

  void SetFriction(int v);
  void SetStickFriction(int v);
  void SetDamping(int v);
  void SetInertia(int v);
  int GetFriction() const { return friction; }
  int GetStickFriction() const { return stickFriction; }
  int GetDamping() const { return damping; }
  int GetInertia() const { return inertia; }
  int GetMaxTorque() const { return maxTorque; }
  int GetMaxForce() const { return maxForce; }
  int GetIndex() const { return index; }
  QDXJoy* GetDevice() const { return device; }
  QDXFFEffect* GetConstantEffect() const { return constantForce; }
  QDXFFEffect* GetFrictionEffect() const { return frictionEffect; }

 private:
  void ReleaseEffects();

  QDXJoy* device = nullptr;
  int32_t index = 0;
  QDXFFEffect* constantForce = nullptr;
  QDXFFEffect* frictionEffect = nullptr;
  QDXFFEffect* dampingEffect = nullptr;
  QDXFFEffect* inertiaEffect = nullptr;
  int32_t maxTorque = 0, maxForce = 0;
  int32_t friction = 1, stickFriction = 1, damping = 1, inertia = 1;
  // Configured levels, which ScaleForceFeedbackLevels multiplies.
  int32_t baseFriction = 1, baseStickFriction = 1, baseDamping = 1, baseInertia = 1;
  int32_t extensionBits = 0;
  bool configuredForceFeedback = false;  // force_feedback of the file

  friend class VControllerEngine;
};
