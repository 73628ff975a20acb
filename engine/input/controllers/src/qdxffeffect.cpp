/*
 * Creates, changes, starts and destroys one force effect on a joystick through the platform's
 * joystick backend. The public setup methods all go through Setup and the update methods through
 * Update, passing their own name for the warning text. An effect number below 0 means that none
 * exists: updating and starting then return false, stopping and releasing do nothing, so a setup
 * must succeed first.
 */
#include <engine/input/qdxffeffect.h>
#include <engine/input/qdxjoy.h>
#include <tessel/qdebug.h>

namespace {
platform::JoyBackend& Backend() {
  return platform::CurrentJoyBackend();
}
}  // namespace

QDXFFEffect::QDXFFEffect(QDXJoy* device_) : device(device_) {}

QDXFFEffect::~QDXFFEffect() {
  Release();
}

// An earlier effect is destroyed first, so a repeated setup replaces it. The device's handle is
// copied here and used by the later calls, so a joystick opened after this needs a new setup.
bool QDXFFEffect::Setup(platform::JoyEffectKind kind_, int level_, int periodUs, const char* what) {
  Release();
  kind = kind_;
  level = level_;
  period = periodUs;
  handle = device ? device->GetHandle() : -1;
  effect = handle >= 0 ? Backend().CreateEffect(handle, kind, level, period) : -1;
  if (effect < 0) {
    qwarn("QDXFFEffect:%s() failed (%s)", what, handle >= 0 ? Backend().LastError() : "no device");
    return false;
  }
  return true;
}

bool QDXFFEffect::Update(platform::JoyEffectKind kind_, int level_, int periodUs, const char* what) {
  if (effect < 0) return false;
  // Stored before the backend is asked, so both keep the requested values even when the update
  // fails.
  level = level_;
  period = periodUs;
  if (!Backend().UpdateEffect(handle, effect, kind_, level, period)) {
    qwarn("QDXFFEffect:%s() failed (%s)", what, Backend().LastError());
    return false;
  }
  return true;
}

bool QDXFFEffect::SetupConstantForce() {
  return Setup(platform::JOY_EFFECT_CONSTANT, 0, 0, "SetupConstantForce");
}
bool QDXFFEffect::SetupFriction(int c) {
  return Setup(platform::JOY_EFFECT_FRICTION, c, 0, "SetupFriction");
}
bool QDXFFEffect::SetupDamping(int c) {
  return Setup(platform::JOY_EFFECT_DAMPER, c, 0, "SetupDamping");
}
bool QDXFFEffect::SetupInertia(int c) {
  return Setup(platform::JOY_EFFECT_INERTIA, c, 0, "SetupInertia");
}
bool QDXFFEffect::SetupPeriodic() {
  // Starts at level 0 with a period of 100000 us, which is 10 periods per second.
  return Setup(platform::JOY_EFFECT_SINE, 0, 100000, "SetupPeriodic");
}
bool QDXFFEffect::UpdateConstantForce(int m) {
  return Update(platform::JOY_EFFECT_CONSTANT, m, 0, "UpdateConstantForce");
}
bool QDXFFEffect::UpdateFriction(int c) {
  return Update(platform::JOY_EFFECT_FRICTION, c, 0, "UpdateFriction");
}
bool QDXFFEffect::UpdateDamping(int c) {
  return Update(platform::JOY_EFFECT_DAMPER, c, 0, "UpdateDamping");
}
bool QDXFFEffect::UpdateInertia(int c) {
  return Update(platform::JOY_EFFECT_INERTIA, c, 0, "UpdateInertia");
}
bool QDXFFEffect::UpdatePeriodic(int m, int periodUs) {
  return Update(platform::JOY_EFFECT_SINE, m, periodUs, "UpdatePeriodic");
}

bool QDXFFEffect::Start() {
  if (effect < 0) return false;
  if (!Backend().StartEffect(handle, effect)) {
    qwarn("Can't start FF effect (%s)", Backend().LastError());
    return false;
  }
  return true;
}

void QDXFFEffect::Stop() {
  if (effect >= 0) Backend().StopEffect(handle, effect);
}

void QDXFFEffect::Release() {
  if (effect >= 0) Backend().DestroyEffect(handle, effect);
  // Makes a second Release harmless; Setup and the destructor both rely on that.
  effect = -1;
}
