// Fuzz target: the movable objects of an arbitrary geometry.ini: every child
// of "objects" (at most 16) is built by its keys over the models "crate.dof"
// (a box) and "doll.dof" (a box skinned by "doll.anim"), jointed, stepped,
// reset, commanded and written back, and the written tree built again.
// Crashes, sanitizer reports and a second build that makes another kind
// are findings.
#include <engine/track/vmovablelist.h>
#include <tessel/qinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "movable_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > 65536) return 0;
  fuzz::MovableWorld& w = fuzz::GetMovableWorld();
  QInfo info("");
  info.ReadText(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> keys;
  QInfoNode* objects = info.FindNode("objects");
  for (QInfoNode* c = objects ? objects->GetChild() : nullptr; c && keys.size() < 16; c = c->GetNext())
    if (!c->IsDeleted() && c->IsTree()) keys.push_back(std::string("objects.") + c->GetName().cstr());
  std::vector<int> kinds;
  {
    VMovableList list;
    w.Prepare(&list);
    for (const std::string& k : keys) {
      VAnimated* o = list.LoadMovableBody(k.c_str(), &info);
      kinds.push_back(o ? o->GetType() : -1);
      if (o && !list.AddMovableBody(o)) std::abort();
    }
    list.LinkJoints();
    for (int i = 0; i < 3; i++) {
      w.engine.simTime += 16;
      list.Update();
      w.world.Update(0.001f);
    }
    list.Command("reset");
    list.Command("3 playloop 1");
    int n = 0;
    for (size_t i = 0; i < keys.size(); i++)
      if (kinds[i] >= 0) VMovableList::SaveMovable(keys[i].c_str(), list.Get(n++), info);
  }
  // What was written builds the same kinds again.
  VMovableList again;
  w.Prepare(&again);
  for (size_t i = 0; i < keys.size(); i++) {
    if (kinds[i] < 0) continue;
    VAnimated* o = again.LoadMovableBody(keys[i].c_str(), &info);
    if (!o || o->GetType() != kinds[i]) std::abort();
    delete o;
  }
  return 0;
}
