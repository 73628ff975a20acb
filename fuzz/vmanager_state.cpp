// The state file: any input loaded into the manager's clock. A file that
// holds the clock's two values (non-negative) sets them; any other leaves
// the clock as it was.
#include <engine/session/vmanager.h>
#include <engine/session/vtime.h>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  static VManager* manager = nullptr;
  if (!manager) {
    manager = new VManager(0);
    manager->Create();
  }
  if (size > 4096) return 0;
  const char* path = "fuzz_vmanager_state.sav";
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  VTime* time = manager->GetTime();
  time->SetLastSimTime(1);
  const int before = time->GetSimTime(), beforeLast = time->GetLastSimTime();
  if (manager->LoadState(path)) std::abort();  // the scene's part never loads
  int32_t t = before, last = beforeLast;
  if (size >= 8) {
    int32_t a, b;
    std::memcpy(&a, data, 4);
    std::memcpy(&b, data + 4, 4);
    if (a >= 0 && b >= 0) t = a, last = b;
  }
  if (time->GetSimTime() != t || time->GetLastSimTime() != last) std::abort();
  std::remove(path);
  return 0;
}
