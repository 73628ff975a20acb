// Fuzz target: curve files (.crv). The input is read as the ini text of a
// curve file; the curve under "curve" is loaded, evaluated across and past
// its range, edited, normalised and saved back into the tree. Any values are
// fine; crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <tessel/qcurve.h>
#include <tessel/qinfo.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  QCurve c;
  c.Load(&info, "curve");
  if (c.GetCount() < 0 || c.GetCount() > c.GetCapacity() || c.GetCount() > QCurve::MAX_LOAD_POINTS)
    std::abort();
  const float xs[] = {-1e30f, -1.0f, 0.0f, 0.5f, 1.0f, 50.0f, 100.0f, 1e30f};
  for (float x : xs) {
    (void)c.GetValue(x);
    (void)c.FindIndex(x);
  }
  float at = 0;
  (void)c.GetMaxY(&at);
  (void)c.GetMinY(&at);
  for (int i = -1; i <= c.GetCount(); i++) {
    (void)c.GetPointType(i);
    (void)c.GetPoint(i);
  }
  if (c.GetCount() > 1) {
    c.SetPoint(c.GetCount() / 2, 1.0f, 2.0f);
    c.RemovePoint(0);
  }
  c.AddPoint(0.25f, 0.75f, 1);
  c.Normalize();
  c.Scale(2.0f, 0.5f);
  (void)c.GetValue(0.5f);
  c.Save(&info, "curve");
  return 0;
}
