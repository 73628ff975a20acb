/*
 * Opens one joystick by its index, polls its state and switches its auto-centring through the
 * platform's joystick backend. A handle below 0 means closed, and the device calls then fail or do
 * nothing. Open has to succeed before Poll can fill the state, and it closes an earlier handle
 * first. The count of reported poll failures is shared by all joysticks.
 */
#include <engine/input/qdxjoy.h>
#include <tessel/qdebug.h>

namespace {

constexpr int kMaxPollReports = 5;
int g_pollReports = 0;

platform::JoyBackend& Backend() {
  return platform::CurrentJoyBackend();
}

}  // namespace

QDXJoy::QDXJoy(int index_) : index(index_) {}

QDXJoy::~QDXJoy() {
  Close();
}

int QDXJoy::GetPollReports() {
  return g_pollReports;
}
void QDXJoy::ResetPollReports() {
  g_pollReports = 0;
}

bool QDXJoy::Open() {
  Close();
  std::string n;
  handle = Backend().Open(index, n);
  if (handle < 0) {
    qwarn("QDXJoy: can't create/find joystick #%d", index);
    return false;
  }
  name = n.c_str();
  // Rebuilt on each opening, so no capability of a previously opened device remains.
  effectCaps = 0;
  const uint32_t caps = Backend().EffectCaps(handle);
  if (caps & platform::JOY_CAP_CONSTANT) effectCaps |= CAP_CONSTANT;
  if (caps & platform::JOY_CAP_FRICTION) {
    qdbg("QDXJoy: condition force '%s' supported by device\n", "friction");
    effectCaps |= CAP_FRICTION;
  }
  if (caps & platform::JOY_CAP_INERTIA) {
    qdbg("QDXJoy: condition force '%s' supported by device\n", "inertia");
    effectCaps |= CAP_INERTIA;
  }
  SetLEDs(0);
  return true;
}

void QDXJoy::Close() {
  if (handle < 0) return;
  // Must come before the handle is cleared, because Unacquire refuses a handle below 0 and would
  // leave the acquired mark set.
  Unacquire();
  Backend().Close(handle);
  handle = -1;
  ClearState();
}

bool QDXJoy::HasForceFeedback() const {
  return handle >= 0 && Backend().HasForceFeedback(handle);
}

// The layer has no exclusive access: acquiring only marks the device as in
// use by its controller.
bool QDXJoy::Acquire() {
  if (handle < 0) return false;
  acquired = true;
  return true;
}

bool QDXJoy::Unacquire() {
  if (handle < 0) return false;
  acquired = false;
  return true;
}

bool QDXJoy::DisableAutoCenter() {
  qdbg("DisableAutoCenter()\n");
  if (handle < 0 || !Backend().SetAutocenter(handle, 0)) {
    qwarn("QDXJoy:DisableAutoCenter() failed (%s)", handle < 0 ? "no device" : Backend().LastError());
    return false;
  }
  return true;
}

bool QDXJoy::EnableAutoCenter() {
  if (handle < 0 || !Backend().SetAutocenter(handle, 100)) {
    qwarn("QDXJoy:EnableAutoCenter() failed (%s)", handle < 0 ? "no device" : Backend().LastError());
    return false;
  }
  return true;
}

void QDXJoy::SetLEDs(float /*level*/) {
  if (handle < 0 || !(extensions & EXT_LEDS)) return;
  if (!ledsReported) qwarn("QDXJoy:SetLEDs() failed (%s)", "rev-light LEDs unsupported");
  ledsReported = true;
}

void QDXJoy::ReportPollFailure(const char* why) {
  // The fifth failure prints its own warning and then the closing line; later ones are silent
  // until ResetPollReports sets the count back to 0.
  if (g_pollReports < kMaxPollReports) {
    qwarn("QDXJoy:Poll(); can't poll controller (%s)", why);
    if (++g_pollReports == kMaxPollReports) qwarn("QDXJoy: too many poll failures; no more reporting");
  }
}

void QDXJoy::Poll() {
  if (handle < 0) return;
  platform::JoyPoll r = Backend().Poll(handle, state);
  // A lost device is opened again once per poll, never in a loop.
  if (r == platform::JOY_POLL_LOST && Backend().Reopen(handle)) r = Backend().Poll(handle, state);
  // After a successful reopening r holds the second poll's result; if reopening failed it is still
  // the lost code. Either way a failure clears the state, so old input is not kept.
  if (r != platform::JOY_POLL_OK) {
    ReportPollFailure(Backend().LastError());
    ClearState();
  }
}
