// Venv: the weather and physical environment of the running scene: air
// density, gravity and temperature from the main settings; rain or snow
// (they exclude each other) with their grip factors; thunder, whose
// lightning flashes whiten the picture and whose bursts play a thunder
// sample; clouds, sunniness and the wind that carries particles.
//
// The scene makes one and owns it (the track editor one more for its view);
// a track's special settings set its weather at every load. What it drives
// is reached through pointers and the engine, each optional: the rain node
// (SetRainNode, set by the scene), the sky settings (SetSky, else the scene
// graph's), the thunder samples and the rain sound (VTrackEngine), so every
// call runs without a scene.
//
// Threads: UpdateStep runs in the simulation step (the physics thread when
// the engine has one); everything else on the main thread. The lightning
// generator is only advanced by UpdateStep and only read by PaintFlash.
#pragma once

#include <dynel/plightning.h>

class QCurve;
class QInfo;
class VTrackEngine;
class WorldRainNode;
struct WorldShaderParams;

class Venv {
 public:
  static constexpr int MAX_FLASHES = 5;
  static constexpr int THUNDER_SAMPLES = 6;
  // Standard gravity, m/s^2: what the environment holds when the main
  // settings name none.
  static constexpr float DEFAULT_GRAVITY = 9.80665f;

  // The defaults; with an engine, its main settings too (LoadSettings).
  explicit Venv(VTrackEngine* engine = nullptr);
  ~Venv();
  Venv(const Venv&) = delete;
  Venv& operator=(const Venv&) = delete;

  void SetEngine(VTrackEngine* e) { engine = e; }
  // The rain node that shows the rain or snow (not owned), or null.
  void SetRainNode(WorldRainNode* node);
  // The sky settings that take the clouds and the wind (not owned); null
  // falls back to the engine's scene graph's.
  void SetSky(WorldShaderParams* params) { sky = params; }
  WorldShaderParams* GetSky() const;

  // The main settings (environment.*): of the engine, or given.
  void LoadSettings();
  void LoadSettings(const QInfo& main);
  // The wind keys (env.wind.*) of a track's special settings.
  void LoadWind(const QInfo& trackTree);
  // The "curve" node of the ini tree at path becomes the rain curve
  // (replacing the old one); false, keeping the old, when there is no file.
  bool LoadRainCurve(const char* path);
  void ClearRainCurve();

  // Amounts are held within 0..1; the cloud values are stored as given.
  void SetRain(float v);
  void SetSnow(float v);
  void SetThunder(float v);
  void SetClouds(float v);
  void SetCloudHeight(float v);
  void SetCloudSpeed(float x, float y);
  void SetSunny(float v);

  // Once per 1 ms simulation step: lightning while it rains.
  void UpdateStep();
  // Once per painted frame: wind, rain sound, rain curve.
  void UpdateFrame();
  // In the 2-D overlay pass, after the sun's flare (GL context current):
  // the flash of a lightning over the main viewport.
  void PaintFlash();

  float GetAirDensity() const { return airDensity; }
  float GetTemperature() const { return temperature; }
  float GetGravity() const { return gravity; }
  float GetRain() const { return rain; }
  float GetSnow() const { return snow; }
  float GetThunder() const { return thunder; }
  float GetRainGrip() const { return rainGrip; }
  float GetSnowGrip() const { return snowGrip; }
  float GetClouds() const { return clouds; }
  float GetCloudHeight() const { return cloudHeight; }
  const float* GetCloudSpeed() const { return cloudSpeed; }
  float GetSunny() const { return sunny; }
  const QCurve* GetRainCurve() const { return rainCurve; }
  PLightning& GetLightning() { return lightning; }
  const PLightning& GetLightning() const { return lightning; }

 private:
  VTrackEngine* engine = nullptr;
  WorldRainNode* rainNode = nullptr;
  WorldShaderParams* sky = nullptr;
  float airDensity = 0;
  float temperature = 20;
  float gravity = DEFAULT_GRAVITY;
  float rain = 0;
  float thunder = 0;
  PLightning lightning;
  QCurve* rainCurve = nullptr;
  float rainGrip = 1;
  float snow = 0;
  float snowGrip = 1;
  float clouds = 1;
  float cloudHeight = 20000;
  float cloudSpeed[2] = {0.1f, 0.1f};
  float sunny = 1;
  int lastFrameMs = -1;  // simulated time of the previous frame, ms
};
