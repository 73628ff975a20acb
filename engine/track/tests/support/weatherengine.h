// An engine stand-in for the sun and weather tests: main settings, curves
// and a scene graph as given, and a record of what the sun and the weather
// asked of it (car lights, thunder samples, rain sound volumes). Header
// only.
#pragma once

#include <engine/track/vtrackengine.h>

#include <vector>

namespace tracktest {

class WeatherEngine : public VTrackEngine {
 public:
  const QInfo* GetMainSettings() const override { return settings; }
  VTOD* GetTOD() const override { return tod; }
  bool IsValidID(const char*) const override { return true; }
  const char* GetShaderPath() const override { return ""; }
  WorldScene* GetSceneGraph() const override { return graph; }
  void LoadPhysicsMaterials(const char*) override {}
  Venv* GetEnvironment() const override { return env; }

  void SetCarLights(bool on) override { lights.push_back(on); }
  bool GetTimedRaceFraction(float* f) const override {
    if (raceFraction < 0) return false;
    *f = raceFraction;
    return true;
  }
  void InvalidateTrackEnvMap() override { envMapInvalidated++; }
  float GetFadeLevel() const override { return fade; }
  bool GetMainViewport(int* xywh) const override {
    if (viewport[2] <= 0) return false;
    for (int i = 0; i < 4; i++) xywh[i] = viewport[i];
    return true;
  }
  int GetSimTimeMs() const override { return simTimeMs; }
  void PlayThunder(int n) override { thunder.push_back(n); }
  void UpdateRainSound(float volume) override { rainVolumes.push_back(volume); }

  const QInfo* settings = nullptr;
  VTOD* tod = nullptr;
  WorldScene* graph = nullptr;
  Venv* env = nullptr;
  float raceFraction = -1;  // below 0: no timed race runs
  float fade = 0;
  int viewport[4] = {0, 0, 0, 0};
  int simTimeMs = 0;
  std::vector<bool> lights;
  int envMapInvalidated = 0;
  std::vector<int> thunder;
  std::vector<float> rainVolumes;
};

}  // namespace tracktest
