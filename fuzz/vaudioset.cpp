// Fuzz target: a sound set's keys as a car file or the main settings hold
// them. The input is read as ini text; the sets "engine" (a car's, looked up
// in a car folder) and "rain" (the main settings') load from it and run
// frames over a range of driving values and loudness targets, in each pitch
// mode, with and without their enveloped flag. No audio device: the samples
// are not found and the producers stay silent, so what is exercised is the
// reading of the keys, the envelopes and the pitch rule. Any values are fine;
// crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>

#include <engine/session/vaudioset.h>
#include <engine/session/vscenecar.h>
#include <tessel/qinfo.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  VSceneCar car;
  for (int round = 0; round < 2; round++) {
    VAudioset engine(&car, "engine");
    if (round == 1) engine.SetFlags(VAudioset::IN_CAR);
    engine.Load(&info, "data/cars/fuzz");
    VAudioset rain(&car, "rain");
    rain.Load(&info);
    const float values[] = {-1e30f, -1, 0, 0.5f, 1000, 7500, 1e30f, info.GetFloat("fuzz.value", 3000)};
    for (int mode = 0; mode < 3; mode++) {
      engine.SetPitchMode(mode);
      for (float v : values) {
        engine.SetValue(v);
        engine.SetVolume(v);
        engine.Update();
        rain.SetValue(1);
        rain.SetVolume(v);
        rain.Update();
      }
    }
    engine.SetFirstVolume(info.GetFloat("fuzz.first", 0.5f));
  }
  return 0;
}
