#include <platform/input_joystick.h>

#include <SDL.h>

#include <vector>

namespace platform {
namespace {

// One slot of the handle table. After a failed Reopen, used stays true while joy is null, so the
// handle remains valid for another try. The index is kept because Reopen finds the device by it.
struct Device {
  bool used = false;
  int index = 0;
  SDL_Joystick* joy = nullptr;
  SDL_Haptic* haptic = nullptr;
};

// Hat bits to hundredths of a degree clockwise from forward.
int32_t HatToCentidegrees(Uint8 hat) {
  // The default covers the centred hat and any bit pattern outside the eight directions. It must
  // be -1, as 0 already means forward.
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return -1;
  }
}

// SDL's axis range -32768 .. 32767 onto -1000 .. 1000.
int32_t AxisToRange(Sint16 v) {
  // Widening first keeps the product in range. The division truncates toward zero: 16384 gives
  // 16384000 / 32767 = 500, and -32768 gives -1000.
  const int32_t r = static_cast<int32_t>(v) * 1000 / 32767;
  return r < -1000 ? -1000 : r;
}

// Maps -10000 .. 10000 onto SDL's signed 16-bit strength. Clamping comes first so that the result
// fits Sint16: 2500 gives 81917500 / 10000 = 8191, and 10000 gives 32767.
Sint16 Level16(int level) {
  if (level > 10000) level = 10000;
  if (level < -10000) level = -10000;
  return static_cast<Sint16>(level * 32767 / 10000);
}

void FillEffect(SDL_HapticEffect& e, JoyEffectKind kind, int level, int periodUs) {
  // The effect is a union, so clearing it also zeroes the envelope, delay and trigger fields that
  // no case below sets.
  SDL_zero(e);
  switch (kind) {
    case JOY_EFFECT_CONSTANT:
      e.type = SDL_HAPTIC_CONSTANT;
      e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
      e.constant.direction.dir[0] = 1;
      e.constant.length = SDL_HAPTIC_INFINITY;
      e.constant.level = Level16(level);
      break;
    case JOY_EFFECT_FRICTION:
    case JOY_EFFECT_DAMPER:
    case JOY_EFFECT_INERTIA: {
      e.type = kind == JOY_EFFECT_FRICTION ? SDL_HAPTIC_FRICTION
               : kind == JOY_EFFECT_DAMPER ? SDL_HAPTIC_DAMPER
                                           : SDL_HAPTIC_INERTIA;
      e.condition.direction.type = SDL_HAPTIC_CARTESIAN;
      e.condition.direction.dir[0] = 1;
      e.condition.length = SDL_HAPTIC_INFINITY;
      // A saturation of 0 plays no force in SDL: full saturation instead,
      // so the coefficient alone sets the strength.
      e.condition.right_sat[0] = e.condition.left_sat[0] = 0xFFFF;
      // Both directions get the same coefficient, so the resistance is symmetric. Only the first
      // axis is set.
      e.condition.right_coeff[0] = e.condition.left_coeff[0] = Level16(level);
      break;
    }
    case JOY_EFFECT_SINE:
      e.type = SDL_HAPTIC_SINE;
      e.periodic.direction.type = SDL_HAPTIC_CARTESIAN;
      e.periodic.direction.dir[0] = 1;
      e.periodic.length = SDL_HAPTIC_INFINITY;
      e.periodic.magnitude = Level16(level);
      // SDL takes whole milliseconds in 16 bits: 20000 microseconds become 20, and anything above
      // 65535 ms is held there.
      e.periodic.period = static_cast<Uint16>(periodUs / 1000 > 65535 ? 65535 : periodUs / 1000);
      break;
  }
}

class SdlBackend final : public JoyBackend {
 public:
  ~SdlBackend() override {
    for (size_t i = 0; i < devices.size(); i++) Close(static_cast<int>(i));
  }

  int Count() override { return Start() ? SDL_NumJoysticks() : 0; }

  int Open(int index, std::string& name) override {
    if (!Start()) return -1;
    if (index < 0 || index >= SDL_NumJoysticks()) {
      error = "no such device";
      return -1;
    }
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    if (!joy) return Fail();
    size_t h = 0;
    while (h < devices.size() && devices[h].used) h++;
    // A closed slot is used again before the table grows. Slots are never erased, so handles of
    // other open devices keep their meaning.
    if (h == devices.size()) devices.emplace_back();
    Device& d = devices[h];
    d = Device{true, index, joy, nullptr};
    // A haptic device that cannot be opened leaves a null pointer, and the controller still works
    // for input.
    if (hapticStarted && SDL_JoystickIsHaptic(joy) == SDL_TRUE) d.haptic = SDL_HapticOpenFromJoystick(joy);
    const char* n = SDL_JoystickName(joy);
    name = n ? n : "";
    return static_cast<int>(h);
  }

  // An unknown or already closed handle is ignored. Resetting the slot frees it for the next Open.
  void Close(int handle) override {
    Device* d = Get(handle);
    if (!d) return;
    if (d->haptic) SDL_HapticClose(d->haptic);
    if (d->joy) SDL_JoystickClose(d->joy);
    *d = Device{};
  }

  JoyPoll Poll(int handle, JoyState& out) override {
    Device* d = Get(handle);
    if (!d || !d->joy) {
      error = "device not open";
      return JOY_POLL_LOST;
    }
    // Refreshes SDL's view of the devices, so polling needs no event loop.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(d->joy)) {
      error = "device unplugged";
      return JOY_POLL_LOST;
    }
    // Values are gathered in a local copy and handed over at the end, which leaves out untouched
    // on failure. Axes and buttons the device lacks stay 0, while missing hats read -1.
    JoyState s;
    const int axes = SDL_JoystickNumAxes(d->joy);
    for (int i = 0; i < axes && i < JOY_AXES; i++) s.axes[i] = AxisToRange(SDL_JoystickGetAxis(d->joy, i));
    const int hats = SDL_JoystickNumHats(d->joy);
    for (int i = 0; i < JOY_HATS; i++)
      s.hats[i] = i < hats ? HatToCentidegrees(SDL_JoystickGetHat(d->joy, i)) : -1;
    const int buttons = SDL_JoystickNumButtons(d->joy);
    for (int i = 0; i < buttons && i < JOY_BUTTONS; i++)
      s.buttons[i] = SDL_JoystickGetButton(d->joy, i) ? 1 : 0;
    out = s;
    return JOY_POLL_OK;
  }

  bool Reopen(int handle) override {
    Device* d = Get(handle);
    if (!d) return false;
    if (d->haptic) SDL_HapticClose(d->haptic);
    if (d->joy) SDL_JoystickClose(d->joy);
    // Clearing both pointers before looking for the device makes Poll answer lost if this attempt
    // fails, and keeps a later Close from closing them twice.
    d->haptic = nullptr;
    d->joy = nullptr;
    // Lets SDL notice newly attached devices before the count is checked.
    SDL_JoystickUpdate();
    if (d->index >= SDL_NumJoysticks()) {
      error = "device not attached";
      return false;
    }
    d->joy = SDL_JoystickOpen(d->index);
    // Fail gives -1, so this comparison is false and only records SDL's error. The bool methods
    // below use the same idiom.
    if (!d->joy) return Fail() >= 0;
    if (hapticStarted && SDL_JoystickIsHaptic(d->joy) == SDL_TRUE)
      d->haptic = SDL_HapticOpenFromJoystick(d->joy);
    return true;
  }

  bool HasForceFeedback(int handle) override {
    Device* d = Get(handle);
    return d && d->haptic;
  }

  uint32_t EffectCaps(int handle) override {
    Device* d = Get(handle);
    if (!d || !d->haptic) return 0;
    const unsigned int q = SDL_HapticQuery(d->haptic);
    // SDL's capability bits sit at other positions than the JOY_CAP ones, so they are translated
    // one by one.
    uint32_t caps = 0;
    if (q & SDL_HAPTIC_CONSTANT) caps |= JOY_CAP_CONSTANT;
    if (q & SDL_HAPTIC_FRICTION) caps |= JOY_CAP_FRICTION;
    if (q & SDL_HAPTIC_INERTIA) caps |= JOY_CAP_INERTIA;
    if (q & SDL_HAPTIC_DAMPER) caps |= JOY_CAP_DAMPER;
    if (q & SDL_HAPTIC_SINE) caps |= JOY_CAP_SINE;
    if (q & SDL_HAPTIC_AUTOCENTER) caps |= JOY_CAP_AUTOCENTER;
    return caps;
  }

  bool SetAutocenter(int handle, int percent) override {
    SDL_Haptic* h = Haptic(handle);
    if (h && !(SDL_HapticQuery(h) & SDL_HAPTIC_AUTOCENTER)) {
      error = "autocentre unsupported";
      return false;
    }
    return h && (SDL_HapticSetAutocenter(h, percent) == 0 || Fail() >= 0);
  }

  int CreateEffect(int handle, JoyEffectKind kind, int level, int periodUs) override {
    SDL_Haptic* h = Haptic(handle);
    if (!h) return -1;
    SDL_HapticEffect e;
    FillEffect(e, kind, level, periodUs);
    const int id = SDL_HapticNewEffect(h, &e);
    return id >= 0 ? id : Fail();
  }

  // The kind must be the one the effect was created with, since SDL does not change an effect's
  // type.
  bool UpdateEffect(int handle, int effect, JoyEffectKind kind, int level, int periodUs) override {
    SDL_Haptic* h = Haptic(handle);
    SDL_HapticEffect e;
    FillEffect(e, kind, level, periodUs);
    return h && (SDL_HapticUpdateEffect(h, effect, &e) == 0 || Fail() >= 0);
  }

  bool StartEffect(int handle, int effect) override {
    SDL_Haptic* h = Haptic(handle);
    // One iteration is enough: FillEffect gives effects infinite length, so they play until
    // stopped or destroyed.
    return h && (SDL_HapticRunEffect(h, effect, 1) == 0 || Fail() >= 0);
  }

  bool StopEffect(int handle, int effect) override {
    SDL_Haptic* h = Haptic(handle);
    return h && (SDL_HapticStopEffect(h, effect) == 0 || Fail() >= 0);
  }

  void DestroyEffect(int handle, int effect) override {
    if (SDL_Haptic* h = Haptic(handle)) SDL_HapticDestroyEffect(h, effect);
  }

  // The text outlives later successful calls, so it is meaningful only right after a failure. The
  // pointer holds until the error changes.
  const char* LastError() override { return error.c_str(); }

 private:
  // Sets started only once the joystick subsystem is up, so a failed start is tried again on the
  // next call.
  bool Start() {
    if (started) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
      error = SDL_GetError();
      return false;
    }
    // No haptic subsystem (no such device support) still leaves input.
    hapticStarted = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    started = true;
    return true;
  }
  // Keeps SDL's error text; answers -1.
  int Fail() {
    error = SDL_GetError();
    return -1;
  }
  // The handle's haptic device; null (the error set) when it has none.
  SDL_Haptic* Haptic(int handle) {
    Device* d = Get(handle);
    if (d && d->haptic) return d->haptic;
    error = "no force feedback";
    return nullptr;
  }
  // Null for a handle out of range or closed. The pointer may dangle after a later Open, which can
  // grow the vector, so it is not kept between calls.
  Device* Get(int handle) {
    if (handle < 0 || handle >= static_cast<int>(devices.size()) || !devices[handle].used) return nullptr;
    return &devices[handle];
  }

  bool started = false;
  bool hapticStarted = false;
  std::vector<Device> devices;
  std::string error;
};

JoyBackend* g_backend = nullptr;

}  // namespace

JoyBackend& SdlJoyBackend() {
  static SdlBackend backend;
  return backend;
}

JoyBackend& CurrentJoyBackend() {
  // Chosen afresh on each call, so a change takes effect at once; handles opened on the previous
  // backend do not carry over.
  return g_backend ? *g_backend : SdlJoyBackend();
}

void SetJoyBackend(JoyBackend* backend) {
  g_backend = backend;
}

}  // namespace platform
