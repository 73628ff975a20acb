// Fuzz target: the track editor's model table (geometry.ini of a track).
// Loads arbitrary ini text as the table of a track folder that holds the
// sample track's models, then checks that every node has a model, a finite
// bounding sphere and paint corners in whole triangles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <tessel/qinfo.h>

#include "edittrack.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  QInfo tree("", QInfo::QUIET);
  tree.ReadText(reinterpret_cast<const char*>(data), size);
  EditTrack t;
  t.SetDir(VT_SOURCE_DIR "/data/tracks/ringwood");
  if (!t.LoadGeometry(tree) || !t.IsWhole()) std::abort();
  if (t.GetNodeCount() != int(t.GetPickNodes().size())) std::abort();
  for (int i = 0; i < t.GetNodeCount(); i++) {
    const EditTrack::Node& n = t.GetNode(i);
    if (!n.model || !std::isfinite(n.radius) || n.radius < 0) std::abort();
    if (n.paint.size() % 18 != 0) std::abort();
    t.IsNodeValid(i);
  }
  return 0;
}
