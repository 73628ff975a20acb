/*
 * Holds what controllers share: connection state, enable and debug flags, poll periods, steering
 * lock and channels. LoadSettings makes a VControl for each channel found in the settings, binds
 * it to this controller and registers it with the engine, while this object keeps ownership and
 * deletes it. CheckInput and CheckOutput hold Input and Output to their periods, measured in the
 * host's simulation time.
 */
#include <engine/input/vcontroller.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vcontrollerhost.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

namespace {

constexpr int kMaxPeriod = 60000;  // ms

// Whether the period has passed at now, or the clock went back.
bool Due(int now, int32_t& next, int period) {
  // With a period of 10, a call at 100 sets next to 110, and 111 is the first time to pass again.
  // The second test lets polling resume at once after the clock is reset, instead of waiting for
  // the old time.
  if (now > next || now < next - period) {
    next = now + period;
    return true;
  }
  return false;
}

}  // namespace

VController::VController() : name("controller") {}

VController::~VController() {
  for (VControl*& c : controls) {
    delete c;
    c = nullptr;
  }
}

bool VController::Connect() {
  state = STATE_CONNECTED;
  return true;
}

bool VController::Engage() {
  state = STATE_ENGAGED;
  return true;
}

bool VController::Disengage() {
  state = STATE_CONNECTED;
  return true;
}

bool VController::LoadSettings(const QInfo* info, const char* prefix) {
  // A disabled controller stops before making channels, and the false return has the engine's
  // LoadControllers delete it.
  if (info->GetInt(ControlsKey(prefix, "enable"), 1) == 0) {
    flags &= ~ENABLED;
    return false;
  }
  flags |= ENABLED;
  if (info->GetInt(ControlsKey(prefix, "debug"), 0) != 0) flags |= DEBUG;
  // 0 (every step) to a minute: a negative period would make the clock look
  // as if it went back, a huge one pushes the next time past its range.
  timePerUpdateIn = info->GetIntInRange(ControlsKey(prefix, "time_per_update_in").cstr(), 0, kMaxPeriod, 10);
  timePerUpdateOut =
      info->GetIntInRange(ControlsKey(prefix, "time_per_update_out").cstr(), 0, kMaxPeriod, 10);
  const qstring lockKey = ControlsKey(prefix, "lock");
  lock = info->GetFloat(lockKey, 240);
  if (lock == 0) {
    qwarn("%s set to 0; using 240 degrees instead", lockKey.cstr());
    lock = 240;
  }
  for (int t = 0; t < V_CONTROL_TYPES; t++) {
    const qstring path = ControlsKey(prefix, GetControlName(t));
    if (!info->PathExists(path)) continue;
    delete controls[t];
    controls[t] = new VControl(t);
    controls[t]->LoadSettings(info, path.cstr(), false);
    controls[t]->SetController(this);
    // If an earlier controller already filled this slot, the later one takes it over; the earlier
    // channel still belongs to its own controller.
    if (engine) engine->SetControl(t, controls[t]);
  }
  return true;
}

bool VController::SaveSettings(QInfo* info, const char* prefix) const {
  bool ok = info->SetInt(ControlsKey(prefix, "enable"), IsEnabled() ? 1 : 0);
  if (flags & DEBUG) ok = info->SetInt(ControlsKey(prefix, "debug"), 1) && ok;
  ok = info->SetInt(ControlsKey(prefix, "time_per_update_in"), timePerUpdateIn) && ok;
  ok = info->SetInt(ControlsKey(prefix, "time_per_update_out"), timePerUpdateOut) && ok;
  // Channels aren't written here; ControlsWriter adds them after this call.
  return SetControlsFloat(info, ControlsKey(prefix, "lock"), lock) && ok;
}

void VController::CheckInput() {
  if (host && Due(host->GetSimTime(), nextInputTime, timePerUpdateIn)) Input();
}

void VController::CheckOutput() {
  if (host && Due(host->GetSimTime(), nextOutputTime, timePerUpdateOut)) Output();
}

int KeyToDigit(int code, bool keypad) {
  if (code >= '0' && code <= '9') return code - '0';
  if (keypad && code >= 96 && code <= 105) return code - 96;
  return -1;
}
