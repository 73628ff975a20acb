// QPMD: an analog input board (four analog inputs with a per-channel
// calibration, two 8-bit digital input ports, two analog outputs, a
// background scan) read through its vendor's library, loaded by name, with
// an optional input thread that polls the board. Settings come from the
// controls file under a prefix (controllers.pmd).
//
// No vendor library: the board is reported and disabled (not a fatal
// stop), and every getter answers 0 (the console's "calibrate" then finds
// no board). The input thread shares its readings through atomics, pauses
// 1 ms a pass, and is always joined before the board goes.
//
// Getters from any thread; the rest from the thread that made the board.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class QInfo;
class QThread;

namespace platform {
class DaqBoardLibrary;
}

class QPMD {
 public:
  enum : uint32_t { ENABLED = 1u << 0, CALIBRATING = 1u << 1, RUN_THREAD = 1u << 2, DEBUG_TIMING = 1u << 3 };
  typedef std::unique_ptr<platform::DaqBoardLibrary> (*Loader)(const char* name);

  // The library's loader (null: the platform's); a library no board uses
  // is dropped. For tests.
  static void SetLoader(Loader loader);

  // Without a tree: enabled with the defaults.
  QPMD(const QInfo* info, const char* prefix);
  ~QPMD();
  QPMD(const QPMD&) = delete;
  QPMD& operator=(const QPMD&) = delete;

  int GetDigitalState(int bit) const;
  // Calibrated: 0 .. 1000 over the channel's range.
  int GetAnalogState(int channel) const;
  int GetRawAnalogState(int channel) const;
  void SetAnalogOut(int channel, int value);
  void StartCalibration(int channel);
  void StopCalibration();
  // Stores the calibration under controllers.pmd.analogN.min/max and writes
  // the tree.
  void SaveCalibration(QInfo* controls);
  void FlashLED();
  void StartScan();
  void StopScan();
  void UpdateDigital();
  // channel -1: all four.
  void UpdateAnalog(int channel);

  bool IsEnabled() const { return (flags.load() & ENABLED) != 0; }
  // The console's "pmd on" / "pmd off".
  void SetEnabled(bool on) {
    if (on)
      flags.fetch_or(ENABLED);
    else
      flags.fetch_and(~ENABLED);
  }
  bool IsDebugTiming() const { return (flags.load() & DEBUG_TIMING) != 0; }
  bool IsCalibrating() const { return (flags.load() & CALIBRATING) != 0; }
  int GetAnalogChannels() const { return analogChannels; }
  int GetAnalogChannelsPerUpdate() const { return analogChannelsPerUpdate; }
  int GetRangeCode() const { return rangeCode; }
  int GetBoardNumber() const { return boardNumber; }
  int GetCalibrationMin(int c) const { return c >= 0 && c < 4 ? calMin[c].load() : 0; }
  int GetCalibrationMax(int c) const { return c >= 0 && c < 4 ? calMax[c].load() : 0; }
  bool HasThread() const { return thread != nullptr; }
  static const char* ScanStatusName(int status);

 private:
  static void ThreadMain(void* self);
  void Check(const char* name, int code);
  bool LoadLibrary();

  std::atomic<uint32_t> flags{0};
  int32_t boardNumber = 0, rangeCode = 0, timePerUpdate = 20;
  int32_t analogChannelsPerUpdate = 4, analogChannels = 4, digitalPorts = 2;
  std::unique_ptr<QThread> thread;
  std::atomic<bool> stop{false};
  std::atomic<int32_t> calibratingChannel{0};
  std::atomic<int32_t> digital[16] = {};
  std::atomic<int32_t> raw[4] = {};
  std::atomic<int32_t> calMin[4] = {}, calMax[4] = {};
  int32_t nextChannel = 0;
  int64_t lastBusyReport = -1000;
  uint8_t scanBuffer[512] = {};
  bool usesLibrary = false;
};
