// The controller engine's 1 ms step with a full set-up: 20 controllers on
// stand-in game controllers feeding all 41 channels. Update samples the
// devices at their 10 ms period (BM_..._Update) or every step
// (BM_..._UpdateForced); GetControls fills the car record.
#include <benchmark/benchmark.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/vehicle/vcarcontrols.h>
#include <tessel/qinfo.h>

#include <memory>
#include <string>

#include "../engine/input/tests/support/fakecontrollerhost.h"
#include "../engine/input/tests/support/fakejoybackend.h"

namespace {

// The engine is declared last and so destroyed first, while the host it was given a pointer to
// still exists.
struct FullSetup {
  standin::FakeControllerHost host;
  standin::FakeJoyBackend joys;
  std::unique_ptr<VControllerEngine> engine;
  FullSetup() {
    joys.devices.resize(VControllerEngine::MAX_CONTROLLERS);
    std::string text = "controllers\n{\n";
    for (int c = 0; c < VControllerEngine::MAX_CONTROLLERS; c++) {
      text += " joystick" + std::to_string(c) + "\n {\n  index=" + std::to_string(c) + "\n";
      // Deals the channels out in turn, each to one controller: with 20 controllers and 41
      // channels, controller 0 gets 0, 20 and 40, and controller 1 gets 1 and 21.
      for (int t = c; t < V_CONTROL_TYPES; t += VControllerEngine::MAX_CONTROLLERS) {
        text += std::string("  ") + GetControlName(t) + "\n  {\n";
        // Every third channel is a button made analog, the rest are axes: channel 33 uses button
        // 1, channel 20 axis 4.
        text += t % 3 == 0 ? "   button=" + std::to_string(t % 32) + "\n   make_analog=1\n"
                           : "   axis=" + std::string(VControl::AxisName(t % 8)) +
                                 "\n   min=-1000\n   linearity=0.7\n";
        text += "  }\n";
      }
      text += " }\n";
    }
    text += "}\n";
    QInfo info("controls_bench.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    engine = std::make_unique<VControllerEngine>(&host);
    engine->LoadControllers(&info, "controllers");
    engine->Connect();
    // Spreads the axes over -1000 to 1000 with fixed values, so runs are repeatable: device 1,
    // axis 2 gives 359 - 1000 = -641.
    for (int d = 0; d < VControllerEngine::MAX_CONTROLLERS; d++)
      for (int a = 0; a < 8; a++) joys.devices[d].state.axes[a] = (d * 97 + a * 131) % 2001 - 1000;
  }
};

void Run(benchmark::State& state, bool force) {
  FullSetup s;
  // Either failed check keeps the timed loop from running, so a partly loaded set-up yields no
  // figure.
  if (s.engine->GetControllerCount() != VControllerEngine::MAX_CONTROLLERS) state.SkipWithError("set-up");
  int channels = 0;
  for (int t = 0; t < V_CONTROL_TYPES; t++) channels += s.engine->GetControl(t) != nullptr;
  if (channels != V_CONTROL_TYPES) state.SkipWithError("channels");
  VCarControls record;
  for (auto _ : state) {
    // Without this the period would never run out and the unforced Update would have nothing new
    // to sample. At 1 ms per iteration its figure averages the sampling steps with the idle ones
    // between them.
    s.host.time++;
    s.engine->Update(force);
    s.engine->GetControls(&record);
    benchmark::DoNotOptimize(record);
  }
}

void BM_VControllerEngine_Update(benchmark::State& state) {
  Run(state, false);
}
void BM_VControllerEngine_UpdateForced(benchmark::State& state) {
  Run(state, true);
}

void BM_VControllerEngine_GetControls(benchmark::State& state) {
  FullSetup s;
  // One forced update samples the devices first; the loop then times the filling of the record
  // alone, from unchanged input.
  s.engine->Update(true);
  VCarControls record;
  for (auto _ : state) {
    s.engine->GetControls(&record);
    benchmark::DoNotOptimize(record);
  }
}

}  // namespace

BENCHMARK(BM_VControllerEngine_Update);
BENCHMARK(BM_VControllerEngine_UpdateForced);
BENCHMARK(BM_VControllerEngine_GetControls);
