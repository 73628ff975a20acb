// Fuzz target: a track's road spline as the map overlay reads it by the
// track's name (VMinimap::Load: "spline.ini" of data/tracks/<name>/, the
// middle of every cross-section), then the same road fitted into the map
// area and drawn into the map texture (with a display), and every loaded
// point put onto the map. The input is the spline file. Any values are
// fine; crashes, hangs and sanitizer reports are not.
#include <engine/session/vminimap.h>
#include <engine/track/vsplinerep.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "gl_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  // The working folder while the process lives; removed when it ends.
  static testkit::TempDir dir(true);
  fuzz::OpenGraphics();
  static const std::string file = dir.file("data/tracks/fuzz/spline.ini");
  testkit::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
  VMinimap map(false);
  const bool loaded = map.Load("fuzz");
  if (loaded != (map.GetPointCount() > 0)) std::abort();
  QInfo info(file.c_str(), QInfo::QUIET);
  VSplineRep road;
  road.Load(info);
  map.SetRoad(&road);
  if (map.Fit()) {
    map.Build();
    for (int i = 0; i < map.GetPointCount(); i++) {
      float x, z, tx, ty;
      map.GetPoint(i, &x, &z);
      map.WorldToTexel(x, z, &tx, &ty);
    }
  }
  return 0;
}
