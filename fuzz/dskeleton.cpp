// Fuzz target: a whole .anim file as the model loader reads it (DSkeleton,
// then DSkin and DAnimation from the same file), then the skinning and
// animation paths over what was read, and a save and reload that must keep
// the skeleton, skin and sequences.
#include <marl/danimation.h>
#include <marl/danimlayerplay.h>
#include <marl/danimmixer.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <marl/dbone.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "anim_fuzz.h"
#include "fuzz_support.h"

namespace {

// Names that make a saved tree read back differently: duplicates (the
// first bone of a name takes the children) and "NULL" (a new root).
bool NamesAreUnique(const DSkeleton& s) {
  std::set<std::string> names;
  std::vector<const DBone*> work;
  if (s.GetRoot()) work.push_back(s.GetRoot());
  while (!work.empty()) {
    const DBone* b = work.back();
    work.pop_back();
    if (std::strcmp(b->GetName(), "NULL") == 0 || !names.insert(b->GetName()).second) return false;
    for (int i = 0; i < b->GetChildCount(); i++) work.push_back(b->GetChild(i));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  fuzz::MemoryFile input(data, size);
  QFile& in = *input.file;

  DSkeleton skeleton;
  DSkin skin;
  DAnimation animation;
  if (!skeleton.Load(&in) || !skeleton.GetRoot()) return 0;
  bool hasSkin = skin.Load(&in, &skeleton);
  animation.Load(&in);

  skeleton.BuildMatrixArray();
  skin.NormalizeWeights();
  skin.BuildShaderArrays();
  DAnimMixer mixer;
  for (int i = 0; i < animation.GetSequenceCount() && i < 3; i++)
    mixer.AddLayer(animation.GetSequence(i), new DAnimLayerPlay(0, 1, nullptr), -1);
  for (int step = 0; step < 3; step++) {
    mixer.Update(0.37f);
    skeleton.ApplyAnimation(&mixer);
  }
  skeleton.UpdateBoneMatrixArray();
  skeleton.UpdatePaintMatrices();
  std::vector<float> deformed(size_t(skin.GetVertexCount()) * 3 + 1);
  skin.Deform(deformed.data());
  const float* idx = skin.GetShaderIndices();
  for (int i = 0; idx && i < skin.GetVertexCount() * 4; i++)
    if (idx[i] < 0 || idx[i] >= float(skeleton.GetBoneCount() * 3)) std::abort();

  // Save and read back: the same bones, vertices and sequences.
  std::vector<uint8_t> saved = fuzz::SaveToMemory([&](QFile* f) {
    skeleton.Save(f);
    if (hasSkin) skin.Save(f);
    animation.Save(f);
  });
  fuzz::MemoryFile output(saved.data(), saved.size());
  QFile& again = *output.file;
  DSkeleton s2;
  DSkin skin2;
  DAnimation a2;
  if (!s2.Load(&again) || !s2.GetRoot()) std::abort();
  bool hasSkin2 = hasSkin ? skin2.Load(&again, &s2) : false;
  a2.Load(&again);
  if (NamesAreUnique(skeleton)) {
    s2.BuildMatrixArray();
    if (s2.GetBoneCount() != skeleton.GetBoneCount()) std::abort();
    if (hasSkin && (!hasSkin2 || skin2.GetVertexCount() != skin.GetVertexCount())) std::abort();
  }
  if (a2.GetSequenceCount() != animation.GetSequenceCount()) std::abort();
  for (int i = 0; i < a2.GetSequenceCount(); i++) {
    const DAnimSequence *p = animation.GetSequence(i), *q = a2.GetSequence(i);
    if (p->GetTrackCount() != q->GetTrackCount()) std::abort();
    for (int t = 0; t < p->GetTrackCount(); t++) {
      const DAnimTrack *tp = p->GetTrack(t), *tq = q->GetTrack(t);
      if (!tp != !tq || (tp && tp->GetKeyCount() != tq->GetKeyCount())) std::abort();
    }
  }
  return 0;
}
