/*
 * Lays one quad over the whole viewport, with a strength that follows a controller. Update steps
 * the controller towards the target, Enter queues a block only once its output reaches VISIBLE,
 * and Paint draws with temporary identity matrices. The node owns its shader but does not delete
 * the texture.
 */
#include <marl/dgl.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <world/worldforegroundnode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>

#include <algorithm>

WorldForegroundNode::WorldForegroundNode(WorldScene* scene_, const char* name_)
    : WorldGraphicsNode(scene_, name_, "particle"),
      shader(new DShader()),
      texture(nullptr),
      target(0),
      alphaScale(1.0f) {
  draw.mode = WorldDrawRecord::MODE_TRIANGLES;
  shader->SetName("fgr");
  shader->flags &= ~(0x10u | 0x80u);
  shader->layer[0].texEnv = GL_MODULATE;
  shader->SetSortOffset(SORT_OFFSET);
  controller.SetGains(0.002f, 0, 0);
  SetFlags(FLAG_SELF_PAINT | FLAG_UPDATE);
}

WorldForegroundNode::~WorldForegroundNode() {
  delete shader;
}

void WorldForegroundNode::SetValue(float v) {
  target = v;
  // The output is set along with the target, so the overlay jumps to the value at once instead of
  // easing towards it.
  controller.SetOutput(v);
}

// The lower half of the output range stays fully transparent: 0.5 gives 0, 0.75 gives 0.5 and 1
// gives 1, before alphaScale.
float WorldForegroundNode::GetAlpha() const {
  return std::max(0.0f, 2.0f * controller.GetOutput() - 1.0f) * alphaScale;
}

int WorldForegroundNode::Enter(WorldTraversal*) {
  if (!(controller.GetOutput() >= VISIBLE)) return 0;
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &draw;
  return 0;
}

int WorldForegroundNode::Update(float dt) {
  controller.Update(target, dt);
  return 0;
}

int WorldForegroundNode::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  // Every pass that reaches the block paints the overlay.
  if (!r || !r->GetPipe()) return 0;
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetActiveTexture(0);
  pipe->Enable(DPipe::BLEND);
  if (texture) {
    pipe->GetCurrentTexUnit().Enable2D();
    gl.Color4f(0, 0, 0, 0.7f);
    gl.BlendFunc(GL_SRC_COLOR, GL_ONE);
    texture->Select();
  } else {
    pipe->GetCurrentTexUnit().Disable2D();
    gl.Color4f(0, 0, 0, GetAlpha());
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  const unsigned mode = pipe->GetMatrixMode();
  pipe->SetMatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  // With this projection and an identity model view, corners at -1 and 1 land exactly on the
  // viewport's edges, wherever the camera is.
  gl.Ortho(-1, 1, -1, 1, -1, 1);
  pipe->SetMatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex3f(-1, -1, 0);
  gl.TexCoord2f(1, 0);
  gl.Vertex3f(1, -1, 0);
  gl.TexCoord2f(1, 1);
  gl.Vertex3f(1, 1, 0);
  gl.TexCoord2f(0, 1);
  gl.Vertex3f(-1, 1, 0);
  gl.End();
  if (WorldRenderStatistics* s = r->GetStatistics()) s->drawCalls++;
  // Each pop must happen in the mode of its push: the model view first, then the projection, and
  // last the mode found on entry.
  gl.PopMatrix();
  pipe->SetMatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  pipe->SetMatrixMode(mode);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->GetCurrentTexUnit().Enable2D();
  return 0;
}
