// WorldGroupNode: only groups its children. Its kind mask is empty, so an
// owner whose group's children must be collected sets bit value 1 of its
// subtree kind mask (or attaches graphics nodes below it with AddNode).
//
// Main thread only.
#pragma once

#include <world/worldnode.h>

class WorldGroupNode : public WorldNode {
 public:
  WorldGroupNode(WorldScene* scene, const char* name);
  const char* TypeName() const override { return "group"; }
  // ENTER_SKIP_CHILDREN while disabled (for callers that enter without
  // checking), else 0.
  int Enter(WorldTraversal* traversal) override;
};
