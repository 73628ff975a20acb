// DNVidia: the GPU's performance counters, read once per painted frame and
// kept for display. Without a counter library (always on Linux) the object
// stays disabled and every call does nothing; the frame rate is still shown
// by DFPS.
//
// Main thread only.
#pragma once

#include <platform/gpu_counters.h>
#include <tessel/qstring.h>

#include <cstdint>

class DNVidia {
 public:
  static constexpr int MAX_COUNTERS = 100;
  struct Counter {
    qstring name;
    uint64_t value = 0;
    uint64_t cycles = 0;
    qstring text;  // "GPU Bottleneck": the limiting unit
  };

  // With enable the counter library is opened and its counters listed. A
  // library may be handed in (tests); null asks the platform for one.
  explicit DNVidia(bool enable, const platform::GpuCounterLibrary* library = nullptr);
  ~DNVidia();
  DNVidia(const DNVidia&) = delete;
  DNVidia& operator=(const DNVidia&) = delete;

  void AddCounter(const char* name);
  void AddDefaultCounters();
  // One sample of every added counter.
  void Update();
  // Passes the library needs; 0 when disabled.
  int BeginExperiment();
  void EndExperiment();
  void BeginPass(int pass);
  void EndPass(int pass);

  bool IsEnabled() const { return enabled != 0; }
  int GetCounterCount() const { return counters; }
  const Counter& GetCounter(int i) const { return counter[i]; }

  // The text of a result code.
  static const char* ResultText(int code);

 private:
  // Reports a non-zero result of an operation; answers whether it was 0.
  static bool Check(const char* operation, int result);
  static bool ListCounter(int index, const char* name, void* user);

  uint8_t enabled;
  Counter counter[MAX_COUNTERS];
  int32_t counters;
  const platform::GpuCounterLibrary* lib;
};
