// VGhost: one lap of a car sampled every `interval` ms of its lap time, as
// recorded from the local car, copied between ghosts when a lap is the best
// so far, played back onto the ghost car and kept in ghost files.
//
// A ghost file ("GHST", little-endian):
//
//   offset  size        content
//   0       4           "GHST"
//   4       4           version, int32: 1
//   8       4           key count, int32
//   12      4           lap time (ms), int32
//   16      4           "DATA"
//   20      52 per key  the keys (VGhostKey::FILE_SIZE each)
//
// The interval and the time offset are not stored; a loading ghost keeps
// its own. Times are ms of simulated time. Not thread-safe: the scene's
// step records and plays, the console saves and loads between steps.
#pragma once

#include <marl/dquaternion.h>
#include <marl/dvector3.h>

#include <cstdint>
#include <memory>
#include <vector>

class VSceneCar;

// One sample of the car (also the record of the file).
struct VGhostKey {
  static constexpr int FILE_SIZE = 52;
  enum : int32_t { FLAG_BRAKING = 0x1 };  // the brake lights are on

  DVector3 position;        // body, world metres
  DQuaternion orientation;  // body, w x y z
  int32_t flags = 0;
  float suspension[4] = {};   // lengths of the first four suspensions, m
  float roadPosition = 0.5f;  // the front axle across the road, 0..1 (0.5 centre)

  // The neutral key: the origin, no rotation, no flags, centred.
  static VGhostKey Neutral() { return VGhostKey(); }
};

class VGhost {
 public:
  static constexpr int MAX_KEYS = 6000;
  static constexpr int VERSION = 1;
  static constexpr int HEADER_SIZE = 20;
  static constexpr int DEFAULT_INTERVAL = 100;  // ms

  VGhost();
  ~VGhost();
  VGhost(const VGhost&) = delete;
  VGhost& operator=(const VGhost&) = delete;

  // Key count and lap time 0.
  void Clear();
  // Takes the other's key count, interval and lap time and its keys.
  void CopyFrom(const VGhost& other);
  bool IsKeyTime(int t) const { return interval > 0 && t % interval == 0; }
  // The car's state now (through VSceneCar::GetGhostKey).
  static void GetKey(const VSceneCar* car, VGhostKey* key);
  // Stores the key at index t / interval; beyond the last key (or before
  // the first) the key is dropped with a warning.
  void Record(int t, const VGhostKey& key);
  // The key at lap time t (plus the time offset): between the two keys
  // around it; after the last key the last key holds; before the first key
  // and for an empty ghost the neutral key.
  void Interpolate(int t, VGhostKey* out) const;
  // Puts the car in the key's state (through VSceneCar::ApplyGhostKey).
  static void Apply(const VGhostKey& key, VSceneCar* car);
  void SetVisible(bool on) { visible = on ? 1 : 0; }
  bool IsVisible() const { return visible != 0; }

  // The ghost file; false with a warning on failure. A failed load leaves
  // the ghost as it was.
  bool Save(const char* path) const;
  bool Load(const char* path);
  // The same from and into bytes (Load's checks; name is for the warnings).
  bool LoadFromMemory(const uint8_t* data, size_t size, const char* name);
  void SaveToMemory(std::vector<uint8_t>* out) const;

  int GetKeyCount() const { return keyCount; }
  const VGhostKey& GetKeyAt(int i) const { return keys[i]; }
  int GetInterval() const { return interval; }
  void SetInterval(int ms) { interval = ms > 0 ? ms : 1; }
  int GetLapTime() const { return lapTime; }
  void SetLapTime(int ms) { lapTime = ms; }
  int GetTimeOffset() const { return timeOffset; }
  void SetTimeOffset(int ms) { timeOffset = ms; }

 private:
  std::unique_ptr<VGhostKey[]> keys;
  int interval = DEFAULT_INTERVAL;
  int keyCount = 0;
  int lapTime = 0;
  int timeOffset = 0;
  int visible = 1;
};
