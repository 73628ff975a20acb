// GPU performance counters as a vendor's counter library offers them: a
// result code per call (0 success), counters enumerated and added by name,
// one sample of all added counters at a time, experiments of several passes,
// and the name of the unit that limits the GPU.
//
// No such library exists on Linux: OpenGpuCounters answers null with the
// result "library not found" and the callers' not-present paths run. Tests
// hand their own table to the callers.
#pragma once

#include <cstdint>

namespace platform {

struct GpuCounterLibrary {
  // Result codes shared by every call.
  enum Result {
    OK = 0,
    ERROR_DRIVER_MISMATCH = 2,
    ERROR_NOT_INITIALIZED = 3,
    FAILURE = -1,
    LIBRARY_NOT_FOUND = -2,
    NO_IMPLEMENTATION = -3,
    FAILURE_32BIT_ON_64BIT = -4,
    FAILURE_DISABLED = -5,
  };
  // Called per counter by enumerateCounters with its 1-based index and name;
  // answering false stops the walk.
  typedef bool (*EnumCallback)(int index, const char* name, void* user);

  int (*init)();
  int (*shutdown)();
  int (*getNumCounters)(int* count);
  int (*enumerateCounters)(EnumCallback callback, void* user);
  int (*addCounterByName)(const char* name);
  int (*sample)();
  int (*getCounterValueByName)(const char* name, uint64_t* value, uint64_t* cycles);
  // The limiting unit for a bottleneck value, into a buffer of size bytes.
  int (*getGpuBottleneckName)(uint64_t value, char* name, int size);
  int (*beginExperiment)(int* passes);
  int (*endExperiment)();
  int (*beginPass)(int pass);
  int (*endPass)(int pass);
};

// The installed counter library, or null with *result set to why not.
const GpuCounterLibrary* OpenGpuCounters(int* result);

}  // namespace platform
