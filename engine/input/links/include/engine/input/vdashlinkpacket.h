// VDashLinkPacket: the 164-byte live-data datagram a telemetry output sends
// (chair output type 4) and dashboards and the live run analysis read. All
// values little-endian; times ms, speeds m/s, accelerations in g.
//
//   0 "DSHD"   4 version 4100   8 gear index (0 N, 1 R, 2 first ...)
//  12 rpm     16 speed          20 reserved int16, 22 filled-from-car byte
//  24 lateral g, 28 longitudinal g (of the previous step)
//  32 race position (1 leads)   36 split time   40 pace note image + 1 (0 none)
//  44, 48 gaps ahead and behind (0)   52 track length, m   56 laps
//  60 current lap time   64 best lap time   68 bits: 0 left, 1 right
//  indicator, 2 headlights, 3 high beam, 4 speed limiter   72 reserved
//  float (the test pattern puts noise there)
//  76 throttle  80 brakes  84 clutch (reserved in older senders: 0)
//  88 handbrake  96 track preview  100 car folder[32]  132 track folder[32]
//
// Plain record; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct VDashLinkPacket {
  static constexpr int BYTES = 164;
  static constexpr int32_t VERSION = 4100;
  static constexpr int NAME_BYTES = 32;  // with the NUL
  enum : uint32_t {
    LEFT = 1u << 0,
    RIGHT = 1u << 1,
    HEADLIGHTS = 1u << 2,
    HIGH_BEAM = 1u << 3,
    LIMITER = 1u << 4
  };

  // The magic, the version and every other field 0.
  VDashLinkPacket() = default;

  int32_t gear = 0;
  float rpm = 0;
  float speed = 0;
  uint8_t fromCar = 0;
  float lateralG = 0, longitudinalG = 0;
  int32_t racePosition = 0;
  int32_t splitTime = 0;
  int32_t paceNote = 0;
  int32_t gapAhead = 0, gapBehind = 0;
  float trackLength = 0;
  int32_t laps = 0;
  int32_t lapTime = 0;
  int32_t bestLap = 0;
  uint32_t lights = 0;
  float reserved72 = 0;
  float throttle = 0, brakes = 0, clutch = 0, handbrake = 0;
  int32_t trackPreview = 0;
  // Cut to NAME_BYTES - 1 characters when encoded.
  char carFolder[NAME_BYTES] = {};
  char trackFolder[NAME_BYTES] = {};

  // Copies text into a folder field, cut to fit with its NUL.
  static void SetName(char (&field)[NAME_BYTES], const char* text);
  void Encode(uint8_t out[BYTES]) const;
  // False for a datagram of another size, magic or version.
  bool Decode(const uint8_t* data, size_t size);
  // Whether a datagram has the size, the magic "DSHD" and the version.
  static bool IsValid(const uint8_t* data, size_t size);

  // Moving values for trying a receiving display without a car, at the
  // milliseconds of a program-wide stopwatch that starts at the first call.
  void FillTestPattern();
  // The same at t ms; the two noise fields (72 and 96) come from the
  // system's generator.
  void FillTestPattern(uint32_t t);
};
