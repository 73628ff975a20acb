// Fuzz target: the tyre viewer reading a car. The input is a car.ini; it is
// loaded the way the viewer opens a car (data/cars/<car>/car.ini under the
// working folder, four wheels with whatever import_file they name, the
// sample tyre property file beside it), then every wheel is sampled by the
// three graphs over both horizontal ranges, at a few operating points, and
// written as the ASCII table and the car-file block. Any output is fine;
// crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <engine/vehicle/vtiremodel.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"
#include "tyreexport.h"
#include "tyregraph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  // The scratch folder is the installation: the viewer finds the car there
  // (the working folder stays the fuzzer's), and what an import may reach
  // is scratch too.
  static testkit::TempDir dir;
  static bool once = [] {
    fuzz::Quiet();
    setenv("VORTA", dir.path().c_str(), 1);
    testkit::WriteFile(dir.file("data/cars/fuzzed_car/sample.tir"),
                       testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/sample.tir"));
    return true;
  }();
  (void)once;
  if (!testkit::WriteFile(dir.file("data/cars/fuzzed_car/car.ini"),
                          std::string_view(reinterpret_cast<const char*>(data), size)))
    return 0;

  static TyreGraph fx(TyreGraph::KIND_FX), fy(TyreGraph::KIND_FY), mz(TyreGraph::KIND_MZ);
  TyreGraph* graphs[3] = {&fx, &fy, &mz};
  fx.LoadCar("fuzzed_car");
  fy.CopyTyres(fx);
  mz.CopyTyres(fx);
  // Load (N), slip ratio, slip angle (deg), camber (deg): the sliders' ends
  // and the defaults.
  static const float kPoints[][4] = {
      {2500.0f, 0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, -100.0f, -10.0f}, {30000.0f, 1.0f, 100.0f, 10.0f}};
  for (int w = 0; w < TyreGraph::WHEELS; w++) {
    for (TyreGraph* g : graphs) g->SelectWheel(w);
    for (const auto& p : kPoints) {
      for (TyreGraph* g : graphs)
        for (int wheel = 0; wheel < TyreGraph::WHEELS; wheel++) {
          VTireModel* t = g->GetTyre(wheel);
          t->SetLoadN(p[0]);
          t->SetSlipRatioFraction(p[1]);
          t->slipAngle = p[2];
          t->camber = p[3];
        }
      for (bool zoom : {true, false})
        for (TyreGraph* g : graphs) {
          const float x =
              g->GetKind() == TyreGraph::KIND_FX ? (zoom ? 2.0f : 10.0f) : (zoom ? 20.0f : 180.0f);
          g->SetXRange(-x, x);
          g->Sample();
        }
    }
    std::string out = TyreExport::AsciiTable(fx.GetTyre(), fy.GetTyre(), 0.0f, 2.0f, 15);
    TyreExport::CarIniBlock(*fx.GetTyre(), fx.GetPeakX(), fy.GetPeakX(), &out);
  }
  return 0;
}
