#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptpainter.h>
#include <engine/script/vscripttrackmovables.h>
#include <engine/session/vmanager.h>
#include <engine/session/vstatspages.h>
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

// Page 6 of the statistics: the real time each list of scripts took in the
// last second, and what the scripts hold.
void WriteScriptStats(const VSceneCar*, VStatsLines* out) {
  auto* scripts =
      vmgr ? static_cast<VScriptManager*>(vmgr->GetSlot(VManager::SLOT_SCRIPT_MANAGER).object) : nullptr;
  if (!scripts) return;
  static const struct {
    const char* label;
    int kind;
  } kLists[] = {{"Script time physics", VScriptManager::KIND_PHYSICS},
                {"Script time paint", VScriptManager::KIND_PAINT},
                {"Script time run-once", VScriptManager::KIND_RUN_ONCE}};
  for (const auto& l : kLists) {
    const VScriptManager::RunTime t = scripts->GetRunTime(l.kind);
    out->Printf(l.label, "%.2f ms/s, longest tick %.3f ms (%d scripts)", t.msPerSecond, t.longestTickMs,
                scripts->GetScriptCount(l.kind));
  }
  // What the scripts hold: the textures they made (their pixels and GL
  // names) and the handles by which they reach engine objects. A script
  // that runs its passes steadily keeps these steady.
  const VScriptPainter* painter = scripts->GetPainter();
  out->Printf("Script textures", "%d, %lld bytes, %d OpenGL names", painter->GetObjectCount(),
              static_cast<long long>(painter->GetObjectBytes()), painter->GetObjectNameCount());
  out->Int("Script handles", scripts->GetHandles().Count());
}

void* MakerCreateScripts(VManager* manager) {
  auto* scripts = new VScriptManager();
  const QInfo* info = manager ? manager->GetInfo() : nullptr;
  scripts->SetStepLimit(info ? info->GetInt("scripts.step_limit", int(VScriptManager::DEFAULT_STEP_LIMIT))
                             : 0);
  if (info)
    scripts->SetWriteLimits(info->GetInt("scripts.max_file_bytes", int(QScriptWriteBudget::DEFAULT_PER_FILE)),
                            info->GetInt("scripts.max_run_bytes", int(QScriptWriteBudget::DEFAULT_PER_RUN)));
  g_engineMovables = std::make_unique<CurrentTrackMovables>(manager);
  scripts->SetMovables(g_engineMovables.get());
  g_engineScriptTarget = std::make_unique<VScriptLoaderTarget>(scripts);
  VScriptLoader::SetTarget(g_engineScriptTarget.get());
  VStatsPages::SetSectionWriter(VStatsPages::SECTION_SCRIPTS, WriteScriptStats);
  return scripts;
}

void MakerDestroyScripts(void* object) {
  if (VScriptLoader::GetTarget() == g_engineScriptTarget.get()) VScriptLoader::SetTarget(nullptr);
  VStatsPages::SetSectionWriter(VStatsPages::SECTION_SCRIPTS, nullptr);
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
