// WorldShaderParams: the sixteen values of sky, exposure and atmosphere that
// the renderer hands to GPU programs, and the track's wind. The scene owns
// the record and sets the defaults; the track's settings, the time of day,
// the environment and the race scene write the words, and each view's auto
// exposure writes words 0 and 1.
#pragma once

struct WorldWind;

struct WorldShaderParams {
  // Word indices.
  enum {
    LUMINANCE = 0,        // measured by the auto exposure
    EXPOSURE = 1,         // auto exposure or "gfx.exposure"
    EXPOSURE_FACTOR = 2,  // "gfx.exposure_factor"
    RAYLEIGH = 3,
    MIE = 4,
    EXTINCTION = 5,
    SUN_INTENSITY = 6,
    SUN_DIRECTION = 7,  // 7, 8, 9
    CLOUDS = 10,
    CLOUD_HEIGHT = 11,
    CLOUD_SPEED = 12,  // 12, 13
    SUNNY = 14,
    NIGHT = 15,
    WORDS = 16
  };

  float word[WORDS];
  // The track's wind (owned), or none.
  WorldWind* wind;

  // The scene's defaults; word 2 starts at 1.0 (the track's default).
  WorldShaderParams();
  ~WorldShaderParams();
  WorldShaderParams(const WorldShaderParams&) = delete;
  WorldShaderParams& operator=(const WorldShaderParams&) = delete;
  // Replaces the wind (the old one is deleted).
  void SetWind(WorldWind* w);
};
