/*
 * Loads a numbered run of HUD elements and paints them in two passes, the flat ones in Paint2D and
 * the cockpit ones in Paint3D. Both passes set colour and texture environment first, through the
 * scene graph's pipe when there is one and directly on OpenGL otherwise, then call Paint on the
 * elements that Load counted.
 */
#include <engine/session/vpaintstate.h>
#include <engine/session/vview.h>

#include <engine/session/vmanager.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>

#include <cstdio>

#include <marl/dgl.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <world/worldforegroundnode.h>
#include <world/worldscene.h>

namespace {
DPipe* ScenePipe() {
  WorldScene* graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
  return graph ? graph->GetPipe() : nullptr;
}
}  // namespace

VView::VView(VViewSet* owner) : set(owner) {}

VView::~VView() {
  for (int i = 0; i < count; i++) delete elements[i];
}

bool VView::Load(QInfo* info, const char* path) {
  char key[160];
  std::snprintf(key, sizeof(key), "%s.name", path);
  info->GetString(key, name, "");
  // Numbering stops at the first gap; past the cap the elements are only
  // counted.
  int defined = 0;
  for (;; defined++) {
    std::snprintf(key, sizeof(key), "%s.elt%d", path, defined);
    if (!info->PathExists(key)) break;
    if (defined >= MAX_ELEMENTS) continue;
    auto* e = new VViewElt(this);
    // Owned by the view from here on: the destructor deletes the first count entries.
    elements[count++] = e;
    e->Load(info, key);
  }
  if (defined > MAX_ELEMENTS)
    qwarn("VView:Load(); too many elements defined in views.ini (%d); maxed out at %d elements [%s]", defined,
          MAX_ELEMENTS, set ? set->GetCarName() : "");
  return true;
}

void VView::Paint2D() {
  const VPaintState paintState(VPaintState::ManagerPipe());
  const DGL& gl = DGL::Get();
  DPipe* pipe = ScenePipe();
  if (pipe) pipe->Sync();
  gl.Color4f(1, 1, 1, 1);
  if (pipe)
    pipe->SetTexEnvMode(GL_MODULATE);
  else
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (int i = 0; i < count; i++)
    if (!elements[i]->Is3D()) elements[i]->Paint();
}

void VView::Paint3D() {
  // Hidden behind the fade.
  if (vmgr) {
    auto* fade = static_cast<WorldForegroundNode*>(vmgr->GetSlot(VManager::SLOT_FOREGROUND).object);
    // The test is strict, so at exactly 0.5 the cockpit elements are still painted.
    if (fade && fade->GetValue() > 0.5f) return;
  }
  const DGL& gl = DGL::Get();
  DPipe* pipe = ScenePipe();
  gl.Color4f(1, 1, 1, 1);
  if (pipe) {
    pipe->Enable(DPipe::DEPTH_TEST);
    pipe->SetTexEnvMode(GL_MODULATE);
  } else {
    gl.Enable(GL_DEPTH_TEST);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  for (int i = 0; i < count; i++)
    if (elements[i]->Is3D()) elements[i]->Paint();
  // Cockpit elements bind their programs while painting and leave them bound, so they are unbound
  // once after the last one; later fixed-function drawing would otherwise run through them.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager()) m->UnbindAll();
}
