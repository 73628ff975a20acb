// Fuzz target: tyre property files loaded from disk. The input is written as
// a car's .tir file; a car tree imports it into a tyre (VTireModel::Load
// through PTirFile::Load), which is then evaluated over a few operating
// points. The file is also loaded on its own, every third value changed and
// written back (PTirFile::Save) and loaded again: the count stays and the
// changed values read back as set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <engine/vehicle/ptirfile.h>
#include <engine/vehicle/vtiremodel.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  static const std::string carIni = dir.file("cars/car/car.ini");
  static const std::string tirPath = dir.file("cars/car/tyre.tir");
  static const bool once = testkit::WriteFile(
      carIni,
      "wheel0\n{\n  pacejka\n  {\n    import_file=tyre.tir\n  }\n}\n"
      "wheel1\n{\n  pacejka\n  {\n    import_file=tyre.tir\n    model=3\n    pdx1=1.2\n  }\n}\n");
  if (!once) return 0;
  if (!testkit::WriteFile(tirPath, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;

  {
    QInfo info(carIni.c_str(), 0);
    for (const char* prefix : {"wheel0.pacejka", "wheel1.pacejka"}) {
      VTireModel tyre;
      tyre.Load(&info, prefix);
      static const float kPoints[][4] = {{4.0f, 0.0f, 0.0f, 0.0f},
                                         {4.0f, 8.0f, 3.0f, 1.0f},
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
      (void)tyre.GetPeakFrictionY();
    }
  }

  int count = 0;
  std::vector<std::pair<std::string, float>> set;
  {
    PTirFile tir(tirPath.c_str());
    count = tir.GetCount();
    if (count > PTirFile::MAX_PROPERTIES) std::abort();
    for (int i = 0; i < count; i += 3) {
      const std::string name = tir.GetName(i);
      // Only the first property of a name is changed and found again.
      if (tir.FindProperty(name.c_str()) != i) continue;
      const float v = static_cast<float>(i) + 0.25f;
      if (tir.SetFloat(name.c_str(), v)) set.emplace_back(name, v);
    }
    if (!tir.Save()) return 0;
  }
  PTirFile again(tirPath.c_str());
  if (again.GetCount() != count) std::abort();
  for (const auto& [name, v] : set)
    if (again.GetFloat(name.c_str(), -1.0f) != v) std::abort();
  return 0;
}
