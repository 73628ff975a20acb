// WorldGraphicsNode: the base of every node that produces render blocks. Its
// bounding box in the node's model space (kept in WorldNode, beside the
// links, so that culling reads one cache line), and the camera distance and
// size ratio that the scene's collection writes while it culls the node.
//
// Main thread only.
#pragma once

#include <marl/dbox.h>
#include <world/worldnode.h>

struct WorldRenderBlock;

class WorldGraphicsNode : public WorldNode {
 public:
  WorldGraphicsNode(WorldScene* scene, const char* name, const char* kindName);
  ~WorldGraphicsNode() override;

  // Takes the next render block of the scene's view, with this node as its
  // node and no draw record, for the caller (Enter) to fill.
  WorldRenderBlock* ReserveRenderBlock();

  DBox& GetBoundingBox() { return box; }
  const DBox& GetBoundingBox() const { return box; }
  void SetBoundingBox(const DBox& b) { box = b; }
  // Eye to box centre, as measured by the last collection that kept the node.
  float GetDistance() const { return distance; }
  // Box radius over the distance; measured only while the scene's detail
  // factor is below 1.
  float GetSizeRatio() const { return sizeRatio; }

 protected:
  friend class WorldScene;
  // The box (WorldNode::box) is the node's, in its first cache line.
  float distance;
  float sizeRatio;
};
