// The track's sun as its settings give it: position and direction, light
// colours, intensity, whiteout and time of day. The solar-position sums and
// the time-of-day colours come with the sky.
#pragma once

#include <tessel/qstring.h>

class QInfo;

class VSun {
 public:
  enum Flags {
    ENABLED = 1,
    CLOCK_TIME = 4  // takes its time from the computer's clock
  };
  VSun();
  // The location and date keys under prefix (e.g. "gfx.sun"); absent keys
  // keep their values.
  void LoadLocation(const QInfo& info, const char* prefix);
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  void SetEnabled(bool on) { on ? flags |= ENABLED : flags &= ~ENABLED; }

  int flags;
  float position[3];
  float direction[3];
  float intensity;
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float whiteout;
  float azimuthOffset;
  float year, month, day;
  float latitude, longitude, timezone;
  qstring timeOfDay;  // "HHMM" or empty
};
