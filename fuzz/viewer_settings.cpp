// Fuzz target: the tyre viewer's settings file (gripscope.ini) as the
// viewer reads what it starts from: the last car must come out a plain
// name (a folder under data/cars) or nothing, and the car of that name is
// loaded into a graph (from the working folder, which holds no cars).
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qrect.h>
#include <tessel/qstring.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "tyregraph.h"
#include "viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo settings("", QInfo::QUIET);
  settings.ReadText(reinterpret_cast<const char*>(data), size);
  // The window and the graph area, as the start-up reads them.
  const QRect window(settings.GetInt("resolution.x", 0), settings.GetInt("resolution.y", 0),
                     settings.GetInt("resolution.width", 640), settings.GetInt("resolution.height", 480));
  const QRect area(15, 32, settings.GetInt("view.width", 512), settings.GetInt("view.height", 512));
  (void)window;
  (void)area;
  const qstring car = LastCarSetting(settings);
  if (!car.IsEmpty() && !QIsPlainName(car.cstr())) std::abort();
  TyreGraph graph(0);
  graph.LoadCar(car.cstr());
  return 0;
}
