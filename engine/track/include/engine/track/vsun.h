// VSun: the track's sun. It holds the track's place, date and time of day
// (seconds after midnight); setting the time computes the true sun direction
// there (SolarPositionRecord), takes the light colours and the sky values of
// that hour from the time-of-day curves and switches the headlights at
// night. The time stands still, runs on a fast clock (a factor times real
// time), follows the computer's clock, or sweeps over a timed race (the
// day/night ramp). Every painted frame the sun tests whether the camera sees
// it and paints a lens flare and a glare over the view.
//
// Owned by the track (made by its special settings loader). What it needs of
// the engine (main settings, curves, scene graph, cars, race, main camera)
// comes through the VTrackEngine given at construction; without one (or with
// parts missing) every call still runs and touches only the sun.
//
// Frame road of a host:
//   per 1 ms simulation step  Update(0.001)      (may be the physics thread)
//   per frame                 HandleTimeOfDay()  (scene update)
//   after the 3-D world       TestVisibility()   (GL context current)
//   2-D overlay pass          PaintFlare()       (GL context current)
// Everything else runs on the main thread; Update writes only the smoothed
// visibility, which painting reads.
#pragma once

#include <dynel/ppidcontroller.h>
#include <tessel/qstring.h>

class DBitMapTexture;
class PRamp;
class QInfo;
class QTimer;
class VTrackEngine;

class VSun {
 public:
  enum Flags {
    VISIBLE = 1,     // seen by the camera this frame
    FAST_CLOCK = 2,  // the fast clock runs
    CLOCK_TIME = 4,  // takes its time from the computer's clock
    ENABLED = 8,
    DAY_NIGHT_RAMP = 16  // sweeps the time over a timed race
  };
  static constexpr int MAX_FLARE_TEXTURES = 5;
  static constexpr int MAX_FLARES = 8;
  // Distance along the direction of the point projected for the flare.
  static constexpr float PROJECT_DISTANCE = 3000;

  // The defaults only (no settings, no images).
  VSun();
  // The defaults, then the main settings (fx.sun.*, ini.auto_lights,
  // resolution.*) and, with a GL context current, the flare images
  // "data/images/flare0.bmp" to "flare4.bmp". engine may be null.
  explicit VSun(VTrackEngine* engine);
  ~VSun();
  VSun(const VSun&) = delete;
  VSun& operator=(const VSun&) = delete;

  // The location and date keys under prefix (e.g. "gfx.sun").
  void LoadLocation(const QInfo& info, const char* prefix);

  // Seconds after midnight; a time outside 0..86399 is warned about and
  // used as given. Direction, colours, sky values and headlights follow.
  // restartFastClock: a running fast clock continues from the new time.
  void SetTimeOfDay(int t, bool restartFastClock);
  // "HHMM" (e.g. "1430").
  void SetTimeHHMM(const char* text);
  // Whether a time has been set since construction (a start time of the
  // settings, the track's gfx.time, the fast clock).
  bool HasTimeOfDay() const { return timeSet; }
  // Once per frame: the day/night ramp while a timed race runs, else the
  // fast clock when it runs.
  void HandleTimeOfDay();
  // Once per simulation step: the visibility smoother follows the visible
  // flag over dt seconds.
  void Update(float dt);
  // After the 3-D world is painted (GL context current).
  void TestVisibility();
  // In the 2-D overlay pass (GL context current).
  void PaintFlare();

  void StartFastClock();
  void SetFastTime(float factor);
  void StopFastTime();
  bool IsFastClockRunning() const { return (flags & FAST_CLOCK) != 0; }
  float GetFastFactor() const { return fastFactor; }

  void SetDirection(float x, float y, float z);
  void SetFlare(bool on) { flareOn = on; }
  bool IsFlareOn() const { return flareOn; }
  // "HH:MM:SS" of the time of day.
  void GetTimeString(qstring& out) const;

  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  void SetEnabled(bool on) { on ? flags |= ENABLED : flags &= ~ENABLED; }
  bool IsVisible() const { return (flags & VISIBLE) != 0; }
  float GetVisibility() const { return visibilitySmoother.GetOutput(); }
  // The scene sets 0 when the camera changes, so that the flare fades in.
  void SetVisibility(float v) { visibilitySmoother.SetOutput(v); }
  // The day/night ramp's value (0 without a ramp).
  float GetRampValue() const;
  int GetTimeOfDay() const { return timeOfDay; }
  const float* GetDirection() const { return direction; }
  const float* GetPosition() const { return position; }
  const float* GetScreen() const { return screen; }
  // The "night" curve at the current hour (0 by day) and whether the cars'
  // headlights are on because of it; the car presentation reads these.
  float GetNight() const { return night; }
  bool AreHeadlightsOn() const { return headlights; }
  // The track's sky colour (four floats, owned by the track) that follows
  // the ambient colour; null for none.
  void SetSkyColour(float* rgba) { skyColour = rgba; }
  // The flare image of a slot (null when it could not be read).
  DBitMapTexture* GetFlareTexture(int slot) const;
  // Replaces a flare slot's texture (the sun takes the reference given);
  // out-of-range slots are refused.
  void SetFlareTexture(int slot, DBitMapTexture* texture);

  int flags;
  float position[3];
  float direction[3];  // unit, towards the sun, y up, north -z, east +x
  float intensity;
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float globalColour[4];
  float whiteout;       // glare spread; 0 paints no glare
  float azimuthOffset;  // degrees
  float year, month, day;
  float latitude, longitude, timezone;  // degrees (north, east), hours
  int visibilityMethod;                 // 0 direction only, 1 also the depth buffer
  int rampStart, rampEnd;               // minutes after midnight
  float flareLength[MAX_FLARES];
  float flareSize[MAX_FLARES];   // half-size, units of 128 pixels
  int flareTexture[MAX_FLARES];  // 0..MAX_FLARE_TEXTURES-1
  float screen[3];               // projected window position of the sun

 private:
  void Defaults();
  void LoadSettings(const QInfo& main);
  void LoadFlareImages();
  void DeleteFastClock();
  void ApplyNight(float value);

  VTrackEngine* engine = nullptr;
  DBitMapTexture* flareTextures[MAX_FLARE_TEXTURES] = {};
  PRamp* dayNightRamp = nullptr;
  QTimer* fastClock = nullptr;
  float fastFactor = 0;
  int timeOfDay = 43200;
  bool timeSet = false;
  bool flareOn = true;
  bool autoLights = false;
  bool headlights = false;
  float night = 0;
  int resolution[2] = {0, 0};  // resolution.width, .height; 0 for the viewport's
  float* skyColour = nullptr;
  PPidController visibilitySmoother;
};
