/*
 * Draws a model's shadow as a flat, see-through black copy of its triangles on a plane. Enter
 * queues a render block, and Paint, in the colour pass, multiplies in a matrix that squashes the
 * model along lightDirection onto the plane, then draws the indexed triangles with a stencil test
 * that keeps overlaps from darkening twice. Afterwards Paint turns the stencil test and polygon
 * offset off and depth writing on.
 */
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dpipe.h>
#include <marl/dplane3.h>
#include <marl/dshader.h>
#include <world/worldprojectedshadownode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>

WorldProjectedShadowNode::WorldProjectedShadowNode(WorldScene* scene_, const char* name_)
    : WorldGraphicsNode(scene_, name_, "singlepoly"), alpha(1.0f), shader(new DShader()), model(nullptr) {
  plane[0] = 0;
  plane[1] = 1;
  plane[2] = 0;
  plane[3] = 0;
  lightDirection.Set(0, -1, 0);
  draw.mode = WorldDrawRecord::MODE_TRIANGLES;
  shader->SetName(GetName());
  shader->flags &= ~(0x10u | 0x80u);
  // Blended over the ground: it sorts after the opaque blocks of its order.
  shader->layer[0].blendSrc = GL_SRC_ALPHA;
  shader->layer[0].blendDst = GL_ONE_MINUS_SRC_ALPHA;
  SetFlags(FLAG_SELF_PAINT);
}

WorldProjectedShadowNode::~WorldProjectedShadowNode() {
  delete shader;
}

int WorldProjectedShadowNode::Enter(WorldTraversal*) {
  WorldRenderBlock* b = ReserveRenderBlock();
  b->shader = shader;
  b->draw = &draw;
  return 0;
}

int WorldProjectedShadowNode::Paint(WorldRendererBase* base) {
  WorldRenderer* r = dynamic_cast<WorldRenderer*>(base);
  if (!r || !model || !r->GetPipe() || r->GetPassMode() != WorldRenderer::PASS_COLOR) return 0;
  DPipe* pipe = r->GetPipe();
  const DGL& gl = DGL::Get();
  r->ApplyShader(shader);
  pipe->SetActiveTexture(0);
  pipe->SetMatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  DMatrix4 flatten;
  flatten.SetPlanarShadowDirectional(DPlane3(plane[0], plane[1], plane[2], plane[3]), lightDirection);
  DMatrix4 move;
  move.Translate(translation);
  flatten.Multiply(move);
  // Under OpenGL's column vector rule the last factor acts first: a vertex meets modelMatrix, then
  // the translation, then the flattening, which needs world positions.
  flatten.Multiply(modelMatrix);
  gl.MultMatrixf(flatten.m);
  pipe->GetCurrentTexUnit().Disable2D();
  gl.Enable(GL_STENCIL_TEST);
  // Passes where 1 is greater than the stored value, so on pixels still 0, and then writes 1. Such
  // a pixel is darkened once: with alpha 0.5, two overlapping triangles would otherwise leave a
  // quarter of the ground's light.
  gl.StencilFunc(GL_GREATER, 1, 0xFFFFFFFFu);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetTexEnvMode(GL_MODULATE);
  pipe->Disable(DPipe::FOG);
  gl.Color4f(0, 0, 0, alpha);
  pipe->Enable(DPipe::BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  // Where the ground lies in the shadow's plane the depths are equal, so the shadow is pulled
  // towards the viewer to pass GL_LESS.
  glPolygonOffset(-30, -10);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LESS);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Enable(DPipe::CULL_FACE);
  pipe->DisableArray(DPipe::ARRAY_NORMAL);
  pipe->DisableArray(DPipe::ARRAY_COLOR);
  pipe->GetCurrentTexUnit().DisableArray();
  pipe->EnableArray(DPipe::ARRAY_VERTEX);
  WorldRenderStatistics* stats = r->GetStatistics();
  for (int i = 0; i < model->GetGeobCount(); i++) {
    const DGeob* g = model->GetGeob(i);
    if (!g || !g->vertex || !g->index || g->indices <= 0) continue;
    gl.VertexPointer(3, GL_FLOAT, 0, g->vertex);
    gl.DrawElements(GL_TRIANGLES, g->indices, GL_UNSIGNED_SHORT, g->index);
    if (stats) {
      stats->drawCalls++;
      stats->indices += g->indices;
    }
  }
  pipe->DisableArray(DPipe::ARRAY_VERTEX);
  glPolygonOffset(0, 0);
  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  gl.Disable(GL_STENCIL_TEST);
  gl.StencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  pipe->Enable(DPipe::DEPTH_WRITE);
  pipe->SetMatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  return 0;
}
