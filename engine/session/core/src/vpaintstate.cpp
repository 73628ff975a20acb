/*
 * Saves the OpenGL state and a copy of the pipe when the object is created and restores both when
 * it is destroyed. Painting in between may change either freely.
 */
#include <engine/session/vpaintstate.h>

#include <engine/session/vmanager.h>
#include <marl/dgl.h>
#include <world/worldscene.h>

namespace {

constexpr unsigned int kSavedBits = GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
                                    GL_POLYGON_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT |
                                    GL_LINE_BIT | GL_POINT_BIT | GL_SCISSOR_BIT | GL_FOG_BIT |
                                    GL_TRANSFORM_BIT;

}  // namespace

VPaintState::VPaintState(DPipe* pipe_) : pipe(pipe_) {
  const DGL& gl = DGL::Get();
  gl.PushAttrib(kSavedBits);
  // Vertex array settings are client state, which PushAttrib does not cover.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  if (pipe) saved = std::make_unique<DPipe>(*pipe);
}

VPaintState::~VPaintState() {
  const DGL& gl = DGL::Get();
  glPopClientAttrib();
  gl.PopAttrib();
  // The pipe is written to here, so it must outlive this object.
  if (pipe && saved) *pipe = *saved;
}

DPipe* VPaintState::ManagerPipe() {
  WorldScene* graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
  return graph ? graph->GetPipe() : nullptr;
}
