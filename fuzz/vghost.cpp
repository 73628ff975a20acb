// Ghost files: read into a ghost, played at times around and beyond its
// keys, and written back, which must give the bytes of what was read. The
// same bytes as a track's ghost file, loaded by name as "ghost load" does
// (VGhostSet::LoadPlayback, VGhost::Load), must load alike.
#include <engine/session/vghost.h>
#include <engine/session/vghostset.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VGhost* ghost = new VGhost();
  static testkit::TempDir track;  // removed when the process ends
  static VGhostSet* set = new VGhostSet();
  testkit::WriteFile(track.file("ghosts/fuzz.ghost"), std::string(reinterpret_cast<const char*>(data), size));
  const bool byName = set->LoadPlayback(track.path().c_str(), "fuzz");
  ghost->Clear();
  const bool read = ghost->LoadFromMemory(data, size, "fuzz");
  if (byName != read || (read && set->GetPlayback()->GetKeyCount() != ghost->GetKeyCount())) std::abort();
  if (!read) {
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
