/*
 * Base of the nodes that draw: marks them as graphics and reserves scene blocks that point back to
 * the node, where the renderer's sorting reads distance and size ratio.
 */
#include <world/worldgraphicsnode.h>
#include <world/worldrenderblock.h>
#include <world/worldscene.h>

WorldGraphicsNode::WorldGraphicsNode(WorldScene* scene_, const char* name_, const char* kindName)
    : WorldNode(scene_, name_, kindName), distance(0), sizeRatio(0) {
  kindMask = KIND_GRAPHICS;
  flags |= FLAG_GRAPHICS;
}

WorldGraphicsNode::~WorldGraphicsNode() {}

WorldRenderBlock* WorldGraphicsNode::ReserveRenderBlock() {
  WorldScene* s = GetScene();
  if (!s) return nullptr;
  WorldRenderBlock* b = s->ReserveRenderBlock();
  b->node = this;
  b->draw = nullptr;
  return b;
}
