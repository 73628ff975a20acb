// Fuzz target: the lap records of a track's bestlaps.ini (or a driver
// profile). Any ini text must load into ten slots in ascending order with
// the empty ones last; laps entered afterwards keep the order; what is
// written back into the tree reads back the same.
#include <engine/session/vlaprecords.h>

#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

namespace {

void CheckOrder(const VLapRecords& r) {
  bool empty = false;
  for (int n = 0; n < VLapRecords::MAX_RECORDS; n++) {
    const int t = r.GetLapTime(n);
    if (t < 0) std::abort();
    if (t == 0) {
      empty = true;
      continue;
    }
    if (empty) std::abort();  // a lap after an empty slot
    if (n > 0 && t < r.GetLapTime(n - 1)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  // No file name: a save writes into the tree and fails to write a file.
  QInfo tree("", QInfo::QUIET);
  tree.ReadText(reinterpret_cast<const char*>(data), size);
  VLapRecords r;
  r.Load(&tree, "results");
  CheckOrder(r);
  if (r.IsModified()) std::abort();

  // A few laps taken from the input's first bytes.
  for (size_t i = 0; i + 4 <= size && i < 16; i += 4) {
    int32_t t;
    std::memcpy(&t, data + i, 4);
    const int before = r.GetLapTime(VLapRecords::MAX_RECORDS - 1);
    const bool in = r.Insert(t, "fuzz", "fz");
    if (in && t <= 0) std::abort();
    if (!in && t > 0 && (before == 0 || t < before)) std::abort();
    CheckOrder(r);
  }
  if (r.IsModified()) {
    // The tree has no file: the save fails at the latest at the write and
    // the records stay modified. What could be stored reads back the same.
    if (r.Save(&tree, "results") || !r.IsModified()) std::abort();
    if (!r.Store(&tree, "results")) return 0;
    VLapRecords back;
    back.Load(&tree, "results");
    for (int n = 0; n < VLapRecords::MAX_RECORDS; n++) {
      if (back.GetLapTime(n) != r.GetLapTime(n) || back.GetDate(n) != r.GetDate(n) ||
          back.GetFlags(n) != r.GetFlags(n))
        std::abort();
    }
  }
  return 0;
}
