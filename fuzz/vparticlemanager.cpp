// Fuzz target: particles.ini as a whole. Every top-level block of the input
// becomes a particle system of the manager (as start-up makes them); each
// then spawns, steps, batches for painting and is removed, and the manager
// is torn down with what is left.
#include <engine/session/vparticlemanager.h>

#include <marl/dvector3.h>
#include <tessel/qinfo.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static WorldScene* scene = new WorldScene();
  QInfo info("", QInfo::QUIET);
  info.ReadText(reinterpret_cast<const char*>(data), size);
  auto* manager = new VParticleManager(scene, &info, "data/renderer/shaders");
  // One system per top-level block (a name given twice makes one).
  std::vector<std::string> types;
  QInfoIterator it(&info);
  for (qstring name; it.GetNext(name);)
    if (info.IsTree(name)) types.push_back(name.cstr());
  if (manager->GetCount() > int(types.size())) std::abort();
  float last[3];
  int n = 0;
  for (const std::string& t : types) {
    WorldParticleEmitter* e = manager->FindSystem(t.c_str());
    if (!e) continue;
    const float color[3] = {1, 0.5f, 0.25f};
    const DVector3 v(0, 1, 0);
    e->Spawn(DVector3(float(n), 0, 0), (n & 1) ? color : nullptr, (n & 2) ? &v : nullptr, 1 + n % 5);
    e->Animate(0.02f);
    e->FillArrays(last);
    if (e->GetLiveCount() < 0) std::abort();
    // Every other system leaves through the manager, the rest with it.
    if (n++ % 2 == 0 && !manager->RemoveSystem(e)) std::abort();
  }
  // A second system of a type the file has, under another name.
  if (!types.empty()) {
    WorldParticleEmitter* extra = nullptr;
    if (manager->AddSystem(types[0].c_str(), "fuzz extra", &extra) && !extra) std::abort();
  }
  delete manager;
  return 0;
}
