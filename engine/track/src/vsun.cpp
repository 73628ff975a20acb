#include <engine/track/vsun.h>

#include <tessel/qinfo.h>

#include <cstdio>

VSun::VSun()
    : flags(ENABLED),
      position{1000, 450, 400},
      direction{1000, 450, 400},
      intensity(1),
      ambient{0.2f, 0.2f, 0.2f, 1},
      diffuse{1, 1, 1, 1},
      specular{1, 1, 1, 1},
      whiteout(0),
      azimuthOffset(0),
      year(2008),
      month(7),
      day(20),
      latitude(52),
      longitude(5),
      timezone(1) {}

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
