// Fuzz target: the animation section of an .anim file, its sequences played
// and blended in a mixer with every kind of layer, a key range extracted,
// and a save and reload that must keep the sequences, tracks and keys.
#include <marl/danimation.h>
#include <marl/danimlayergotoweight.h>
#include <marl/danimlayerplay.h>
#include <marl/danimlayerplayreversed.h>
#include <marl/danimlayertimeconstraint.h>
#include <marl/danimmixer.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <marl/dmatrix4.h>
#include <tessel/qfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "anim_fuzz.h"
#include "fuzz_support.h"

// Returns 0 for input that passes or is too large; a broken expectation ends in abort(), which the
// fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  fuzz::MemoryFile input(data, size);
  QFile& in = *input.file;
  DAnimation anim;
  // Load's outcome is not consulted: whatever sequences anim holds afterwards, even none, go
  // through the steps below.
  anim.Load(&in);
  if (anim.GetSequenceCount() > DAnimation::MAX_SEQUENCES) std::abort();

  std::vector<uint8_t> saved = fuzz::SaveToMemory([&](QFile* f) { anim.Save(f); });
  fuzz::MemoryFile output(saved.data(), saved.size());
  QFile& again = *output.file;
  DAnimation back;
  back.Load(&again);
  // Equal counts must be settled first, since the loop uses one index for both animations.
  if (back.GetSequenceCount() != anim.GetSequenceCount()) std::abort();
  for (int i = 0; i < anim.GetSequenceCount(); i++) {
    const DAnimSequence *p = anim.GetSequence(i), *q = back.GetSequence(i);
    if (p->GetTrackCount() != q->GetTrackCount()) std::abort();
    for (int t = 0; t < p->GetTrackCount(); t++) {
      const DAnimTrack *tp = p->GetTrack(t), *tq = q->GetTrack(t);
      // A track may be null, but then on both sides; the first test also ensures tq is non-null
      // before its keys are counted.
      if (!tp != !tq || (tp && tp->GetKeyCount() != tq->GetKeyCount())) std::abort();
    }
  }

  DAnimMixer mixer;
  for (int i = 0; i < anim.GetSequenceCount(); i++) {
    DAnimSequence* s = anim.GetSequence(i);
    // The layer kind follows the index: sequence 0 plays, 1 plays reversed, 2 is time constrained,
    // 3 goes to a weight, and 4 plays again.
    switch (i % 4) {
      case 0:
        mixer.AddLayer(s, new DAnimLayerPlay(2, 1.5f, nullptr), -1);
        break;
      case 1:
        mixer.AddLayer(s, new DAnimLayerPlayReversed(0, 0.7f, nullptr), 0.3f);
        break;
      case 2:
        mixer.AddLayer(s, new DAnimLayerTimeConstraint(float(i) * 0.1f, nullptr), -1);
        break;
      default:
        mixer.AddLayer(s, new DAnimLayerGotoWeight(0.9f, 2, new DAnimLayerPlay(1, 1, nullptr)), 0.05f);
        break;
    }
  }
  // Four updates of 0.21 advance the mixer by 0.84 in all.
  for (int step = 0; step < 4; step++) {
    mixer.Update(0.21f);
    // Slots 0 to 99 are asked for whatever tracks the sequences have.
    for (int slot = 0; slot < 100; slot++) {
      DMatrix4 m;
      mixer.EvaluateTrack(slot, &m);
    }
  }
  // Index 0 needs at least one sequence. Extracting last keeps any change to anim out of the
  // comparison and the mixing above.
  if (anim.GetSequenceCount() > 0) anim.ExtractSequence(0, "part", 1, 3);
  mixer.Clear();
  return 0;
}
