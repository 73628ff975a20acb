/*
 * Turns a time of day into the sun's direction, light colours, night level and sky parameters, and
 * draws the lens flare. Each time change ends in SetTimeOfDay(), whether it comes from a HHMM
 * setting, the fast clock or the day-night ramp. HandleTimeOfDay() advances the time from the ramp
 * or the clock. For the flare, TestVisibility() projects the direction onto the window and sets
 * the visible flag, Update() smooths that flag, and PaintFlare() draws from the stored window
 * position, so they belong in that order.
 */
#include <engine/track/vsun.h>

#include <engine/track/solarpositionrecord.h>
#include <engine/track/vtod.h>
#include <engine/track/vtrackengine.h>

#include <dynel/pramp.h>
#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <platform/os_clock.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kDegPerRad = 57.29578f;
constexpr int kSecondsPerDay = 86400;

// A setting's float as an int; what no int holds (NaN, huge) becomes a
// value that the solar position refuses.
int ToInt(float v) {
  // The test is negated because NaN fails every comparison and so lands here too. Converting such
  // a float to int would be undefined behaviour.
  if (!(v > -2.0e9f && v < 2.0e9f)) return -2000000000;
  return int(v);
}

void Set4(float* v, float a, float b, float c, float d) {
  v[0] = a;
  v[1] = b;
  v[2] = c;
  v[3] = d;
}

}  // namespace

VSun::VSun() {
  Defaults();
}

// Defaults() has to come first, because it assigns the flags and ramp times as a whole and would
// wipe what LoadSettings() adds. Without an engine or main settings the defaults stand.
VSun::VSun(VTrackEngine* engine_) : engine(engine_) {
  Defaults();
  const QInfo* main = engine ? engine->GetMainSettings() : nullptr;
  if (main) LoadSettings(*main);
}

VSun::~VSun() {
  DeleteFastClock();
  delete dayNightRamp;
  // The loop variable is a reference to the slot, so clearing it clears the member. Detach() gives
  // up the sun's reference, and the texture is deleted only when that call returns true.
  for (DBitMapTexture*& t : flareTextures) {
    if (t && t->Detach()) delete t;
    t = nullptr;
  }
}

void VSun::Defaults() {
  flags = ENABLED;
  Set4(position, 0, 1, 0, 0);
  Set4(direction, 0, 1, 0, 0);
  intensity = 1;
  Set4(ambient, 0.5f, 0.5f, 0.5f, 1);
  Set4(diffuse, 1, 1, 1, 1);
  Set4(specular, 1, 1, 1, 1);
  Set4(globalColour, 0, 0, 0, 0);
  whiteout = 40000;
  azimuthOffset = 0;
  year = 2008;
  month = 7;
  day = 1;
  latitude = 52;
  longitude = 5;
  timezone = 1;
  visibilityMethod = 0;
  // Ramp times are minutes of the day: 840 is 14:00 and 1320 is 22:00.
  rampStart = 840;
  rampEnd = 1320;
  for (int i = 0; i < MAX_FLARES; i++) {
    flareLength[i] = flareSize[i] = 0;
    flareTexture[i] = 0;
  }
  screen[0] = screen[1] = screen[2] = 0;
  visibilitySmoother.SetGains(0.01f, 0, 0);
}

void VSun::LoadSettings(const QInfo& main) {
  visibilityMethod = main.GetInt("fx.sun.visibility_method", 0);
  int tex[MAX_FLARES];
  main.GetInts("fx.sun.texture", MAX_FLARES, tex, 0);
  for (int i = 0; i < MAX_FLARES; i++) {
    // Both ends are held, so that a slot index never leaves the table.
    flareTexture[i] = tex[i] < 0 ? 0 : tex[i] > MAX_FLARE_TEXTURES - 1 ? MAX_FLARE_TEXTURES - 1 : tex[i];
  }
  static const float zero[MAX_FLARES] = {};
  main.GetFloats("fx.sun.length", MAX_FLARES, flareLength, zero);
  main.GetFloats("fx.sun.size", MAX_FLARES, flareSize, zero);
  flareOn = main.GetBool("fx.sun.flare", true);
  autoLights = main.GetBool("ini.auto_lights", false);
  resolution[0] = main.GetInt("resolution.width", 0);
  resolution[1] = main.GetInt("resolution.height", 0);

  if (main.GetInt("fx.sun.fast_time", 0)) StartFastClock();

  // Textures can only be made with a current OpenGL context. Without one the slots stay as they
  // are and PaintFlare() skips the empty ones.
  if (QGLContext::GetCurrent()) LoadFlareImages();

  if (main.GetInt("fx.sun.day_night_ramp", 0)) {
    flags |= DAY_NIGHT_RAMP;
    dayNightRamp = new PRamp(0.3f, 0.7f);
  }
  rampStart = main.GetInt("fx.sun.day_night_ramp_start", 840);
  rampEnd = main.GetInt("fx.sun.day_night_ramp_end", 1320);

  qstring startTime;
  if (main.GetInt("fx.sun.auto_time_of_day", 0)) {
    flags |= CLOCK_TIME;
    main.GetString("fx.sun.time_of_day", startTime, "");
    if (startTime.IsEmpty()) {
      char hhmm[16];
      if (platform::LocalTimeText(hhmm, sizeof(hhmm), "%H%M") > 0) startTime = hhmm;
    }
    // With factor 1 the track's time runs at the pace of real time, starting from the configured
    // time or else from the local clock.
    fastFactor = 1;
    StartFastClock();
  } else {
    main.GetString("fx.sun.time_of_day", startTime, "");
    const float factor = main.GetFloat("fx.sun.fast_time_factor", 0);
    if (factor > 0) {
      fastFactor = factor;
      StartFastClock();
    }
  }
  // The start time is applied last, when the date defaults, the factor and any clock are in place.
  // SetTimeHHMM() asks for a clock restart, so a clock started above is moved on to this time.
  if (!startTime.IsEmpty()) SetTimeHHMM(startTime.cstr());
}

void VSun::LoadFlareImages() {
  for (int i = 0; i < MAX_FLARE_TEXTURES; i++) {
    char name[64];
    std::snprintf(name, sizeof(name), "data/images/flare%d.bmp", i);
    QImage image(name);
    // The creator's reference is the sun's.
    if (image.IsRead()) flareTextures[i] = new DBitMapTexture(&image);
  }
}

// Reads the place and date that the solar position is computed from. A missing key takes the
// fallback given here, not the value held before. The direction doesn't change until the next
// SetTimeOfDay().
void VSun::LoadLocation(const QInfo& info, const char* prefix) {
  char key[128];
  auto f = [&](const char* suffix, float def) {
    std::snprintf(key, sizeof(key), "%s%s", prefix, suffix);
    return info.GetFloat(key, def);
  };
  auto i = [&](const char* suffix, int def) {
    std::snprintf(key, sizeof(key), "%s%s", prefix, suffix);
    return static_cast<float>(info.GetInt(key, def));
  };
  azimuthOffset = f(".azimuth_offset", 0);
  year = i(".year", 2008);
  month = i(".month", 7);
  day = i(".day", 20);
  latitude = f(".latitude", 52);
  longitude = f(".longitude", 5);
  timezone = f(".timezone", 1);
}

// Applies second t of the day to everything that depends on it. A t outside 0 to 86399 is only
// warned about and still used. Pass restartFastClock as true when the time is set from outside, or
// a running clock would overwrite it at the next HandleTimeOfDay().
void VSun::SetTimeOfDay(int t, bool restartFastClock) {
  timeOfDay = t;
  timeSet = true;
  const float hours = float(t) / 3600.0f;
  if (t < 0 || t > kSecondsPerDay - 1) qwarn("VSun:SetTimeOfDay() invalid t (%d)", t);

  // Light colours of the hour; alphas stay.
  const VTOD* tod = engine ? engine->GetTOD() : nullptr;
  // Writes the curve's value only if that curve has a table, so without one the target keeps what
  // it had.
  auto table = [&](int n, float* out) {
    if (tod && tod->GetLut(n)) *out = tod->GetValue(n, hours);
  };
  table(VTOD::SUN_DIFFUSE_R, &diffuse[0]);
  table(VTOD::SUN_DIFFUSE_G, &diffuse[1]);
  table(VTOD::SUN_DIFFUSE_B, &diffuse[2]);
  table(VTOD::SUN_AMBIENT_R, &ambient[0]);
  table(VTOD::SUN_AMBIENT_G, &ambient[1]);
  table(VTOD::SUN_AMBIENT_B, &ambient[2]);
  for (int i = 0; i < 3; i++) specular[i] = diffuse[i];

  // The true sun direction; a rejected input keeps the previous one.
  SolarPositionRecord r;
  r.year = ToInt(year);
  r.month = ToInt(month);
  r.day = ToInt(day);
  r.hour = t / 3600;
  r.minute = (t % 3600) / 60;
  r.second = t % 60;
  r.deltaT = 0;
  r.timezone = timezone;
  r.longitude = longitude;
  r.latitude = latitude;
  r.elevation = 0;
  r.pressure = 1030;
  r.temperature = 10;
  r.slope = 0;
  r.azimuthRotation = 0;
  r.atmosRefract = 0;
  r.function = SolarPositionRecord::ZA;
  if (CalculateSolarPosition(r) == 0) {
    const float zenith = float(r.zenith) / kDegPerRad;
    // The azimuth offset is in degrees and is added before the conversion to radians.
    const float azimuth = (azimuthOffset + float(r.azimuth)) / kDegPerRad;
    // Y is up and azimuth 0 points along negative z. A sun on the horizon (zenith 90) at azimuth
    // 90 gives (1, 0, 0). Below the horizon y turns negative, which TestVisibility() relies on.
    SetDirection(std::sin(azimuth) * std::sin(zenith), std::cos(zenith),
                 -std::cos(azimuth) * std::sin(zenith));
  }

  WorldScene* graph = engine ? engine->GetSceneGraph() : nullptr;
  for (int i = 0; i < 3; i++) {
    if (skyColour) skyColour[i] = ambient[i];
    if (graph) graph->GetFog().color[i] = ambient[i];
  }

  // Starts from the current night level, so that a missing night curve leaves it unchanged.
  // ApplyNight() must run before the shader parameter below copies the member.
  float nightValue = night;
  table(VTOD::NIGHT, &nightValue);
  ApplyNight(nightValue);
  if (WorldShaderParams* sky = graph ? graph->GetShaderParams() : nullptr) {
    sky->word[WorldShaderParams::NIGHT] = night;
    table(VTOD::EXPOSURE, &sky->word[WorldShaderParams::EXPOSURE]);
    table(VTOD::EXPOSURE_FACTOR, &sky->word[WorldShaderParams::EXPOSURE_FACTOR]);
    table(VTOD::RAYLEIGH, &sky->word[WorldShaderParams::RAYLEIGH]);
    table(VTOD::MIE, &sky->word[WorldShaderParams::MIE]);
    table(VTOD::SUN_INTENSITY, &sky->word[WorldShaderParams::SUN_INTENSITY]);
    table(VTOD::EXTINCTION_FACTOR, &sky->word[WorldShaderParams::EXTINCTION]);
  }
  if (engine) engine->InvalidateTrackEnvMap();

  if (restartFastClock && IsFastClockRunning()) StartFastClock();
}

// Stores the night level and, with automatic lights on, switches the car lights to match: on for
// any level above 0, off otherwise. This happens at each time change.
void VSun::ApplyNight(float value) {
  night = value;
  if (!autoLights) return;
  headlights = night > 0;
  if (engine) engine->SetCarLights(headlights);
}

void VSun::SetTimeHHMM(const char* text) {
  // The text comes from a track's or the user's settings: a time of day or
  // nothing (a number of any size would overflow the seconds).
  const long long t = text ? std::strtoll(text, nullptr, 10) : 0;
  if (t < 0 || t > 2359 || t % 100 > 59) {
    qwarn("VSun: '%s' is not a time of day (HHMM); the time stays", text ? text : "");
    return;
  }
  // 1430 becomes 14 * 3600 + 30 * 60 = 52200 seconds.
  SetTimeOfDay(int(t / 100) * 3600 + int(t % 100) * 60, true);
}

void VSun::DeleteFastClock() {
  flags &= ~FAST_CLOCK;
  delete fastClock;
  fastClock = nullptr;
}

// Starts a new clock, already advanced so that its first reading gives the current time of day.
// Any older clock is removed first, so a refused factor leaves no clock at all.
void VSun::StartFastClock() {
  DeleteFastClock();
  // The clock reads the time as factor x clock ms / 1000: without a factor
  // above 0 there is no such reading (and the start would divide by 0), so
  // the time stands still until a factor is given.
  if (!(fastFactor > 0)) {
    qwarn("VSun:StartFastClock(); fast time factor %.3f is not above 0; the time stands still",
          double(fastFactor));
    return;
  }
  // For 08:00 (28800 s) at factor 60 the clock is set 480000 ms ahead, and 60 * 480000 / 1000
  // reads back as 28800. The limit below keeps the value within an int.
  const double advance = double(timeOfDay) / fastFactor * 1000.0;
  if (!(std::fabs(advance) < 2.0e9) || !std::isfinite(fastFactor)) {
    qwarn("VSun:StartFastClock(); fast time factor %g does not fit the time of day; the time stands still",
          double(fastFactor));
    return;
  }
  flags |= FAST_CLOCK;
  fastClock = new QTimer();
  fastClock->Restart();
  fastClock->AdjustMilliSeconds(int(advance));
}

// Changes the speed without a jump in time, since the new clock starts from the current time of
// day. A factor of 0 or less removes the clock and the time stays where it was.
void VSun::SetFastTime(float factor) {
  fastFactor = factor;
  if (IsFastClockRunning()) {
    DeleteFastClock();
    if (factor > 0) StartFastClock();
  } else if (factor > 0) {
    StartFastClock();
  }
}

void VSun::StopFastTime() {
  DeleteFastClock();
}

// Moves the time on from one of two sources. The ramp wins while it is enabled and the engine can
// give a race fraction; otherwise the fast clock is read. With neither, the time stays as last
// set.
void VSun::HandleTimeOfDay() {
  float fraction = 0;
  int t;
  if ((flags & DAY_NIGHT_RAMP) && engine && engine->GetTimedRaceFraction(&fraction)) {
    float r = 0;
    if (dayNightRamp) {
      dayNightRamp->Update(fraction);
      r = dayNightRamp->GetValue();
    }
    const double start = double(rampStart) * 60.0, end = double(rampEnd) * 60.0;
    // The ramp value r blends between both ends in seconds. With 840 and 1320 minutes, r = 0.5
    // gives 50400 + 28800 * 0.5 = 64800, or 18:00.
    const double sweep = start + (end - start) * double(r);
    t = sweep > -2.0e9 && sweep < 2.0e9 ? int(sweep) : 0;
  } else {
    if (!(flags & FAST_CLOCK)) return;
    if (!fastClock) {
      qerr("VSun:HandleTimeOfDay; tmrFast=0? (bug)");
      return;
    }
    const double s = std::trunc(double(fastFactor) * fastClock->GetMilliSeconds() / 1000.0);
    if (!std::isfinite(s)) return;
    // Wraps past midnight: 90000 seconds become 3600, or 01:00.
    t = int(std::fmod(s, double(kSecondsPerDay)));
  }
  // No restart here: the time may just have been read from the clock, and restarting it on every
  // call would drop the fraction of a second cut off above.
  SetTimeOfDay(t, false);
}

void VSun::Update(float dt) {
  visibilitySmoother.Update(IsVisible() ? 1.0f : 0.0f, dt);
}

float VSun::GetRampValue() const {
  return dayNightRamp ? dayNightRamp->GetValue() : 0;
}

// Stores the direction at unit length. A vector that is almost zero, infinite or NaN has no usable
// direction and is replaced by straight up.
void VSun::SetDirection(float x, float y, float z) {
  const float len2 = x * x + y * y + z * z;
  if (!(len2 >= 0.00001f) || !std::isfinite(len2)) {
    direction[0] = 0;
    direction[1] = 1;
    direction[2] = 0;
    return;
  }
  const float k = 1.0f / std::sqrt(len2);
  direction[0] = x * k;
  direction[1] = y * k;
  direction[2] = z * k;
}

void VSun::GetTimeString(qstring& out) const {
  char buf[32];
  // 3725 seconds are written as 01:02:05.
  std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d", timeOfDay / 3600, (timeOfDay / 60) % 60, timeOfDay % 60);
  out = buf;
}

DBitMapTexture* VSun::GetFlareTexture(int slot) const {
  return slot >= 0 && slot < MAX_FLARE_TEXTURES ? flareTextures[slot] : nullptr;
}

// Takes over the caller's reference and gives up the one held for the old texture. Setting the
// same texture again releases nothing. With a slot out of range the texture is not taken.
void VSun::SetFlareTexture(int slot, DBitMapTexture* texture) {
  if (slot < 0 || slot >= MAX_FLARE_TEXTURES) {
    qwarn("VSun:SetFlareTexture(%d) out of range", slot);
    return;
  }
  DBitMapTexture*& t = flareTextures[slot];
  if (t && t != texture && t->Detach()) delete t;
  t = texture;
}

// Sets or clears the visible flag and, if the sun lies ahead of the camera, its window position.
// The cheap tests on the horizon and viewing direction come first. A disabled sun keeps its last
// flag and position.
void VSun::TestVisibility() {
  if (!IsEnabled()) return;
  if (direction[1] < 0) {
    flags &= ~VISIBLE;
    return;
  }
  // The view: the scene graph's camera when it has one set up, else what
  // OpenGL holds.
  float view[16], proj[16];
  int vp[4];
  const DGL& gl = DGL::Get();
  const DCamera* camera = nullptr;
  if (WorldScene* graph = engine ? engine->GetSceneGraph() : nullptr)
    if (graph->GetCamera()->viewportWidth > 0) camera = graph->GetCamera();
  if (camera) {
    std::memcpy(view, camera->modelView.GetM(), sizeof(view));
    std::memcpy(proj, camera->projection.GetM(), sizeof(proj));
    vp[0] = camera->viewportX;
    vp[1] = camera->viewportY;
    vp[2] = camera->viewportWidth;
    vp[3] = camera->viewportHeight;
  } else {
    gl.GetFloatv(GL_MODELVIEW_MATRIX, view);
    gl.GetFloatv(GL_PROJECTION_MATRIX, proj);
    gl.GetIntegerv(GL_VIEWPORT, vp);
  }
  // The viewing direction in world coordinates: minus the third row.
  const float forward[3] = {-view[2], -view[6], -view[10]};
  if (direction[0] * forward[0] + direction[1] * forward[1] + direction[2] * forward[2] < 0) {
    flags &= ~VISIBLE;
    return;
  }
  flags |= VISIBLE;
  const float p[4] = {PROJECT_DISTANCE * direction[0], PROJECT_DISTANCE * direction[1],
                      PROJECT_DISTANCE * direction[2], 1};
  float eye[4], clip[4];
  // The matrices are in OpenGL's column order, so row r of column c is element 4 * c + r.
  for (int r = 0; r < 4; r++)
    eye[r] = view[r] * p[0] + view[4 + r] * p[1] + view[8 + r] * p[2] + view[12 + r] * p[3];
  for (int r = 0; r < 4; r++)
    clip[r] = proj[r] * eye[0] + proj[4 + r] * eye[1] + proj[8 + r] * eye[2] + proj[12 + r] * eye[3];
  if (!(clip[3] > 0)) {
    // On or behind the eye plane: nowhere on the window.
    flags &= ~VISIBLE;
    return;
  }
  // Maps the range -1 to 1 onto the viewport. In a viewport 1920 wide starting at 0, a clip ratio
  // of 0 gives x = 960.
  screen[0] = float(vp[0]) + (clip[0] / clip[3] + 1) * 0.5f * float(vp[2]);
  screen[1] = float(vp[1]) + (clip[1] / clip[3] + 1) * 0.5f * float(vp[3]);
  screen[2] = 0;
  if (visibilityMethod == 1) {
    const int x = int(screen[0]), y = int(screen[1]);
    const int w = resolution[0] > 0 ? resolution[0] : vp[0] + vp[2];
    const int h = resolution[1] > 0 ? resolution[1] : vp[1] + vp[3];
    // A position outside the window reads no pixel, so depth stays 0 and the sun counts as hidden.
    float depth = 0;
    if (x > 0 && x < w && y > 0 && y < h) gl.ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Depth 1 is the far end of the depth range, so a smaller value means something was drawn in
    // front of the sun. The scene's depth must already be in the buffer for this to work.
    if (depth < 1.0f) flags &= ~VISIBLE;
  }
}

// Draws the flare elements and then the whiteout, both scaled by visibility. Vertices are in
// window pixels and no matrix is set here, so a matching projection must already be in place.
void VSun::PaintFlare() {
  const float v = GetVisibility();
  if (!IsEnabled() || v < 0.00001f) return;
  if (engine && engine->GetFadeLevel() > 0.1f) return;
  const DGL& gl = DGL::Get();
  int vp[4];
  if (!engine || !engine->GetMainViewport(vp)) gl.GetIntegerv(GL_VIEWPORT, vp);
  // The margin of 100 pixels lets the flare go on while the sun is just outside the window.
  if (screen[0] < -100 || screen[0] > float(vp[0] + vp[2] + 100) || screen[1] < -100 ||
      screen[1] > float(vp[1] + vp[3] + 100))
    return;
  const float cx = float(vp[0] + vp[2] / 2), cy = float(vp[1] + vp[3] / 2);
  screen[2] = 0;
  const float sx = screen[0] - cx, sy = screen[1] - cy;

  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_CULL_FACE);
  gl.Enable(GL_BLEND);
  // Additive blending: elements only brighten the picture, and the alpha v fades them with the
  // visibility.
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
  gl.Enable(GL_TEXTURE_2D);
  gl.Color4f(diffuse[0], diffuse[1], diffuse[2], v);

  if (flareOn) {
    for (int i = 0; i < MAX_FLARES; i++) {
      // An element whose image is missing is left out.
      DBitMapTexture* texture = GetFlareTexture(flareTexture[i]);
      if (!texture) continue;
      texture->Select();
      // Elements lie on the line through the window centre and the sun: length 1 is at the sun, 0
      // at the centre, and negative values on the far side. With the centre at 960 and the sun at
      // 1160, length -0.5 gives x = 860.
      const float px = cx + flareLength[i] * sx, py = cy + flareLength[i] * sy;
      const float half = flareSize[i] * 128;
      // The first element turns with the sun's distance from the centre.
      const float a = i == 0 ? (cx - px) * 0.1f / kDegPerRad : 0;
      const float c = std::cos(a), s = std::sin(a);
      const float corner[4][4] = {
          {-half, half, 0, 0}, {-half, -half, 0, 1}, {half, -half, 1, 1}, {half, half, 1, 0}};
      gl.Begin(GL_QUADS);
      for (const auto& k : corner) {
        gl.TexCoord2f(k[2], k[3]);
        gl.Vertex2f(px + c * k[0] - s * k[1], py + s * k[0] + c * k[1]);
      }
      gl.End();
    }
  }
  if (whiteout > 0) {
    // Whiteout is in squared pixels. At 40000 and full visibility the glare is 0.9 with the sun at
    // the centre, 0.65 at 100 pixels, and gone at about 190.
    const float g = (0.9f - (sx * sx + sy * sy) / whiteout) * v;
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (g > 0.01f) {
      gl.Color3f(g, g, g);
      gl.Disable(GL_TEXTURE_2D);
      // This blend adds only to what is left below full brightness: 0.5 over 0.5 gives 0.75, so
      // bright areas don't clip.
      gl.BlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
      const float x0 = float(vp[0]), y0 = float(vp[1]), x1 = float(vp[0] + vp[2]), y1 = float(vp[1] + vp[3]);
      gl.Begin(GL_QUADS);
      gl.Vertex2f(x0, y0);
      gl.Vertex2f(x1, y0);
      gl.Vertex2f(x1, y1);
      gl.Vertex2f(x0, y1);
      gl.End();
    }
  }
  gl.Disable(GL_TEXTURE_2D);
  // Depth writes must come back on, because the mask also blocks clearing the depth buffer.
  gl.DepthMask(GL_TRUE);
}
