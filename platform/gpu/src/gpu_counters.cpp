#include <platform/gpu_counters.h>

namespace platform {

const GpuCounterLibrary* OpenGpuCounters(int* result) {
  // No vendor counter library on this platform.
  if (result) *result = GpuCounterLibrary::LIBRARY_NOT_FOUND;
  return nullptr;
}

}  // namespace platform
