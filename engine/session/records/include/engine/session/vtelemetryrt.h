// VTelemetryRT: the binary real-time telemetry recorder. It is switched off
// in this system: its setting (telemetry_rt.enable) only reports that it is
// obsolete, and Open never opens a file. The file format stays defined for
// readers of old recordings (EncodeHeader, EncodeFrame).
//
// File: an 8-byte header, then per frame the frame counter (32-bit
// little-endian, from 1) and three records of an id byte, a big-endian
// payload and a check byte (the id and payload bytes summed modulo 256):
// id 9 the simulated time in 0.1 ms, id 18 the engine speed in rpm, id 10
// the body's z and x positions in 0.1 m (truncated towards zero) and 0.
//
// Main thread (the manager's start-up and shut-down).
#pragma once

#include <cstddef>
#include <cstdint>

class QFile;
class QInfo;
class VSceneCar;

class VTelemetryRT {
 public:
  static constexpr int HEADER_BYTES = 8;
  static constexpr int FRAME_BYTES = 4 + 6 + 6 + 14;

  // Reads telemetry_rt.enable from the main settings (null: none); a
  // non-zero value is reported as obsolete and the recorder stays off.
  explicit VTelemetryRT(const QInfo* settings = nullptr);
  ~VTelemetryRT();
  VTelemetryRT(const VTelemetryRT&) = delete;
  VTelemetryRT& operator=(const VTelemetryRT&) = delete;

  // False while disabled, which it always is.
  bool Open(const char* name);
  // One frame of the car while a file is open: the manager's simulated
  // time and the car's engine speed (its HUD value).
  void WriteFrame(const VSceneCar* car_);
  void Close();
  bool IsEnabled() const { return (flags & 1) != 0; }
  bool IsOpen() const { return file != nullptr; }

  static void EncodeHeader(uint8_t out[HEADER_BYTES]);
  // One frame: counter, time (ms), engine speed (rpm), body z and x (m).
  static void EncodeFrame(uint32_t frame, int timeMs, float rpm, float z, float x, uint8_t out[FRAME_BYTES]);

 private:
  uint32_t flags = 0;
  QFile* file = nullptr;
  const VSceneCar* car = nullptr;
  uint32_t frameCount = 0;
};
