/*
 * Draws a textured quad that turns to face the camera. Enter queues a render block holding the
 * node's shader and draw record, and Paint then takes the camera's axes, has Corners place the
 * four points and draws them itself in the colour pass. The node owns its shader but does not
 * delete the texture, which must be set before anything shows.
 */
#include <marl/dcamera.h>
#include <marl/dgl.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <world/worldbillboardnode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <algorithm>
#include <cmath>
#include <string>

WorldBillBoardNode::WorldBillBoardNode(WorldScene* scene_, const char* name_, const char* shaderFolder)
    : WorldGraphicsNode(scene_, name_, "billboard"),
      shader(new DShader()),
      size(1, 1, 1),
      alpha(1.0f),
      texture(nullptr),
      ownFlags(0) {
  draw.mode = WorldDrawRecord::MODE_TRIANGLES;
  shader->SetName("billboard");
  shader->flags &= ~(0x10u | 0x80u);
  shader->layer[0].texEnv = GL_MODULATE;
  shader->SetSortOffset(SORT_OFFSET);
  if (DGPUShaderManager* m = marlGetGPUShaderManager()) {
    const std::string folder(shaderFolder ? shaderFolder : "");
    shader->vertexShader = m->LoadVertexShader((folder + "/floatingname_v.cg").c_str());
    shader->fragmentShader = m->LoadFragmentShader((folder + "/floatingname_f.cg").c_str());
  }
  SetFlags(FLAG_SELF_PAINT);
}

WorldBillBoardNode::~WorldBillBoardNode() {
  delete shader;  // gives back the two programs
}

// Grows linearly with distance and field of view between 1 and 5: at fov 50, a distance of 30
// gives 3, while anything up to 10 stays at 1.
float WorldBillBoardNode::Growth(float distance, float fov) {
  return std::clamp(distance * (fov / 50.0f) * 0.1f, 1.0f, 5.0f);
}

void WorldBillBoardNode::Corners(const DVector3& r, const DVector3& u, const DVector3& eye, float fov,
                                 DVector3 out[4]) const {
  DVector3 s = size, c = centre;
  if (ownFlags & GROW) {
    const float a = Growth(std::sqrt(eye.SquaredDistance(c)), fov);
    // Size is measured from the centre, so growth also pushes the lower edge down; the lift
    // offsets part of that. With size.y 2 and a 3 the centre rises by 1, and the lower edge ends 5
    // below the old centre instead of 6.
    c.y += (a * size.y - size.y) * 0.25f;
    s *= a;
  }
  auto corner = [&](float kr, float ku) {
    return DVector3(c.x + s.x * (kr * r.x + ku * u.x), c.y + s.y * (kr * r.y + ku * u.y),
                    c.z + s.z * (kr * r.z + ku * u.z));
  };
  out[0] = corner(-1, -1);
  out[1] = corner(1, -1);
  out[2] = corner(1, 1);
  out[3] = corner(-1, 1);
}

int WorldBillBoardNode::Enter(WorldTraversal*) {
  if (!IsEnabled()) return 0;
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &draw;
  return 0;
}

int WorldBillBoardNode::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  if (!r || !texture || !r->GetPipe() || r->GetPassMode() != WorldRenderer::PASS_COLOR) return 0;
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetActiveTexture(0);
  pipe->GetCurrentTexUnit().Enable2D();
  pipe->SetTexEnvMode(GL_MODULATE);
  gl.Color4f(1, 1, 1, alpha);
  pipe->Enable(DPipe::BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  texture->Select();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  // The quad is tested against the scene's depth but leaves none of its own, so its transparent
  // parts cannot hide what is drawn later.
  pipe->Disable(DPipe::DEPTH_WRITE);
  DCamera* cam = GetScene()->GetCamera();
  const float* mv = cam->modelView.m;
  // The matrix is stored by columns, so its first two rows, read with a stride of 4, are the
  // camera's right and up axes in world space.
  const DVector3 right(mv[0], mv[4], mv[8]), up(mv[1], mv[5], mv[9]);
  DVector3 eye;
  cam->GetFrom(&eye);
  DVector3 c[4];
  Corners(right, up, eye, cam->fov, c);
  const bool mirror = (ownFlags & MIRROR) != 0;
  // Mirroring swaps only the texture's u ends; the corner order stays, so face culling still
  // treats the quad the same way.
  const float u0 = mirror ? 1.0f : 0.0f, u1 = mirror ? 0.0f : 1.0f;
  const float tc[4][2] = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}};
  gl.Begin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    gl.TexCoord2f(tc[i][0], tc[i][1]);
    gl.Vertex3f(c[i].x, c[i].y, c[i].z);
  }
  gl.End();
  if (WorldRenderStatistics* s = r->GetStatistics()) s->drawCalls++;
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->Enable(DPipe::DEPTH_WRITE);
  pipe->GetCurrentTexUnit().Enable2D();
  return 0;
}
