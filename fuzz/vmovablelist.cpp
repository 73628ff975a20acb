// Fuzz target: movable-object command texts (the console's "anicmd", scripts
// and the network) against a list of a one-body crate (group 1), a
// bone-body doll and two animated dancers (groups 3 and -1). The input is
// lines of commands, each followed by a frame of 40 ms. Crashes, sanitizer
// reports, a mixer with more than one playing sequence and a bone matrix
// that is not finite are findings.
#include <engine/track/vanimatedanibone.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vtrackmodel.h>
#include <marl/danimmixer.h>
#include <marl/dskeleton.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "movable_fuzz.h"

namespace {

VMovableList* MakeList() {
  fuzz::MovableWorld& w = fuzz::GetMovableWorld();
  auto* list = new VMovableList();
  w.Prepare(list);
  const char* text =
      "objects\n{\n"
      "  crate\n  {\n    file=crate.dof\n    type=1\n    group=1\n  }\n"
      "  doll\n  {\n    file=doll.dof\n    type=2\n    group=3\n    bonecount=1\n"
      "    bone0\n    {\n      bonename=knee\n      size_phys\n      {\n        x=0.5\n      }\n    }\n  }\n"
      "  dancer\n  {\n    file=doll.dof\n    type=4\n    group=3\n  }\n"
      "  loner\n  {\n    file=doll.dof\n    type=4\n    group=-1\n  }\n"
      "}\n";
  QInfo info("");
  info.ReadText(text, std::char_traits<char>::length(text));
  for (const char* key : {"objects.crate", "objects.doll", "objects.dancer", "objects.loner"})
    if (!list->AddMovableBody(list->LoadMovableBody(key, &info))) std::abort();
  list->LinkJoints();
  return list;
}

void Check(const VMovableList& list) {
  for (int i = 0; i < list.GetCount(); i++) {
    const VAnimated* o = list.Get(i);
    if (o->GetType() == 4 && static_cast<const VAnimatedAniBone*>(o)->GetMixer()->GetStateCount() > 1)
      std::abort();
    const DSkeleton* s = o->GetModel() ? o->GetModel()->GetSkeleton() : nullptr;
    const float* m = s ? s->GetBoneMatrixArray() : nullptr;
    for (int k = 0; m && k < 12 * s->GetBoneCount(); k++)
      if (!std::isfinite(m[k])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 4096) return 0;
  static VMovableList* list = MakeList();
  fuzz::MovableEngine& engine = fuzz::GetMovableWorld().engine;
  list->Reset(-1);
  const std::string in(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (int lines = 0; at <= in.size() && lines < 64; lines++) {
    size_t end = in.find('\n', at);
    if (end == std::string::npos) end = in.size();
    list->Command(qstring(in.substr(at, end - at).c_str()));
    engine.simTime += 40;
    list->Update();
    Check(*list);
    at = end + 1;
  }
  return 0;
}
