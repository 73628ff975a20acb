#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <engine/session/vmanager.h>
#include <tessel/qinfo.h>

#include <memory>

namespace {

// The loader's view of the one manager the engine made.
std::unique_ptr<VScriptLoaderTarget> g_engineScriptTarget;

void* MakerCreateScripts(VManager* manager) {
  auto* scripts = new VScriptManager();
  const QInfo* info = manager ? manager->GetInfo() : nullptr;
  scripts->SetStepLimit(info ? info->GetInt("scripts.step_limit", int(VScriptManager::DEFAULT_STEP_LIMIT))
                             : 0);
  g_engineScriptTarget = std::make_unique<VScriptLoaderTarget>(scripts);
  VScriptLoader::SetTarget(g_engineScriptTarget.get());
  return scripts;
}

void MakerDestroyScripts(void* object) {
  if (VScriptLoader::GetTarget() == g_engineScriptTarget.get()) VScriptLoader::SetTarget(nullptr);
  g_engineScriptTarget.reset();
  delete static_cast<VScriptManager*>(object);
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
