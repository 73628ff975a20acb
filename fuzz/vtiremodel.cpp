// Fuzz target: loading a tyre from a car tree. The input is a car.ini; its
// wheel0.pacejka subtree is loaded (with whatever import_file it names; the
// car sits in a scratch cars folder, so what the import may reach is scratch
// too) and evaluated over a few operating points. Any output is fine;
// crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <engine/vehicle/vtiremodel.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testkit::TempDir dir;
  static const std::string carIni = dir.file("cars/car/car.ini");
  static bool once = [] {
    fuzz::Quiet();
    // A property file beside the car, for inputs that import "tyre.tir".
    testkit::WriteFile(dir.file("cars/car/tyre.tir"),
                       "[MODEL]\nFITTYP = 61\n[VERTICAL]\nFNOMIN = 4000\n[LONGITUDINAL_COEFFICIENTS]\n"
                       "PCX1 = 1.6\nPDX1 = 1.1\nPKX1 = 22\n[LATERAL_COEFFICIENTS]\nPCY1 = 1.3\nPDY1 = 1.0\n"
                       "PKY1 = -21\nPKY2 = 2\n");
    return true;
  }();
  (void)once;

  if (!testkit::WriteFile(carIni, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;

  QInfo info(carIni.c_str(), 0);
  VTireModel tyre;
  tyre.Load(&info, "wheel0.pacejka");
  static const float kPoints[][4] = {{4.0f, 0.0f, 0.0f, 0.0f},
                                     {4.0f, 8.0f, 0.0f, 1.0f},
                                     {2.0f, -20.0f, 6.0f, -2.0f},
                                     {0.0f, 5.0f, 5.0f, 0.0f}};
  for (const auto& p : kPoints) {
    tyre.load = p[0];
    tyre.slipRatio = p[1];
    tyre.slipAngle = p[2];
    tyre.camber = p[3];
    tyre.Calculate();
  }
  (void)tyre.GetPeakFrictionX();
  (void)tyre.GetModelName();
  return 0;
}
