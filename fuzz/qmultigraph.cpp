// Fuzz target: the value-history files of graphs (QMultiGraph::Load). The
// input is written to a scratch file and loaded; every series is then read
// back and its plotting values worked out (no drawing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <tessel/qmultigraph.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  static const std::string path = dir.file("graph.txt");
  if (!testkit::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  QMultiGraph g(path.c_str(), QMultiGraph::NO_OUTPUT);
  g.Load();
  if (g.GetSeriesCount() < 0 || g.GetSeriesCount() > QMultiGraph::MAX_SERIES) std::abort();
  for (int i = 0; i < g.GetSeriesCount(); i++) {
    (void)g.GetSeriesName(i);
    const int n = g.GetValueCount(i);
    if (n < 0 || n > QMultiGraph::MAX_VALUES) std::abort();
    float lo = 0;
    (void)g.GetRange(i, &lo);
    (void)g.GetMin(i);
    (void)g.GetMax(i);
    for (int j = 0; j < n; j++) {
      (void)g.GetValue(i, j);
      (void)g.GetPlotY(i, j, 100);
    }
  }
  return 0;
}
