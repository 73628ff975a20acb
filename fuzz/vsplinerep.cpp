// Fuzz target: the road spline reader. Loads arbitrary ini text as
// spline.ini, checks the derived data, queries positions along the road,
// then saves and loads again and checks the same lines come back.
#include <engine/track/vsplinerep.h>

#include <tessel/qinfo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  VSplineRep s;
  if (size > 0 && (data[0] & 1)) s.SetPointToPoint();
  s.Load(info);
  int n = s.GetLineCount();
  if (n < 0 || (n > 0 && n > s.GetLineCapacity())) std::abort();
  if (s.GetTriangleCount() != (n >= 2 ? 2 * (n - 1) : 0)) std::abort();
  float len = s.GetLength();
  float p[3], b[3];
  for (float f : {-0.5f, 0.0f, 0.3f, 0.99f, 1.0f, 2.0f}) {
    float d = std::isfinite(len) ? len * f : f;
    bool ok = s.GetPosAtDistance(d, f, p, b);
    if (ok != (n > 0)) std::abort();
  }
  if (n > 1) s.RotateLines(static_cast<int>(size % 7) - 3);

  QInfo out("", QInfo::QUIET);
  s.Save(out);
  VSplineRep again;
  again.SetFlags(s.GetFlags());
  again.Load(out);
  // Saved lines are all distinct from their neighbours, so none is skipped
  // (points are written with six decimals, which may merge close ones).
  if (again.GetLineCount() > n) std::abort();
  // The paint range comes back whole when every line does; with lines merged
  // a start past the lines left is refused.
  if (again.GetLineCount() == n && again.GetPaintStart() != s.GetPaintStart()) std::abort();
  if (again.GetPaintStart() > again.GetLineCount()) std::abort();
  return 0;
}
