/*
 * Keeps a named set of particle emitters as children of one scene node. The constructor hangs the
 * manager under the scene root and creates one emitter for each subtree in the settings, using its
 * name as both type and name. AddSystem, FindSystem and RemoveSystem keep the map and the scene
 * graph in step. Emitters receive a spawn hook that passes their spawns on to multi-screen
 * clients.
 */
#include <engine/session/vparticlemanager.h>

#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>

#include <cstring>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>

namespace {

// Every spawn of a system goes to the slaves when this machine is the
// multi-screen master with clients.
void ForwardSpawn(WorldParticleEmitter* emitter, const DVector3* position, const float* color,
                  const DVector3* velocity, int count) {
  VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
  if (mv && mv->IsMaster() && mv->HasClients()) mv->SendParticle(emitter, position, color, velocity, count);
}

}  // namespace

// Orders names by their characters, so names differing only in case are separate systems.
bool VParticleManager::Less::operator()(const qstring& a, const qstring& b) const {
  return std::strcmp(a.cstr(), b.cstr()) < 0;
}

VParticleManager::VParticleManager(WorldScene* scene_, QInfo* particles_, const char* shaderFolder_)
    : WorldGroupNode(scene_, "particleManager"),
      particles(particles_),
      shaderFolder(shaderFolder_ ? shaderFolder_ : "") {
  PropagateKind();
  if (scene_) scene_->AddNode(this, scene_->GetRoot());
  AddSystemsFromIni();
}

void VParticleManager::AddSystemsFromIni() {
  if (!particles) return;
  QInfoIterator it(particles);
  qstring name;
  while (it.GetNext(name)) {
    // Plain values at the top level are not particle types and are skipped.
    if (!particles->IsTree(name)) continue;
    const qstring type = name;
    AddSystem(type.cstr(), type.cstr(), nullptr);
  }
}

bool VParticleManager::AddSystem(const char* type, const char* name, WorldParticleEmitter** out) {
  // Cleared first, so that the caller sees null after either failure below.
  if (out) *out = nullptr;
  if (!particles || !particles->PathExists(type)) {
    qwarn(
        "VParticleManager: tried to add particle system with type '%s' and name: '%s'. Not found in "
        "particles.ini",
        type, name);
    return false;
  }
  // Names are unique while types may repeat: a second emitter of a type already loaded from the
  // settings needs a name of its own.
  if (systems.count(qstring(name))) {
    qwarn("VParticleManager: Adding particle system failed");
    return false;
  }
  auto* node = new WorldParticleEmitter(GetScene(), particles, type, shaderFolder.cstr());
  node->SetName(name);
  node->SetSpawnHook(ForwardSpawn);
  systems[qstring(name)] = node;
  GetScene()->AddNode(node, this);
  if (out) *out = node;
  return true;
}

WorldParticleEmitter* VParticleManager::FindSystem(const char* name) const {
  auto it = systems.find(qstring(name ? name : ""));
  return it == systems.end() ? nullptr : it->second;
}

// Removing a system that is not (or no longer) here is an error and
// reported as a failure.
bool VParticleManager::RemoveSystem(WorldParticleEmitter* system) {
  // Compares pointers without reading through the one passed in. The loop is left right after the
  // erase, which makes the iterator invalid.
  for (auto it = systems.begin(); it != systems.end(); ++it) {
    if (it->second != system) continue;
    delete it->second;  // leaves the scene graph
    systems.erase(it);
    return true;
  }
  qerr("VParticleManager::RemoveSystem(%p): system not found", static_cast<void*>(system));
  return false;
}

void VParticleManager::RemoveAll() {
  // The count taken up front bounds the loop, so it ends even if a removal fails.
  const size_t n = systems.size();
  for (size_t i = 0; i < n && !systems.empty(); i++) RemoveSystem(systems.begin()->second);
}

void VParticleManager::Reload() {
  // Settings passed to the constructor belong to the caller and are left alone; only those created
  // by an earlier Reload are deleted.
  if (ownsParticles) delete particles;
  particles = new QInfo("data/renderer/particles.ini");
  ownsParticles = true;
  // Existing emitters must be given the new settings, as the old ones may just have been deleted.
  // Types that are new in the file get no emitter here.
  for (auto& s : systems) s.second->Reload(particles, shaderFolder.cstr());
}

void VParticleManager::DbgPrint() const {
  if (systems.empty()) {
    qdbg("VParticleManager::DbgPrint: no particle systems in manager");
    return;
  }
  qdbg("------ VParticleManager list of particle systems (count %d) ------\n", int(systems.size()));
  int i = 1;
  for (const auto& s : systems) qdbg("- %d) id: %s, type: %s\n", i++, s.first.cstr(), s.second->GetName());
  qdbg("------- End of Particle Manager's particle list -------\n");
}

VParticleManager::~VParticleManager() {
  qdbg("VParticleManager dtor\n");
  // The emitters were created with the particle settings, so they go before those are deleted
  // below.
  RemoveAll();
  if (!systems.empty()) {
    qwarn("VParticleManager dtor: still %d undestroyed particle systems", int(systems.size()));
    int i = 1;
    for (const auto& s : systems) qwarn("- %d) id: %s, type: %s", i++, s.first.cstr(), s.second->GetName());
  }
  if (ownsParticles) delete particles;
}
