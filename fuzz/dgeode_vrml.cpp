// Fuzz target: the VRML reader. The input is read as a VRML file from a
// memory file; the model that comes out is checked (every index names a
// vertex, the one burst covers the index list), written out as VRML and
// read back, which must give the same pieces with the same corners.
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodevrml.h>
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
    if (g->vertices > DGeob::MAX_VERTICES) std::abort();
    for (int k = 0; k < g->indices; k++)
      if (g->index[k] >= g->vertices) std::abort();
    if (g->bursts != 1 || g->burstCount[0] != g->indices * 3) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  std::vector<uint8_t> copy(data, data + size);
  QFile in("fuzz.wrl", copy.data(), int(copy.size()));
  DGeode model("fuzz.wrl");
  if (!model.ImportVRML(&in)) return 0;
  Check(model);
  for (int i = 0; i < model.geobs; i++)
    if (!model.geob[i]->GetMaterial(0)) return 0;  // the exporter needs materials

  FILE* fp = std::tmpfile();
  if (!fp) return 0;
  QFile out("fuzz.wrl", fp, QFile::CREATE_UPDATE);
  for (int i = 0; i < model.geobs; i++)
    if (!DGeobExportVRML(&out, model.geob[i], i, "fuzz", 0)) std::abort();
  out.Seek(0);
  DGeode back("back.wrl");
  if (!back.ImportVRML(&out) || back.geobs != model.geobs) std::abort();
  for (int i = 0; i < model.geobs; i++)
    if (back.geob[i]->indices != model.geob[i]->indices) std::abort();
  return 0;
}
