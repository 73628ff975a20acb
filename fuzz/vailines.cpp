// Fuzz target: a computer driver's AI line file. Byte 0 gives the number of
// lines the road has (0..63), byte 1 the car's top speed and the smoothing
// width; the rest is the file, read as the car's own file or (byte 0 odd)
// as the track's default file over lines built from a straight road. The
// lines are then smoothed across the finish and must stay finite.
#include <engine/session/vailines.h>
#include <engine/track/vsplinerep.h>

#include <testkit/files.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"

namespace {
std::string g_dir;

// The scratch folder goes with the process.
void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

const std::string& Folder() {
  if (g_dir.empty()) {
    g_dir = (std::filesystem::temp_directory_path() / ("vt-fuzz-vailines-" + std::to_string(::getpid())))
                .string();
    std::filesystem::create_directories(g_dir + "/ai");
    std::atexit(RemoveFolder);
  }
  return g_dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 2 || size > fuzz::kMaxInput) return 0;
  const int lines = data[0] % 64;
  const bool useDefault = (data[0] & 1) != 0;
  const std::string dir = Folder();
  std::filesystem::remove(dir + "/ai/car.ini");
  std::filesystem::remove(dir + "/ai/default.ini");
  testkit::WriteFile(dir + (useDefault ? "/ai/default.ini" : "/ai/car.ini"),
                     std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  VSplineRep spline;
  spline.Reserve(lines);
  for (int i = 0; i < lines; i++) {
    VSplineLine l;
    l.left[2] = l.right[2] = float(i) * 5;
    l.right[0] = 10;
    spline.AddLine(l);
  }
  if (lines > 1) spline.BuildAll();
  VAILines ai;
  ai.FromSpline(spline);
  ai.Load(dir.c_str(), "fuzz", "car", float(data[1]));
  ai.SmoothStartFinish(data[1] % 20);
  for (int i = 0; i < ai.GetCount(); i++) {
    const VAILine& l = *ai.GetLine(i);
    if (!std::isfinite(l.uRacing) || !std::isfinite(l.uOvertake)) std::abort();
  }
  return 0;
}
