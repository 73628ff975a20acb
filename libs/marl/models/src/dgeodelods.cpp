/*
 * Loads a model and, on request, its lower detail levels through the global geode manager, then
 * links them to the top level. Level 0 must load or the call fails; a later level that is missing
 * ends the chain and still counts as success. The caller gets the manager references in refs, with
 * 0 for levels not loaded.
 */
#include <marl/dgeode.h>
#include <marl/dgeodelods.h>
#include <marl/dgeodemanager.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>
#include <tessel/qstring.h>

#include <string>

namespace {
// Creates the manager on first use and stores it in the global, so later calls share it.
DGeodeManager* Manager(DGlobal* g) {
  if (!g->GetGeodeManager()) g->SetGeodeManager(new DGeodeManager());
  return static_cast<DGeodeManager*>(g->GetGeodeManager());
}
}  // namespace

bool marlLoadGeodeLODs(const char* path, QArchive* archive, const float* distances, float lastDistance,
                       int* refs, bool withLevels) {
  DGlobal* global = marlGetDGlobal();
  DGeodeManager* mgr = Manager(global);
  const float f = global->lodFactor;
  const int levels = withLevels ? DGeode::MAX_LODS : 1;
  for (int i = 0; i < DGeode::MAX_LODS; i++) refs[i] = 0;

  std::string p = path ? path : "";
  // Both slash kinds are accepted: "cars/body.dof" gives folder "cars" and stem "body", so level 2
  // is "cars/body_lod2.dof".
  size_t cut = p.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? "." : p.substr(0, cut);
  std::string file = cut == std::string::npos ? p : p.substr(cut + 1);
  std::string stem = file;
  size_t dot = stem.find_last_of('.');
  if (dot != std::string::npos) stem.resize(dot);

  DGeode* top = nullptr;
  DGeode* prev = nullptr;
  for (int i = 0; i < levels; i++) {
    std::string name = i == 0 ? file : stem + "_lod" + std::to_string(i) + ".dof";
    std::string full = folder + "/" + name;
    int ref;
    if (QFileExists(full.c_str())) {
      ref = mgr->GetOrLoad(full.c_str());
    } else {
      mgr->SetArchive(archive, folder.c_str());
      ref = mgr->GetOrLoad(name.c_str());
    }
    // Cleared on both paths, so later loads do not fall back to this archive.
    mgr->ClearArchive();
    refs[i] = ref;
    if (!ref) {
      if (i == 0) {
        qwarn("Can't import DOF '%s'", name.c_str());
        qwarn("Highest LOD failed to load; skipping model");
        return false;
      }
      break;
    }
    DGeode* m = mgr->GetGeode(ref);
    m->SetName(name.c_str());
    m->lodLevel = i;
    m->lodStart = distances[i] * f;
    m->lodEnd = lastDistance * f;
    // Ranges join up: distances 0, 50, 200 with last 1000 and factor 1 give 0..50, 50..200 and
    // 200..1000. If level 2 is missing, level 1 keeps 50..1000.
    if (prev) prev->lodEnd = m->lodStart;
    if (i == 0) {
      top = m;
      // The levels belong to the model manager, which deletes them.
      top->flags |= DGeode::FLAG_LODS_NOT_OWNED;
      for (int k = 1; k < DGeode::MAX_LODS; k++) top->lodModel[k] = nullptr;
      DBox box;
      top->GetBoundingBox(&box);
      top->lodCenter = top->center;
    }
    top->lodModel[i] = m;
    prev = m;
  }
  for (int i = 1; i < DGeode::MAX_LODS && top->lodModel[i]; i++) top->lodModel[i]->lodCenter = top->lodCenter;
  return true;
}
