// PLivePacket: the fields of a 164-byte live-data datagram that the run
// analysis reads (little-endian): "DSHD", int32 version 4100 at 4, int32
// gear at 8, float speed (m/s) at 16, lateral and longitudinal acceleration
// (m/s^2) at 24 and 28, int32 time (ms) at 60, floats throttle, brakes and
// clutch (0..1) at 76, 80 and 84.
#pragma once

#include <cstddef>
#include <cstdint>

struct PLivePacket {
  static constexpr int32_t VERSION = 4100;

  int32_t gear = 0;
  float speed = 0;
  float accLateral = 0;
  float accLongitudinal = 0;
  int32_t timeMs = 0;
  float throttle = 0;
  float brakes = 0;
  float clutch = 0;

  // False for a datagram of another size, magic or version.
  bool Parse(const uint8_t* data, size_t size);
  // The 164-byte datagram of these fields (every other byte 0), as a
  // telemetry output sends it.
  void Write(uint8_t* out) const;
};
