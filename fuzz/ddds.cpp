// Fuzz target: the DDS reader (DDDS). Reads arbitrary bytes as a DDS file
// held in memory, then checks what it kept: levels within the table, each
// level's bytes matching its size, and every level decodable to pixels.
// No OpenGL: uploading is not the reader's part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <marl/ddds.h>
#include <tessel/qfile.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  QFile f("fuzz.dds", bytes.data(), int(bytes.size()));
  DDDS d;
  if (!d.Load(&f, "fuzz.dds")) return 0;

  if (d.GetLevelCount() < 1 || d.GetLevelCount() > DDDS::MAX_LEVELS) std::abort();
  if (d.GetWidth() < 1 || d.GetHeight() < 1) std::abort();
  for (int l = 0; l < d.GetLevelCount(); l++) {
    int w, h;
    DDDS::LevelSize(d.GetWidth(), d.GetHeight(), l, &w, &h);
    const int blocks = ((w + 3) / 4) * ((h + 3) / 4);
    const int want = d.GetPixelKind() == DDDS::PIXELS_RGBA ? w * h * 4 : blocks * d.GetBlockSize();
    if (!d.GetLevelData(l) || d.GetLevelSize(l) != want) std::abort();
    // Each level's bytes came from the file (the decoded form is larger).
    if (d.GetPixelKind() == DDDS::PIXELS_BLOCKS && size_t(want) > size) std::abort();
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    if (!d.DecodeLevel(l, rgba.data())) std::abort();
  }
  return 0;
}
