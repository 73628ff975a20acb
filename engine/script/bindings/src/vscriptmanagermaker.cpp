#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscripttrackmovables.h>
#include <engine/session/vmanager.h>
#include <engine/track/vtrack.h>
#include <tessel/qinfo.h>

#include <memory>

namespace {

// The loader's view of the one manager the engine made.
std::unique_ptr<VScriptLoaderTarget> g_engineScriptTarget;

// The script functions see the movable objects of the engine's current
// track, whichever track is loaded when they ask.
class CurrentTrackMovables : public VScriptMovables {
 public:
  explicit CurrentTrackMovables(VManager* manager_) : manager(manager_) {}
  VAnimated* FindByName(const char* name) override { return Current().FindByName(name); }
  PRigidBody* FindBody(int id) override { return Current().FindBody(id); }
  bool HasMovable(const VAnimated* movable) override { return Current().HasMovable(movable); }
  bool HasBody(const PRigidBody* body) override { return Current().HasBody(body); }
  void Command(VAnimated* movable, const char* text) override { Current().Command(movable, text); }

 private:
  VScriptTrackMovables& Current() {
    VTrack* track = manager ? manager->GetCurrentTrack() : nullptr;
    movables.SetList(track ? track->GetMovables() : nullptr);
    return movables;
  }
  VManager* manager;
  VScriptTrackMovables movables;
};
std::unique_ptr<CurrentTrackMovables> g_engineMovables;

void* MakerCreateScripts(VManager* manager) {
  auto* scripts = new VScriptManager();
  const QInfo* info = manager ? manager->GetInfo() : nullptr;
  scripts->SetStepLimit(info ? info->GetInt("scripts.step_limit", int(VScriptManager::DEFAULT_STEP_LIMIT))
                             : 0);
  g_engineMovables = std::make_unique<CurrentTrackMovables>(manager);
  scripts->SetMovables(g_engineMovables.get());
  g_engineScriptTarget = std::make_unique<VScriptLoaderTarget>(scripts);
  VScriptLoader::SetTarget(g_engineScriptTarget.get());
  return scripts;
}

void MakerDestroyScripts(void* object) {
  if (VScriptLoader::GetTarget() == g_engineScriptTarget.get()) VScriptLoader::SetTarget(nullptr);
  g_engineScriptTarget.reset();
  auto* scripts = static_cast<VScriptManager*>(object);
  if (scripts->GetMovables() == g_engineMovables.get()) {
    scripts->SetMovables(nullptr);
    g_engineMovables.reset();
  }
  delete scripts;
}

void MakerRunScripts(void* object, int kind) {
  static_cast<VScriptManager*>(object)->Run(kind);
}

void MakerRemoveAllScripts(void* object) {
  static_cast<VScriptManager*>(object)->RemoveAllScripts();
}

const VManager::ScriptManagerMaker kScriptManagerMaker = {MakerCreateScripts, MakerDestroyScripts,
                                                          MakerRunScripts, MakerRemoveAllScripts};

}  // namespace

void InstallScriptManager() {
  VManager::SetScriptManagerMaker(&kScriptManagerMaker);
}
