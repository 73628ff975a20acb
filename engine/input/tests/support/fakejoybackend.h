// A stand-in game-controller layer for the controller tests, the controls
// fuzz target and the controller benchmark: devices whose state a test
// sets, unplugging, and a record of every force-feedback call.
#pragma once

#include <platform/input_joystick.h>

#include <string>
#include <vector>

namespace standin {

// Simulates game controllers in memory: a test sets device state directly and reads back what was
// asked of it. A FakeJoyBackend registers itself as the platform's backend for its lifetime,
// answers calls from the devices list and logs effects as FakeEffect records. A handle is an index
// into devices and an effect id an index into effects, so neither list may shrink or be reordered
// while those are in use.
struct FakeJoy {
  std::string name = "Stand-in wheel";
  bool attached = true;
  bool forceFeedback = true;
  platform::JoyState state;
};

struct FakeEffect {
  int handle;
  platform::JoyEffectKind kind;
  int level;
  int period;
  bool playing = false;
  bool destroyed = false;
  int updates = 0;
};

class FakeJoyBackend : public platform::JoyBackend {
 public:
  FakeJoyBackend() { platform::SetJoyBackend(this); }
  // Unregisters, so the platform layer keeps no pointer to a destroyed object.
  ~FakeJoyBackend() override { platform::SetJoyBackend(nullptr); }

  int Count() override { return static_cast<int>(devices.size()); }
  int Open(int index, std::string& name) override {
    // An unplugged device still counts in Count, but opening it gives -1 and leaves name
    // untouched.
    if (index < 0 || index >= Count() || !devices[index].attached) return -1;
    name = devices[index].name;
    opens++;
    return index;
  }
  void Close(int) override {}
  platform::JoyPoll Poll(int handle, platform::JoyState& out) override {
    polls++;
    // A lost device leaves out as the caller passed it.
    if (!devices[handle].attached) return platform::JOY_POLL_LOST;
    out = devices[handle].state;
    return platform::JOY_POLL_OK;
  }
  bool Reopen(int handle) override {
    reopens++;
    return devices[handle].attached;
  }
  bool HasForceFeedback(int handle) override { return devices[handle].forceFeedback; }
  uint32_t EffectCaps(int handle) override {
    return devices[handle].forceFeedback ? platform::JOY_CAP_CONSTANT | platform::JOY_CAP_FRICTION |
                                               platform::JOY_CAP_INERTIA | platform::JOY_CAP_DAMPER
                                         : 0;
  }
  bool SetAutocenter(int, int percent) override {
    autocenter = percent;
    return true;
  }
  int CreateEffect(int handle, platform::JoyEffectKind kind, int level, int period) override {
    effects.push_back(FakeEffect{handle, kind, level, period});
    // With two records stored, the new one gets id 2. The push may move the records, so a pointer
    // from Find must not be kept across it.
    return static_cast<int>(effects.size()) - 1;
  }
  bool UpdateEffect(int, int effect, platform::JoyEffectKind, int level, int period) override {
    effects[effect].level = level;
    effects[effect].period = period;
    effects[effect].updates++;
    return true;
  }
  bool StartEffect(int, int effect) override {
    effects[effect].playing = true;
    // Each start is logged, restarts included, so one effect can appear repeatedly.
    startOrder.push_back(effects[effect].kind);
    return true;
  }
  bool StopEffect(int, int effect) override {
    effects[effect].playing = false;
    return true;
  }
  // The record is marked, not erased, which keeps later ids valid.
  void DestroyEffect(int, int effect) override { effects[effect].destroyed = true; }
  const char* LastError() override { return "stand-in failure"; }

  // The live effect of a kind, or null.
  FakeEffect* Find(platform::JoyEffectKind kind) {
    for (FakeEffect& e : effects)
      if (e.kind == kind && !e.destroyed) return &e;
    return nullptr;
  }

  std::vector<FakeJoy> devices;
  std::vector<FakeEffect> effects;
  std::vector<platform::JoyEffectKind> startOrder;
  int polls = 0, reopens = 0, opens = 0;
  // Stays -1 until SetAutocenter is called.
  int autocenter = -1;
};

}  // namespace standin
