/*
 * Drives a joystick or wheel: it loads and saves the settings, opens the device, polls it for
 * axes, buttons and hats, and plays the car's torque on it as force feedback. LoadSettings or
 * Connect creates the device; Connect then builds the four effects on it, and Output updates the
 * constant force and friction from the host's car state. Friction, damping and inertia have live
 * values that can change at run time, and separate base values that keep what was loaded and are
 * what gets saved.
 */
#include <engine/input/qdxffeffect.h>
#include <engine/input/qdxjoy.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerhost.h>
#include <engine/input/vforcefeedback.h>
#include <engine/input/vjoystickcontroller.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>

VJoystickController::~VJoystickController() {
  if (device) device->SetLEDs(0);
  // The effects were built on the device, so they go before it.
  ReleaseEffects();
  delete device;
}

void VJoystickController::ReleaseEffects() {
  for (QDXFFEffect** e : {&constantForce, &frictionEffect, &dampingEffect, &inertiaEffect}) {
    delete *e;
    *e = nullptr;
  }
}

bool VJoystickController::LoadSettings(const QInfo* info, const char* prefix) {
  VController::LoadSettings(info, prefix);
  index = info->GetInt(ControlsKey(prefix, "index"), 0);
  configuredForceFeedback = info->GetInt(ControlsKey(prefix, "force_feedback"), 0) != 0;
  if (configuredForceFeedback) {
    flags |= FORCE_FEEDBACK;
    maxTorque = info->GetInt(ControlsKey(prefix, "max_torque"), 0);
    maxForce = info->GetInt(ControlsKey(prefix, "max_force"), 0);
    friction = baseFriction = TruncateToInt(info->GetFloat(ControlsKey(prefix, "friction"), 1));
    stickFriction = baseStickFriction =
        TruncateToInt(info->GetFloat(ControlsKey(prefix, "stick_friction"), 1));
    damping = baseDamping = TruncateToInt(info->GetFloat(ControlsKey(prefix, "damping"), 1));
    inertia = baseInertia = TruncateToInt(info->GetFloat(ControlsKey(prefix, "inertia"), 1));
  }
  delete device;
  device = new QDXJoy(index);
  if (!device->Open()) return false;
  extensionBits = info->GetInt(ControlsKey(prefix, "extensions"), 0);
  device->AddExtensions(static_cast<uint32_t>(extensionBits));
  return true;
}

bool VJoystickController::SaveSettings(QInfo* info, const char* prefix) const {
  bool ok = VController::SaveSettings(info, prefix);
  ok = info->SetInt(ControlsKey(prefix, "index"), index) && ok;
  // The product name is for the reader of the file; nothing loads it.
  if (device && device->GetName() && *device->GetName())
    ok = info->SetString(ControlsKey(prefix, "name"), device->GetName()) && ok;
  ok = info->SetInt(ControlsKey(prefix, "extensions"), extensionBits) && ok;
  // The driver's choice, not what the device of this run could play: a
  // wheel swapped for one without force feedback for a while must not take
  // the setting away for good.
  ok = info->SetInt(ControlsKey(prefix, "force_feedback"), configuredForceFeedback ? 1 : 0) && ok;
  if (!configuredForceFeedback) return ok;
  ok = info->SetInt(ControlsKey(prefix, "max_torque"), maxTorque) && ok;
  ok = info->SetInt(ControlsKey(prefix, "max_force"), maxForce) && ok;
  ok = info->SetInt(ControlsKey(prefix, "friction"), baseFriction) && ok;
  ok = info->SetInt(ControlsKey(prefix, "stick_friction"), baseStickFriction) && ok;
  ok = info->SetInt(ControlsKey(prefix, "damping"), baseDamping) && ok;
  return info->SetInt(ControlsKey(prefix, "inertia"), baseInertia) && ok;
}

bool VJoystickController::Connect() {
  if (!device) device = new QDXJoy(index);
  // The failure path below deletes the device, so the effects built on it must go first.
  ReleaseEffects();
  if (!device->Open()) {
    qerr("VJoystickController:Connect(); can't open controller %s (gamecontroller index %d)", GetName(),
         index);
    delete device;
    // A null device makes the readers return 0 and the next Connect build a new one from index.
    device = nullptr;
    return false;
  }
  if (flags & FORCE_FEEDBACK) {
    if (device->HasForceFeedback()) {
      device->DisableAutoCenter();
      constantForce = new QDXFFEffect(device);
      constantForce->SetupConstantForce();
      frictionEffect = new QDXFFEffect(device);
      frictionEffect->SetupFriction(friction);
      dampingEffect = new QDXFFEffect(device);
      dampingEffect->SetupDamping(damping);
      inertiaEffect = new QDXFFEffect(device);
      inertiaEffect->SetupInertia(inertia);
    } else {
      qwarn("Controller %s can't do force feedback; disabling FF", GetName());
      // With the flag cleared, the start block below skips the effect pointers, which are still
      // null here, and Output returns early.
      flags &= ~FORCE_FEEDBACK;
    }
  }
  device->Acquire();
  if (flags & FORCE_FEEDBACK) {
    constantForce->Start();
    frictionEffect->Start();
    inertiaEffect->Start();
    dampingEffect->Start();
  }
  state = STATE_CONNECTED;
  return true;
}

bool VJoystickController::Disconnect() {
  if (device) device->Unacquire();
  return true;
}

void VJoystickController::Input() {
  if (device && device->IsOpen()) device->Poll();
}

void VJoystickController::Output() {
  if (!device || !(flags & FORCE_FEEDBACK)) return;
  VFeedbackCar car;
  if (host) car = host->UpdateForceFeedback();
  // Torque stays 0 without a car or with a computer driver, so the constant force is still
  // updated, to zero, instead of holding its last value. A car's plugin torque takes the place of
  // the engine's effect total.
  float torque = 0;
  if (car.present && !car.computerDriven)
    torque =
        car.pluginTorque ? car.pluginTorqueValue : (engine ? engine->GetForceFeedback()->GetTotal() : 0.0f);
  // The scaling below divides by maxTorque.
  if (maxTorque == 0) return;
  // A torque of maxTorque maps to maxForce: with 50 and 10000, a torque of 20 gives 4000, and one
  // of 60 gives 12000, held to 10000 below.
  float force = static_cast<float>(maxForce) * torque / static_cast<float>(maxTorque);
  // A negative maxForce reverses the direction, but the limit must be positive; 64 bits keep the
  // negation of the lowest int from overflowing.
  const float limit = static_cast<float>(maxForce < 0 ? -int64_t(maxForce) : maxForce);
  if (force > limit) force = limit;
  if (force < -limit) force = -limit;
  if (constantForce) constantForce->UpdateConstantForce(TruncateToInt(force));
  if (!car.present) return;
  device->SetLEDs(car.rpmWarning);
  const float v = car.speed;
  // Below speed 5 the level slides from stickFriction at rest towards friction: with 3000 and
  // 1000, a speed of 2.5 gives 3000 - 2.5 * 2000 / 5 = 2000. From 5 on it is friction alone.
  const float level =
      v < 5 ? stickFriction - v * (stickFriction - friction) / 5.0f : static_cast<float>(friction);
  if (frictionEffect) frictionEffect->UpdateFriction(TruncateToInt(level));
}

float VJoystickController::GetAxis(int axis) {
  if (axis < 0 || axis >= platform::JOY_AXES) {
    qwarn("VJoystickCtrl: bad axis (%d)", axis);
    return 0;
  }
  return device ? device->GetAxis(axis) * 0.001f : 0.0f;
}

int VJoystickController::GetButton(int button) {
  if (button < 0 || button >= platform::JOY_BUTTONS) {
    qwarn("VJoystickCtrl: bad button index (%d)", button);
    return 0;
  }
  return device ? device->GetButton(button) : 0;
}

int VJoystickController::GetPOV(int pov) {
  if (pov < 0 || pov >= platform::JOY_HATS) {
    qwarn("VJoystickCtrl: bad pov index (%d)", pov);
    return 0;
  }
  return device ? device->GetHat(pov) : 0;
}

// Changes the live value, which Output blends by speed and Connect gives to a new effect; the
// saved base value stays.
void VJoystickController::SetFriction(int v) {
  friction = v;
  if (frictionEffect) frictionEffect->UpdateFriction(v);
}

void VJoystickController::SetStickFriction(int v) {
  stickFriction = v;
  // Stick friction has no effect of its own: it shares frictionEffect, so a later Output that
  // reaches its friction step replaces this level with the blended one.
  if (frictionEffect) frictionEffect->UpdateFriction(v);
}

void VJoystickController::SetDamping(int v) {
  damping = v;
  if (dampingEffect) dampingEffect->UpdateDamping(v);
}

void VJoystickController::SetInertia(int v) {
  inertia = v;
  if (inertiaEffect) inertiaEffect->UpdateInertia(v);
}
