// Fuzz target: the weather and sun keys. The input is read as ini text and
// serves as the main settings (environment.*, fx.sun.*) and as a track's
// special settings (env.*, gfx.sun.*, gfx.time), and as a rain curve file:
// the environment loads its settings, wind and rain curve and runs steps
// and frames; the sun is made from the settings, takes the place and date,
// and runs its clocks over a range of times. Any values are fine; crashes,
// hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <engine/track/venv.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrackengine.h>
#include <tessel/qinfo.h>
#include <world/worldshaderparams.h>

#include "fuzz_support.h"

namespace {

class Engine : public VTrackEngine {
 public:
  const QInfo* GetMainSettings() const override { return settings; }
  VTOD* GetTOD() const override { return nullptr; }
  bool IsValidID(const char*) const override { return true; }
  const char* GetShaderPath() const override { return ""; }
  WorldScene* GetSceneGraph() const override { return nullptr; }
  void LoadPhysicsMaterials(const char*) override {}
  bool GetTimedRaceFraction(float* f) const override {
    *f = fraction;
    return fraction >= 0;
  }
  int GetSimTimeMs() const override { return simTimeMs; }

  const QInfo* settings = nullptr;
  float fraction = -1;
  int simTimeMs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  Engine engine;
  engine.settings = &info;

  WorldShaderParams sky;
  Venv env(&engine);
  env.SetSky(&sky);
  env.LoadWind(info);
  env.SetRain(info.GetFloat("env.rain", 0));
  env.SetSnow(info.GetFloat("env.snow", 0));
  env.SetThunder(info.GetFloat("env.thunder", 0));
  env.SetClouds(info.GetFloat("env.clouds", 1));
  // The input as a rain curve too.
  const char* curve = "fuzz_venv_rain.crv";
  if (FILE* f = std::fopen(curve, "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    env.LoadRainCurve(curve);
    std::remove(curve);
  }
  for (int frame = 0; frame < 4; frame++) {
    for (int i = 0; i < 50; i++) env.UpdateStep();
    engine.simTimeMs = frame * 700000 + info.GetInt("fuzz.ms", 0);
    env.UpdateFrame();
  }

  VSun sun(&engine);
  sun.LoadLocation(info, "gfx.sun");
  qstring time;
  info.GetString("gfx.time", time, "");
  if (!time.IsEmpty()) sun.SetTimeHHMM(time.cstr());
  const int times[] = {-1, 0, 3600 * 6 + 17, 43200, 86399, 86400, 200000, info.GetInt("fuzz.t", 0)};
  for (int t : times) {
    sun.SetTimeOfDay(t, true);
    sun.Update(0.001f);
  }
  for (float fraction : {-1.0f, 0.0f, 0.5f, 1.0f, info.GetFloat("fuzz.fraction", 0.25f)}) {
    engine.fraction = fraction;
    sun.HandleTimeOfDay();
  }
  sun.SetFastTime(info.GetFloat("fuzz.factor", 60));
  sun.HandleTimeOfDay();
  qstring text;
  sun.GetTimeString(text);
  return 0;
}
