// Ghost files: read into a ghost, played at times around and beyond its
// keys, and written back, which must give the bytes of what was read.
#include <engine/session/vghost.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VGhost* ghost = new VGhost();
  ghost->Clear();
  if (!ghost->LoadFromMemory(data, size, "fuzz")) {
    if (ghost->GetKeyCount() != 0 || ghost->GetLapTime() != 0) std::abort();  // a failed load changed it
    return 0;
  }
  VGhostKey key;
  const int last = ghost->GetKeyCount() * ghost->GetInterval();
  for (int t : {-1, 0, 50, last / 2, last, last + 999}) ghost->Interpolate(t, &key);
  std::vector<uint8_t> out;
  ghost->SaveToMemory(&out);
  const size_t keyBytes = size_t(ghost->GetKeyCount()) * VGhostKey::FILE_SIZE;
  // The header's count is clipped to 6000 keys; everything else reads back.
  if (out.size() != size_t(VGhost::HEADER_SIZE) + keyBytes ||
      std::memcmp(out.data() + 12, data + 12, 8 + keyBytes) != 0)
    std::abort();
  return 0;
}
