/*
 * Records the calls a scene makes on its renderer and draws nothing. Most overrides bump a counter
 * or store an argument, and some then pass the call on to the base class. Tests reach the instance
 * through the static last, which the newest renderer claims.
 */
#include "support/fakerenderer.h"

#include <marl/dcamera.h>
#include <world/worldgraphicsnode.h>
#include <world/worldnode.h>
#include <world/worldrenderblock.h>
#include <world/worldscene.h>

#include <string>

FakeRenderer* FakeRenderer::last = nullptr;

FakeRenderer::FakeRenderer() {
  last = this;
}

FakeRenderer::~FakeRenderer() {
  // A newer renderer may have taken last already; its pointer must survive this one's end.
  if (last == this) last = nullptr;
}

WorldRendererBase* FakeRenderer::Make() {
  return new FakeRenderer();
}

void FakeRenderer::Init(DPipe* p) {
  inits++;
  WorldRendererBase::Init(p);
}

void FakeRenderer::LoadAutoExposureSettings(QInfo*, const char* prefix) {
  settings.push_back(std::string("exposure:") + prefix);
}

bool FakeRenderer::LoadSettings(QInfo*, const char* prefix) {
  settings.push_back(std::string("renderer:") + prefix);
  return true;
}

void FakeRenderer::SetCamera(DCamera* c) {
  cameras++;
  // Read before the base class gets the camera, so the list holds the value as handed over.
  cameraFar.push_back(c->zFar);
  WorldRendererBase::SetCamera(c);
}

void FakeRenderer::SortBlocksBySize(WorldRenderBlock* blocks, int count) {
  sizeSorts++;
  WorldRendererBase::SortBlocksBySize(blocks, count);
}

void FakeRenderer::SortBlocks(WorldRenderBlock* blocks, int count) {
  sorts++;
  // Sorting comes first, so sortedNodes lists the nodes in their final order, and only for the
  // latest call.
  WorldRendererBase::SortBlocks(blocks, count);
  sortedCount = count;
  sortedNodes.clear();
  for (int i = 0; i < count; i++) sortedNodes.push_back(blocks[i].node);
}

void FakeRenderer::RenderAll() {
  renders++;
  WorldScene* s = GetScene();
  for (int i = 0; i < s->GetRenderBlockCount(); i++) {
    WorldRenderBlock& b = s->GetRenderBlocks()[i];
    // Blocks without a node are skipped.
    if (b.node && b.node->HasFlags(WorldNode::FLAG_SELF_PAINT)) b.node->Paint(this);
  }
}

bool FakeRenderer::UpdateAutoExposure(float* e, float* l) {
  exposures++;
  // On false the caller's values stay untouched.
  if (!exposureResult) return false;
  *e = exposure;
  *l = luminance;
  return true;
}

bool FakeRenderer::FinishFrame() {
  finishes++;
  return frameComplete;
}

void FakeRenderer::PaintEditTools(DEdgeBlend*) {
  editTools++;
}

void FakeRenderer::ApplyShader(DShader* shader) {
  applied.push_back(shader);
}
