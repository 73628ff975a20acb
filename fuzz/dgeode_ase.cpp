// Fuzz target: the ASE reader. The input is read as an ASE export from a
// memory file; the model that comes out is checked (every index names a
// vertex, every burst lies inside its index list, the corner table covers
// the last piece), then optimised and checked again.
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <tessel/qfile.h>

#include "fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(const DGeode& m) {
  for (int i = 0; i < m.geobs; i++) {
    const DGeob* g = m.geob[i];
    if (g->vertices > DGeob::MAX_VERTICES) std::abort();
    for (int k = 0; k < g->indices; k++)
      if (g->index[k] >= g->vertices) std::abort();
    for (int b = 0; b < g->bursts; b++) {
      int vpp = g->burstVperP[b];
      if (vpp <= 0) continue;
      long first = g->burstStart[b] / vpp, count = g->burstCount[b] / vpp;
      if (first < 0 || count < 0 || first + count > g->indices) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  std::vector<uint8_t> copy(data, data + size);
  QFile in("fuzz.ase", copy.data(), int(copy.size()));
  DGeode model("fuzz.ase");
  std::vector<int32_t> corners;
  bool ok = model.ImportASE(&in, "fuzz.ase", &corners);
  Check(model);
  if (!ok) return 0;
  if (model.geobs > 0 && int(corners.size()) != model.geob[model.geobs - 1]->vertices && !corners.empty())
    std::abort();
  DGeodeOptimize(&model);
  Check(model);
  return 0;
}
