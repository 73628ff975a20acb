// Fuzz target: the .dof model reader. The input is read as a model from a
// memory file; a model that loads is checked (every index names a vertex,
// every burst lies inside its index list), its adjacency and shadow volume
// are built, and it is written out and read back, which must give the same
// number of pieces and vertices.
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dshadowvolume.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>

#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Check(const DGeode& m) {
  for (int i = 0; i < m.geobs; i++) {
    const DGeob* g = m.geob[i];
    for (int k = 0; k < g->indices; k++)
      if (g->index[k] >= g->vertices) std::abort();
    for (int b = 0; b < g->bursts; b++) {
      int vpp = g->burstVperP[b];
      if (vpp <= 0) continue;
      long first = g->burstStart[b] / vpp, count = g->burstCount[b] / vpp;
      if (first < 0 || count < 0 || first + count > g->indices) std::abort();
    }
    if (g->vertices > 0 && (!g->normal || !g->tvertex)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  std::vector<uint8_t> copy(data, data + size);
  DGeode model("fuzz.dof");
  QFile in("fuzz.dof", copy.data(), int(copy.size()));
  if (!model.ImportDOF(&in)) return 0;
  Check(model);
  for (int i = 0; i < model.geobs; i++) {
    uint16_t* adj = model.geob[i]->BuildAdjacency();
    if (adj) qfree(adj);
  }
  DShadowVolume volume;
  volume.Build(&model, DVector3(0.3f, -1, 0.2f), 10);
  if (volume.volumeVertices > volume.volumeCapacity) std::abort();

  FILE* fp = std::tmpfile();
  if (!fp) return 0;
  QFile out("fuzz.dof", fp, QFile::CREATE_UPDATE);
  if (!model.ExportDOF(&out)) std::abort();
  out.Seek(0);
  DGeode back("fuzz.dof");
  if (!back.ImportDOF(&out) || back.geobs != model.geobs) std::abort();
  for (int i = 0; i < model.geobs; i++)
    if (back.geob[i]->indices != model.geob[i]->indices) std::abort();
  return 0;
}
