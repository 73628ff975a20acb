/*
 * Drives a game controller with optional force feedback. LoadSettings creates and opens the
 * device, Connect builds and starts the four effects, and after that Input polls while Output
 * turns the car's state into force, friction and lights. The friction, damping and inertia levels
 * each have a base value, which comes from the settings and is saved again, and a working value
 * that may change while running.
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

namespace {

qstring Key(const char* prefix, const char* leaf) {
  qstring s(prefix);
  s += ".";
  s += leaf;
  return s;
}

// A level from the file, truncated toward zero and held within 32 bits.
int32_t Level(float v) {
  // The negated comparison also catches NaN, which gives 0. The limits matter because converting a
  // float outside the int32_t range is undefined: 3e9 becomes 2000000000, and -1.9 becomes -1.
  if (!(v > -2.0e9f)) return v != v ? 0 : -2000000000;
  return v > 2.0e9f ? 2000000000 : static_cast<int32_t>(v);
}

}  // namespace

// The lights go out while the device still exists, and the effects go before the device they were
// built on.
VJoystickController::~VJoystickController() {
  if (device) device->SetLEDs(0);
  ReleaseEffects();
  delete device;
}

// Works on the addresses of the members so that each one ends up null; a second call then deletes
// nothing.
void VJoystickController::ReleaseEffects() {
  for (QDXFFEffect** e : {&constantForce, &frictionEffect, &dampingEffect, &inertiaEffect}) {
    delete *e;
    *e = nullptr;
  }
}

bool VJoystickController::LoadSettings(const QInfo* info, const char* prefix) {
  VController::LoadSettings(info, prefix);
  index = info->GetInt(Key(prefix, "index"), 0);
  if (info->GetInt(Key(prefix, "force_feedback"), 0) != 0) {
    flags |= FORCE_FEEDBACK;
    maxTorque = info->GetInt(Key(prefix, "max_torque"), 0);
    maxForce = info->GetInt(Key(prefix, "max_force"), 0);
    // The working and base values start out equal. The setters change only the working one, so
    // SaveSettings writes back what was loaded here.
    friction = baseFriction = Level(info->GetFloat(Key(prefix, "friction"), 1));
    stickFriction = baseStickFriction = Level(info->GetFloat(Key(prefix, "stick_friction"), 1));
    damping = baseDamping = Level(info->GetFloat(Key(prefix, "damping"), 1));
    inertia = baseInertia = Level(info->GetFloat(Key(prefix, "inertia"), 1));
  }
  delete device;
  device = new QDXJoy(index);
  // On failure the closed device is kept, and Connect tries to open it again.
  if (!device->Open()) return false;
  extensionBits = info->GetInt(Key(prefix, "extensions"), 0);
  device->AddExtensions(static_cast<uint32_t>(extensionBits));
  return true;
}

void VJoystickController::SaveSettings(QInfo* info, const char* prefix) const {
  VController::SaveSettings(info, prefix);
  info->SetInt(Key(prefix, "index"), index);
  if (device) info->SetString(Key(prefix, "name"), device->GetName());
  info->SetInt(Key(prefix, "extensions"), extensionBits);
  const bool ff = (flags & FORCE_FEEDBACK) != 0;
  info->SetInt(Key(prefix, "force_feedback"), ff ? 1 : 0);
  if (!ff) return;
  info->SetInt(Key(prefix, "max_torque"), maxTorque);
  info->SetInt(Key(prefix, "max_force"), maxForce);
  info->SetInt(Key(prefix, "friction"), baseFriction);
  info->SetInt(Key(prefix, "stick_friction"), baseStickFriction);
  info->SetInt(Key(prefix, "damping"), baseDamping);
  info->SetInt(Key(prefix, "inertia"), baseInertia);
}

// Can be called again: the old effects are released first, since new ones are built below. After a
// failed open the device is null, which makes the input getters return 0 and Output do nothing.
bool VJoystickController::Connect() {
  if (!device) device = new QDXJoy(index);
  ReleaseEffects();
  if (!device->Open()) {
    qerr("VJoystickController:Connect(); can't open controller %s (gamecontroller index %d)", GetName(),
         index);
    delete device;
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
      // Clearing the flag keeps the Start calls below away from null effects. It also makes a
      // later SaveSettings write force_feedback as 0 and skip the levels.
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

// Torque stays 0 without a car or with a computer-driven one, so the wheel goes slack instead of
// holding its last force. A plugin's torque replaces the engine's total; the two are not added.
void VJoystickController::Output() {
  if (!device || !(flags & FORCE_FEEDBACK)) return;
  VFeedbackCar car;
  if (host) car = host->UpdateForceFeedback();
  float torque = 0;
  if (car.present && !car.computerDriven)
    torque =
        car.pluginTorque ? car.pluginTorqueValue : (engine ? engine->GetForceFeedback()->GetTotal() : 0.0f);
  // Guards the division below. With max_torque at 0, the default, the friction and the lights
  // aren't updated either.
  if (maxTorque == 0) return;
  // Scales torque so that maxTorque gives maxForce: with maxForce 10000 and maxTorque 20, a torque
  // of 5 gives 2500, while 30 gives 15000 and is cut to 10000.
  float force = static_cast<float>(maxForce) * torque / static_cast<float>(maxTorque);
  // Widened to 64 bits because the lowest int has no positive counterpart in 32 bits.
  const float limit = static_cast<float>(maxForce < 0 ? -int64_t(maxForce) : maxForce);
  if (force > limit) force = limit;
  if (force < -limit) force = -limit;
  if (constantForce) constantForce->UpdateConstantForce(Level(force));
  if (!car.present) return;
  device->SetLEDs(car.rpmWarning);
  const float v = car.speed;
  // Blends from stick friction at standstill to normal friction at speed 5, with no jump there.
  // With stickFriction 5000 and friction 1000, speed 2 gives 5000 - 2 * 4000 / 5 = 3400.
  const float level =
      v < 5 ? stickFriction - v * (stickFriction - friction) / 5.0f : static_cast<float>(friction);
  if (frictionEffect) frictionEffect->UpdateFriction(Level(level));
}

// The device's value is scaled by a thousandth, so 500 is returned as 0.5. A bad axis warns and
// reads as 0.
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

// Sets the effect at once, but the next Output with a car present and maxTorque set replaces that
// with its speed blend, which uses the new value.
void VJoystickController::SetFriction(int v) {
  friction = v;
  if (frictionEffect) frictionEffect->UpdateFriction(v);
}

void VJoystickController::SetStickFriction(int v) {
  stickFriction = v;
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
