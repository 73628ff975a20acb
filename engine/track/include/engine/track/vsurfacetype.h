// VSurfaceType: how the ground of a track material behaves under a wheel:
// its kind (road, grass, kerb ...), grip and rolling resistance factors,
// bumpiness (a noise generator), steering noise, dust colour and whether
// it makes skid sounds and skid marks. The surfaces block of a track's
// special.ini defines them; the track owns them (at most 50) and binds them
// to its materials by name patterns (VTrack::LoadSurfaceTypes).
//
// Read by the wheels on the simulation thread once loaded; loaded on the
// main thread.
#pragma once

#include <engine/track/vperlin2d.h>

#include <cstdint>

class QInfo;

class VSurfaceType {
 public:
  enum Kind { ROAD, GRASS, GRAVEL, STONE, WATER, KERB, ICE, SNOW, MUD, SAND, KIND_COUNT };
  // flags
  enum : uint8_t {
    NO_SKID_SOUND = 0x1,  // skid_sound 0
    NO_SKIDMARK = 0x2,    // skidmark 0
  };

  // A road surface with grip 1 and its noise in simplex mode, four octaves.
  VSurfaceType();

  // The name of a kind ("road" ... "sand"); "unknownsurf", with a warning,
  // for any other value.
  static const char* SurfaceTypeName(int kind);

  // Reads the surface whose keys are "<path>.type", "<path>.grip_factor"
  // and so on (the pattern is the caller's); index is its place in the
  // track's list. useRoadNoise false keeps roadNoise at 0. False when the
  // type name is not one of the kinds (the surface stays a road).
  bool Load(const QInfo& info, const char* path, int index, bool useRoadNoise);

  bool MakesSkidSound() const { return !(flags & NO_SKID_SOUND); }
  bool MakesSkidmarks() const { return !(flags & NO_SKIDMARK); }

  uint8_t type = ROAD;
  uint8_t subtype = 0;
  uint8_t flags = 0;
  uint8_t index = 0;
  float gripFactor = 1;
  float rollingResistanceFactor = 1;
  float gripDeclineDriveline = 0;
  float viscosity = 0;
  float roadNoise = 0;
  float steerNoise = 0;
  float dustColour[3] = {1, 1, 1};
  VPerlin2D noise{VPerlin2D::SIMPLEX};

 private:
  void LoadNoise(const QInfo& info, const char* path);
};
