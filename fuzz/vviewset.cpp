// Fuzz target: a HUD view file (views.ini) as a whole. The input loads into
// the view set of a stand-in car (and, with the first byte odd, into a set
// without a car reading a live-data packet); every element then takes its
// sample-and-hold steps, gives its value, integer value, needle angle, bar
// offset and text, and the set is torn down.
#include <engine/session/enginehelpers.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>

#include <tessel/qinfo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

namespace {
// Car values spread over the float range, negative and huge ones included.
class FuzzCar : public VSceneCar {
 public:
  float GetViewValue(int code) const override {
    static const float kValues[] = {0, 1, -1, 7500, 1e9f, -1e9f, 0.5f, 3.6e6f, -1500, 65432};
    return kValues[unsigned(code + seed) % (sizeof(kValues) / sizeof(kValues[0]))];
  }
  int seed = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static const bool scaled = [] {
    SetScreenScaleWindow(800, 600);
    return true;
  }();
  (void)scaled;
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  FuzzCar car;
  car.seed = size ? data[0] : 0;
  const bool withCar = !(size && (data[0] & 1));
  VViewSet set(withCar ? &car : nullptr);
  uint8_t packet[VViewSet::LIVE_DATA_BYTES] = {};
  for (size_t i = 0; i < sizeof(packet); i++) packet[i] = size ? data[i % size] : 0;
  if (!withCar) set.SetLiveData(packet);
  set.SetCarInfo(".", "fuzz", DVector3(0.1f, 0.5f, -0.2f));
  if (!set.Load(&info)) std::abort();
  if (set.GetViewCount() < 0 || set.GetViewCount() > VViewSet::MAX_VIEWS) std::abort();
  for (int s = 0; s < 3; s++) set.Update(0.04f);
  for (int v = 0; v < set.GetViewCount(); v++) {
    VView* view = set.GetView(v);
    if (view->GetElementCount() > VView::MAX_ELEMENTS) std::abort();
    for (int i = 0; i < view->GetElementCount(); i++) {
      VViewElt* e = view->GetElement(i);
      if (e->kind < VViewElt::STATIC || e->kind > VViewElt::DIGITAL) std::abort();
      (void)e->GetValue();
      (void)e->GetIntValue();
      (void)e->GetAngle();
      (void)e->GetOffset();
      char text[VViewElt::MAX_TEXT];
      e->FormatText(text);
      if (std::strlen(text) >= sizeof(text)) std::abort();
    }
  }
  return 0;
}
