/*
 * Reads one surface type from a settings tree: its kind, grip and resistance values, road noise,
 * dust colour and skid flags. Load() does the reading below the given path and hands the noise
 * generator's setup to LoadNoise(). Missing keys take neutral defaults, so a sparse entry still
 * loads.
 */
#include <engine/track/vsurfacetype.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>

#include <string>

namespace {

constexpr const char* kKindNames[VSurfaceType::KIND_COUNT] = {"road", "grass", "gravel", "stone", "water",
                                                              "kerb", "ice",   "snow",   "mud",   "sand"};

std::string Key(const char* path, const char* name) {
  return std::string(path) + "." + name;
}

// Up to four numbers of a key, missing ones 0; how many come before the
// first 0 (or all four).
int ReadOctaveValues(const QInfo& info, const std::string& key, float* out) {
  static const float zero[VPerlin2D::MAX_OCTAVES] = {0, 0, 0, 0};
  info.GetFloats(key.c_str(), VPerlin2D::MAX_OCTAVES, out, zero);
  // The values 0.5, 2, 0, 8 count as 2, because the first 0 ends the list.
  int n = 0;
  while (n < VPerlin2D::MAX_OCTAVES && out[n] != 0) n++;
  return n;
}

}  // namespace

VSurfaceType::VSurfaceType() = default;

const char* VSurfaceType::SurfaceTypeName(int kind) {
  if (kind < 0 || kind >= KIND_COUNT) {
    qwarn("VSurfaceType:SurfaceTypeName(%d) out of range", kind);
    return "unknownsurf";
  }
  return kKindNames[kind];
}

// Returns whether the kind was recognised. An unknown kind is only warned about: the type keeps
// its earlier value and all other settings are still read. The index is stored in 8 bits, so it
// has to lie in 0 to 255.
bool VSurfaceType::Load(const QInfo& info, const char* path, int index_, bool useRoadNoise) {
  index = uint8_t(index_);
  qstring name;
  info.GetString(Key(path, "type").c_str(), name, "");
  name.ToLower();
  bool known = false;
  for (int k = 0; k < KIND_COUNT && !known; k++) {
    if (name == kKindNames[k]) {
      type = uint8_t(k);
      known = true;
    }
  }
  if (!known) qwarn("VTrack:LoadSurfaceTypes(); type '%s' not recognized", name.cstr() ? name.cstr() : "");

  subtype = uint8_t(info.GetInt(Key(path, "subtype").c_str(), 0));
  gripFactor = info.GetFloat(Key(path, "grip_factor").c_str(), 1);
  gripDeclineDriveline = info.GetFloat(Key(path, "grip_decline_driveline").c_str(), 0);
  rollingResistanceFactor = info.GetFloat(Key(path, "rolling_resistance_factor").c_str(), 1);
  viscosity = info.GetFloat(Key(path, "viscosity").c_str(), 0);
  roadNoise = useRoadNoise ? info.GetFloat(Key(path, "road_noise").c_str(), 0) : 0;
  LoadNoise(info, path);
  steerNoise = info.GetFloat(Key(path, "steer_noise").c_str(), 0);
  static const float white[3] = {1, 1, 1};
  info.GetFloats(Key(path, "dust_color").c_str(), 3, dustColour, white);
  // These flags are only ever added here, so Load() expects an object without flags from an
  // earlier load. A missing key counts as 1 and sets nothing.
  if (info.GetInt(Key(path, "skid_sound").c_str(), 1) == 0) flags |= NO_SKID_SOUND;
  if (info.GetInt(Key(path, "skidmark").c_str(), 1) == 0) flags |= NO_SKIDMARK;
  return known;
}

void VSurfaceType::LoadNoise(const QInfo& info, const char* path) {
  float values[VPerlin2D::MAX_OCTAVES];
  const int count = ReadOctaveValues(info, Key(path, "road_noise_frequency"), values);
  // Without frequencies the generator keeps its own.
  if (count == 0) return;
  for (int j = 0; j < count; j++) noise.SetFrequency(j, values[j]);
  noise.SetOctaves(count);
  // The buffer is reused, so the frequencies must have been handed over before this point. Octaves
  // without an amplitude keep the one they had.
  const int amplitudes = ReadOctaveValues(info, Key(path, "road_noise_amplitude"), values);
  for (int k = 0; k < amplitudes; k++) noise.SetAmplitude(k, values[k]);
  if (amplitudes != count)
    qwarn(
        "Surfacetype %d road_noise_frequency and road_noise_amplitude don't have the same parameter "
        "count.",
        int(index));
  static const float zero[VPerlin2D::MAX_OCTAVES] = {0, 0, 0, 0};
  info.GetFloats(Key(path, "road_noise_threshold").c_str(), VPerlin2D::MAX_OCTAVES, values, zero);
  // All four thresholds are set, since 0 is a value here and not the end of the list.
  for (int k = 0; k < VPerlin2D::MAX_OCTAVES; k++) noise.SetThreshold(k, values[k]);
}
