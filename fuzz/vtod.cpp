// Fuzz target: a track's time-of-day curves as VTOD::LoadBatch reads them
// (each "<name>.crv" of the track's folder, else the renderer's own, then
// the tables made from them). Bytes 0-1 (little-endian) choose which of the
// curves the track's folder holds; each chosen file holds the rest of the
// input. The others come from the renderer's curves (data/renderer/tod).
// The tables are then read across the day and past its ends. Any values
// are fine; crashes, hangs and sanitizer reports are not.
#include <engine/track/vtod.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 2 || size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;  // removed when the process ends
  static const std::string track = dir.file("track");
  const unsigned chosen = data[0] | unsigned(data[1]) << 8;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  for (int n = 0; n < VTOD::MAX_CURVE; n++) {
    const std::string file = track + "/" + VTOD::GetCurveName(n) + ".crv";
    if (chosen & (1u << n))
      testkit::WriteFile(file, text);
    else
      std::remove(file.c_str());
  }
  VTOD tod;
  tod.LoadBatch(track.c_str(), VT_SOURCE_DIR "/data/renderer/tod");
  const float hours[] = {-1e30f, -1, 0, 0.01f, 6.5f, 12, 23.99f, 24, 25, 1e30f, NAN, INFINITY};
  for (int n = 0; n < VTOD::MAX_CURVE; n++)
    for (float h : hours) (void)tod.GetValue(n, h);
  return 0;
}
