// Fuzz target: the controls file. The input is the file; it is loaded over
// two stand-in game controllers, connected, stepped with device states made
// from the input, read into the car record, saved and loaded again: the
// saved file must give the same controllers and channels. Chairs (network
// outputs) are left out.
#include <engine/input/vcontrollerengine.h>
#include <engine/vehicle/vcarcontrols.h>
#include <testkit/files.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../engine/input/tests/support/fakecontrollerhost.h"
#include "../engine/input/tests/support/fakejoybackend.h"
#include "fuzz_support.h"

namespace {

struct Fixture {
  standin::FakeControllerHost host;
  standin::FakeJoyBackend joys;
  std::string path;
  Fixture() {
    joys.devices.resize(2);
    joys.devices[1].forceFeedback = false;
    path = host.folder.file("controls.ini");
    host.main.SetString("ini.controls", path.c_str());
    host.car.present = true;
    // A chair looks its host name up and sends datagrams: no network here.
    VControllerEngine::SetKindMaker("chair", nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static Fixture f;
  // The stand-in host keeps what it was told; one input's worth at a time.
  f.host.lines.clear();
  f.host.sleeps.clear();
  if (!testkit::WriteFile(f.path, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  int controllers = 0;
  bool present[V_CONTROL_TYPES] = {};
  // The round trip is checked for plain files: printable text, balanced
  // braces, and controller names of letters, digits and '_' (what the ini format keeps
  // as it is written).
  bool plain = true;
  int depth = 0;
  for (size_t i = 0; i < size && plain; i++) {
    depth += data[i] == '{' ? 1 : data[i] == '}' ? -1 : 0;
    plain = depth >= 0;
  }
  plain = plain && depth == 0;
  for (size_t i = 0; i < size; i++)
    if ((data[i] < 0x20 && data[i] != '\n' && data[i] != '\r' && data[i] != '\t') || data[i] >= 0x7F)
      plain = false;
  {
    VControllerEngine engine(&f.host);
    engine.Load();
    engine.Connect();
    engine.Engage();
    VCarControls record;
    for (int step = 0; step < 24; step++) {
      const uint8_t b = size ? data[step % size] : 0;
      for (standin::FakeJoy& j : f.joys.devices) {
        for (int a = 0; a < platform::JOY_AXES; a++) j.state.axes[a] = (b * (a + 1) * 37) % 2001 - 1000;
        j.state.buttons[b % platform::JOY_BUTTONS] ^= 1;
        j.state.hats[b % platform::JOY_HATS] = b % 3 ? -1 : b * 100;
        j.attached = step % 11 != 10;
      }
      f.host.keys[b] ^= 1;
      f.host.pointerX = b * 5;
      f.host.time += step % 7 == 6 ? -30 : 1 + b % 16;
      f.host.car.speed = b * 0.05f;
      engine.Update(step % 3 == 0);
      engine.SetFeedback(b - 128.0f, b * 100.0f, b * 0.5f, b * 0.01f);
      engine.OutputAll(nullptr);
      engine.GetControls(&record);
      for (float v : record.value)
        if (std::isnan(v)) std::abort();
    }
    engine.GotoRest();
    engine.Disengage();
    engine.Disconnect();
    engine.SaveControls();
    controllers = engine.GetControllerCount();
    for (int i = 0; i < controllers; i++)
      for (const char* c = engine.GetController(i)->GetName(); *c; c++)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') plain = false;
    for (int t = 0; t < V_CONTROL_TYPES; t++) present[t] = engine.GetControl(t) != nullptr;
  }
  if (!plain) return 0;
  VControllerEngine again(&f.host);
  again.Load();
  if (again.GetControllerCount() != controllers) std::abort();
  for (int t = 0; t < V_CONTROL_TYPES; t++)
    if ((again.GetControl(t) != nullptr) != present[t]) std::abort();
  return 0;
}
