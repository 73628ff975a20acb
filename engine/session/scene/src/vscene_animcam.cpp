// The scene's animated editing camera: a free camera that starts from the
// view the first frame port showed, with the move gizmo's group in the scene
// graph while it is on.
#include <engine/session/vgizmo.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenetrackcams.h>

#include <marl/dcameraanimated.h>
#include <marl/ddirector.h>
#include <marl/ddirectorgoodshot.h>
#include <marl/dframeport.h>
#include <marl/drail.h>
#include <world/worldscene.h>
#include <world/worldshadowmapper.h>

uint32_t VScene::GetAnimatedCameraState() const {
  return vmgr ? vmgr->GetStateWord() : ownStateWord;
}

void VScene::SetAnimatedCameraState(uint32_t w) {
  if (vmgr)
    vmgr->SetStateWord(w);
  else
    ownStateWord = w;
}

void VScene::ToggleAnimatedCamera() {
  if (GetAnimatedCameraState() == VManager::STATE_ANIMATED_CAMERA) {
    LeaveAnimatedCamera();
    SetAnimatedCameraState(VManager::STATE_NORMAL);
    return;
  }
  SetAnimatedCameraState(VManager::STATE_ANIMATED_CAMERA);
  if (!editorUtilities) editorUtilities = new VEditorUtilities(graph);
  if (!animCamera) animCamera = new DCameraAnimated();
  DFramePort* port = GetFramePort();
  DDirector* current = port ? port->GetDirector() : nullptr;
  // Switched on twice (another scene left the word behind): the port
  // already shows this camera, and the director to put back stays.
  if (!animDirector || current != animDirector) {
    savedDirector = current;
    if (DCamera* view = current ? current->GetCurrentCamera() : nullptr) animCamera->CopyFrom(*view);
  }
  if (!animDirector) animDirector = new DDirector();
  if (!animRail) {
    animRail = new DRail();
    animRail->AddCamera(animCamera);
    animDirector->AddRail(animRail);
  }
  animDirector->SelectCamera(animRail, 0);
  if (port) port->SetDirector(animDirector);
}

void VScene::LeaveAnimatedCamera() {
  delete editorUtilities;
  editorUtilities = nullptr;
  if (DFramePort* port = GetFramePort()) {
    // A director deleted since (its car removed) is not put back: the port
    // is left without one rather than with this camera's.
    if (savedDirector)
      port->SetDirector(savedDirector);
    else if (animDirector && port->GetDirector() == animDirector)
      port->SetDirector(nullptr);
  }
  if (graph && animCamera && graph->GetShadowMapper()->GetCamera() == animCamera) {
    DFramePort* port = GetFramePort();
    DDirector* d = port ? port->GetDirector() : nullptr;
    graph->GetShadowMapper()->SetCamera(d ? d->GetCurrentCamera() : nullptr);
  }
  savedDirector = nullptr;
  delete animCamera;
  animCamera = nullptr;
  delete animRail;
  animRail = nullptr;
  delete animDirector;
  animDirector = nullptr;
}

void VScene::ForgetDirector(const DDirector* d) {
  if (!d) return;
  if (savedDirector == d) savedDirector = nullptr;
  if (DFramePort* port = GetFramePort())
    if (port->GetDirector() == d) port->SetDirector(nullptr);
}

void VScene::ReleaseFramePort() {
  if (animDirector || editorUtilities) {
    LeaveAnimatedCamera();
    if (GetAnimatedCameraState() == VManager::STATE_ANIMATED_CAMERA)
      SetAnimatedCameraState(VManager::STATE_NORMAL);
  }
  DFramePort* port = GetFramePort();
  if (!port) return;
  DDirector* d = port->GetDirector();
  bool own = d && (d == heliDirector || d == director || (ownTrackCams && d == ownTrackCams->GetDirector()));
  for (int i = 0; i < carCount && !own; i++) own = d == cars[i]->GetCameraDirector();
  if (!own) return;
  port->SetDirector(nullptr);
  WorldShadowMapper* shadows = graph ? graph->GetShadowMapper() : nullptr;
  if (shadows && shadows->GetCamera() == d->GetCurrentCamera()) shadows->SetCamera(nullptr);
}
