/*
 * Keeps the weather and physical surroundings of a track: gravity, air, rain, snow, wind, thunder
 * and sky values. Settings and setters store a value and pass it on to the rain node, the
 * lightning or the sky parameters where these exist. UpdateStep advances the lightning and starts
 * thunder, UpdateFrame moves the wind, the rain sound and the optional rain curve along with
 * simulated time, and PaintFlash draws the current flash over the viewport. Rain and snow exclude
 * each other, which SetRain and SetSnow see to.
 */
#include <engine/track/venv.h>

#include <engine/track/vtrackengine.h>

#include <marl/dgl.h>
#include <marl/dvector3.h>
#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldrainnode.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldwind.h>

#include <cmath>
#include <cstdint>

namespace {

float Clamp01(float v) {
  if (!(v > 0)) return 0;  // also NaN
  return v > 1 ? 1 : v;
}

// Keeps the factor within 0 to 1: -0.2 becomes 0 and 1.5 becomes 1, each with a warning. A value
// that is not finite becomes 1 silently.
float GripFactor(const QInfo& main, const char* key) {
  float g = main.GetFloat(key, 1);
  if (!std::isfinite(g)) g = 1;
  if (g < 0) {
    qwarn("%s (%.2f) is too low (minimum=0); capped", key, double(g));
    g = 0;
  } else if (g > 1) {
    qwarn("%s (%.2f) is too high (maximum=1); capped", key, double(g));
    g = 1;
  }
  return g;
}

}  // namespace

Venv::Venv(VTrackEngine* engine_) : engine(engine_) {
  LoadSettings();
  lightning.SetStrength(0);
}

Venv::~Venv() {
  delete rainCurve;
}

void Venv::SetRainNode(WorldRainNode* node) {
  rainNode = node;
  // The node shows what is set now.
  if (!rainNode) return;
  if (snow > 0)
    rainNode->SetSnow(snow);
  else
    rainNode->SetRain(rain);
}

WorldShaderParams* Venv::GetSky() const {
  // A sky set on this object takes precedence over the one of the engine's scene.
  if (sky) return sky;
  WorldScene* graph = engine ? engine->GetSceneGraph() : nullptr;
  return graph ? graph->GetShaderParams() : nullptr;
}

void Venv::LoadSettings() {
  const QInfo* main = engine ? engine->GetMainSettings() : nullptr;
  if (main) {
    LoadSettings(*main);
  } else {
    SetRain(0);
    SetSnow(0);
  }
}

void Venv::LoadSettings(const QInfo& main) {
  airDensity = main.GetFloat("environment.air_density", 0);
  // Without the key the standard gravity: 0 would leave every free body
  // floating. A value given is used as it is.
  gravity = main.PathExists("environment.gravity") ? main.GetFloat("environment.gravity", DEFAULT_GRAVITY)
                                                   : DEFAULT_GRAVITY;
  if (!std::isfinite(gravity)) gravity = DEFAULT_GRAVITY;
  temperature = main.GetFloat("environment.temperature", 20);
  SetRain(0);
  rainGrip = GripFactor(main, "environment.rain.grip_factor");
  SetSnow(0);
  snowGrip = GripFactor(main, "environment.snow.grip_factor");
}

void Venv::LoadWind(const QInfo& trackTree) {
  static const float kEast[3] = {1, 0, 0};
  float d[3];
  trackTree.GetFloats("env.wind.direction", 3, d, kEast);
  DVector3 direction(d[0], d[1], d[2]);
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero direction has no normal: the default's.
  if (len > 1e-6f && std::isfinite(len))
    direction *= 1.0f / len;
  else
    direction = DVector3(1, 0, 0);
  const float power = trackTree.GetFloat("env.wind.power", 2.0f);
  const float powerVariance = trackTree.GetFloat("env.wind.power_variance", 0.2f);
  WorldShaderParams* params = GetSky();
  // Both must be zero to switch the wind off; with zero power alone, the variance can still make
  // some.
  if (power == 0 && powerVariance == 0) {
    if (params) params->SetWind(nullptr);
    qinfo("Venv: No wind available in this track. Particles will not have windinfluence.");
    return;
  }
  if (!params) return;
  params->SetWind(new WorldWind(direction, trackTree.GetInt("env.wind.direction_variance", 10),
                                trackTree.GetFloat("env.wind.direction_changerate", 10), power, powerVariance,
                                trackTree.GetFloat("env.wind.power_changerate", 0.5f)));
}

bool Venv::LoadRainCurve(const char* path) {
  if (!path || !*path || !QFileExists(path)) {
    qwarn("Venv:LoadRainCurve(%s); no such file; the rain curve is unchanged", path ? path : "");
    return false;
  }
  QInfo info(path, QInfo::QUIET);
  auto* curve = new QCurve();
  curve->Load(&info, "curve");
  // The old curve goes only now, so a missing file leaves it in use.
  delete rainCurve;
  rainCurve = curve;
  return true;
}

void Venv::ClearRainCurve() {
  delete rainCurve;
  rainCurve = nullptr;
}

void Venv::SetRain(float v) {
  rain = Clamp01(v);
  // Setting rain ends snow even when the rain is 0, whereas SetSnow(0) leaves the rain as it is.
  snow = 0;
  if (rainNode) rainNode->SetRain(rain);
}

void Venv::SetSnow(float v) {
  snow = Clamp01(v);
  if (snow > 0) rain = 0;
  if (rainNode) rainNode->SetSnow(snow);
}

void Venv::SetThunder(float v) {
  thunder = Clamp01(v);
  lightning.SetStrength(thunder);
}

void Venv::SetClouds(float v) {
  // Cloud and sunny values are stored as given, without the clamping that rain, snow and thunder
  // get.
  clouds = v;
  if (WorldShaderParams* p = GetSky()) p->word[WorldShaderParams::CLOUDS] = v;
}

void Venv::SetCloudHeight(float v) {
  cloudHeight = v;
  if (WorldShaderParams* p = GetSky()) p->word[WorldShaderParams::CLOUD_HEIGHT] = v;
}

void Venv::SetCloudSpeed(float x, float y) {
  cloudSpeed[0] = x;
  cloudSpeed[1] = y;
  if (WorldShaderParams* p = GetSky()) {
    p->word[WorldShaderParams::CLOUD_SPEED] = x;
    p->word[WorldShaderParams::CLOUD_SPEED + 1] = y;
  }
}

void Venv::SetSunny(float v) {
  sunny = v;
  if (WorldShaderParams* p = GetSky()) p->word[WorldShaderParams::SUNNY] = v;
}

void Venv::UpdateStep() {
  // Without rain the lightning is not advanced either, so no new thunder starts.
  if (!(rain > 0)) return;
  // A burst of n flashes is heard as sample n + 1 (thunder2 to thunder6).
  const int n = lightning.Update(1.0f);
  if (n > 0 && engine) engine->PlayThunder(n + 1);
}

void Venv::UpdateFrame() {
  const int now = engine ? engine->GetSimTimeMs() : 0;
  // Simulated time since the previous frame; none on the first, and none
  // when the clock went back (a new session).
  const float dt = lastFrameMs >= 0 && now >= lastFrameMs ? float(now - lastFrameMs) / 1000.0f : 0.0f;
  lastFrameMs = now;
  if (WorldShaderParams* p = GetSky(); p && p->wind) p->wind->Update(dt);

  // This comes before the curve is read, so a new value from the curve reaches the sound one frame
  // later.
  if (engine) engine->UpdateRainSound(rain);

  if (rainCurve) {
    // The period in whole seconds; one beyond any run is never reached.
    const double xmax = rainCurve->GetXMax();
    float x = 0;
    // The curve repeats: with an end at 60.5 the period is 60, and at 125000 ms x is 125 % 60 = 5.
    // An end below 1 would give a period of 0 and a division by zero, so x then stays 0.
    if (xmax >= 1) {
      const int64_t period = xmax < 2.0e9 ? int64_t(xmax) : INT64_MAX;
      x = float((now / 1000) % period);
    }
    // While a curve is loaded it overrides any rain set by hand, and snow is cleared on each
    // frame.
    SetRain(rainCurve->GetValue(x));
  }
}

void Venv::PaintFlash() {
  const float i = lightning.GetIntensity();
  if (i < 0.01f) return;
  const DGL& gl = DGL::Get();
  int vp[4];
  if (!engine || !engine->GetMainViewport(vp)) gl.GetIntegerv(GL_VIEWPORT, vp);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  // The result is i * (1 - dst) + dst, so bright pixels gain less: i = 0.5 over 0.6 gives 0.8.
  gl.BlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
  gl.Color3f(i, i, i);
  // The viewport holds x, y, width and height. The corners are in those units, so the matrices in
  // force must map them to the screen.
  const float x0 = float(vp[0]), y0 = float(vp[1]), x1 = float(vp[0] + vp[2]), y1 = float(vp[1] + vp[3]);
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x0, y0);
  gl.Vertex2f(x1, y0);
  gl.Vertex2f(x1, y1);
  gl.Vertex2f(x0, y1);
  gl.End();
  gl.DepthMask(GL_TRUE);
}
