/*
 * Draws one black quad blended over the scene, its darkness set by alpha and, if there is one, the
 * texture. Enter queues a block with the node's shader and draw record; Paint then issues the quad
 * itself in immediate mode from the corners last given to SetCorners.
 */
#include <marl/dgl.h>
#include <marl/dpipe.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldsinglepolynode.h>

#include <cstring>

WorldSinglePolyNode::WorldSinglePolyNode(WorldScene* scene_, const char* name_)
    : WorldGraphicsNode(scene_, name_, "singlepoly"), shader(new DShader()), texture(nullptr), alpha(0.7f) {
  draw.mode = WorldDrawRecord::MODE_TRIANGLES;
  shader->SetName("WorldSinglePoly");
  shader->flags &= ~(0x10u | 0x80u);
  shader->layer[0].texEnv = GL_MODULATE;
  // Blended over the ground: it sorts after the opaque blocks of its order.
  shader->layer[0].blendSrc = GL_SRC_ALPHA;
  shader->layer[0].blendDst = GL_ONE_MINUS_SRC_ALPHA;
  // Until SetCorners is called all four corners coincide, so the quad covers no pixels.
  std::memset(corner, 0, sizeof(corner));
  SetFlags(FLAG_SELF_PAINT);
}

WorldSinglePolyNode::~WorldSinglePolyNode() {
  delete shader;
}

void WorldSinglePolyNode::SetCorners(const float c[12]) {
  std::memcpy(corner, c, sizeof(corner));
}

int WorldSinglePolyNode::Enter(WorldTraversal*) {
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &draw;
  return 0;
}

int WorldSinglePolyNode::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  if (!r || !r->GetPipe() || r->GetPassMode() != WorldRenderer::PASS_COLOR) return 0;
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetAlphaFunc(GL_ALWAYS, 0);
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->SetActiveTexture(0);
  if (texture) {
    pipe->GetCurrentTexUnit().Enable2D();
    texture->Select();
    pipe->SetTexEnvMode(GL_MODULATE);
  } else {
    pipe->GetCurrentTexUnit().Disable2D();
  }
  pipe->Enable(DPipe::BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  // The negative offset pulls the quad towards the viewer, so it passes GL_LEQUAL against a
  // surface it lies on instead of flickering.
  glPolygonOffset(-50, -15);
  pipe->Disable(DPipe::DEPTH_WRITE);
  // Modulating with black leaves only the texture's alpha to shape the quad. Untextured at alpha
  // 0.7, the ground keeps 30% of its colour.
  gl.Color4f(0, 0, 0, alpha);
  static const float kTex[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  // Culling is on, so the corners must run counter-clockwise as seen by the viewer under OpenGL's
  // default winding.
  gl.Begin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    gl.TexCoord2f(kTex[i][0], kTex[i][1]);
    gl.Vertex3f(corner[3 * i], corner[3 * i + 1], corner[3 * i + 2]);
  }
  gl.End();
  if (WorldRenderStatistics* s = r->GetStatistics()) s->drawCalls++;
  pipe->GetCurrentTexUnit().Enable2D();
  glPolygonOffset(0, 0);
  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  // A depth mask left off would also stop later depth clears.
  pipe->Enable(DPipe::DEPTH_WRITE);
  return 0;
}
