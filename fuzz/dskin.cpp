// Fuzz target: the skin section of an .anim file read against a fixed
// skeleton, its weights normalised and the shader arrays built, vertices
// deformed, and a save and reload that must keep every vertex.
#include <marl/dbone.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qfile.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "anim_fuzz.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static DSkeleton* skeleton = [] {
    DSkeleton* s = new DSkeleton();
    DBone* root = new DBone("root", nullptr);
    s->SetRoot(root);
    DBone* a = root->AddChild("a");
    a->AddChild("b");
    root->AddChild("c");
    a->world.Translate(1, 2, 3);
    s->BuildMatrixArray();
    return s;
  }();

  fuzz::MemoryFile input(data, size);
  QFile& in = *input.file;
  DSkin skin;
  if (!skin.Load(&in, skeleton)) {
    if (skin.GetVertexCount() != 0) std::abort();  // a failure leaves the skin empty
    return 0;
  }
  for (int v = 0; v < skin.GetVertexCount(); v++) {
    const DSkinVertex* sv = skin.GetVertex(v);
    for (const DBone* b : sv->bone)
      if (b && b != skeleton->FindBone(b->GetName())) std::abort();
  }
  // Large announced counts (mostly empty vertices) are not written back:
  // the round trip would cost the fuzzer most of its time.
  const bool roundTrip = skin.GetVertexCount() <= 4096;
  std::vector<uint8_t> saved;
  if (roundTrip) saved = fuzz::SaveToMemory([&](QFile* f) { skin.Save(f); });
  skin.NormalizeWeights();
  skin.BuildShaderArrays();
  std::vector<float> out(size_t(skin.GetVertexCount()) * 3 + 1);
  skin.Deform(out.data());

  if (!roundTrip) return 0;
  fuzz::MemoryFile output(saved.data(), saved.size());
  QFile& again = *output.file;
  DSkin back;
  if (!back.Load(&again, skeleton) || back.GetVertexCount() != skin.GetVertexCount()) std::abort();
  return 0;
}
