#include <marl/dshader.h>
#include <world/worldcallbacknode.h>
#include <world/worldrenderblock.h>
#include <world/worldrenderer.h>
#include <world/worldrendererbase.h>

WorldCallbackNode::WorldCallbackNode(WorldScene* scene_, const char* name_, Callback callback_,
                                     intptr_t user_)
    : WorldGraphicsNode(scene_, name_, "callBack"), callback(callback_), user(user_) {
  shader = new DShader();
  shader->SetSortOffset(SORT_OFFSET);
  // Its first layer tests depth but does not write it.
  shader->layer[0].flags &= ~(DShaderLayer::DEPTH_WRITE | DShaderLayer::NO_DEPTH_TEST);
  shader->SetName(GetName());
  flags |= FLAG_SELF_PAINT;
}

WorldCallbackNode::~WorldCallbackNode() {
  delete shader;
}

int WorldCallbackNode::Enter(WorldTraversal*) {
  WorldRenderBlock* b = ReserveRenderBlock();
  if (!b) return 0;
  b->shader = shader;
  b->draw = &draw;
  return 0;
}

int WorldCallbackNode::Paint(WorldRendererBase* renderer) {
  if (!callback) return 0;
  // Only the colour pass: the owner paints colours, not velocities or the
  // depth of a shadow or pre-pass.
  if (auto* r = dynamic_cast<WorldRenderer*>(renderer); r && r->GetPassMode() != WorldRenderer::PASS_COLOR)
    return 0;
  if (renderer) renderer->ApplyShader(shader);
  callback(user);
  return 0;
}
