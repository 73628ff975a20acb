// WorldTransformationNode: places its subtree: on the way down it multiplies
// its local matrix into the traversal's model matrix (and its previous-frame
// local matrix into the previous-frame model matrix, for motion blur), on
// the way up it restores them. The post-frame pass copies the local matrix
// into the previous-frame one once per painted frame.
//
// Main thread only.
#pragma once

#include <marl/dmatrix4.h>
#include <world/worldnode.h>

class DVector3;

class WorldTransformationNode : public WorldNode {
 public:
  // Own flags.
  enum : uint32_t {
    // The local matrix becomes a translation to the eye at every traversal
    // (sky objects that move with the camera).
    FOLLOW_EYE = 0x1,
  };

  WorldTransformationNode(WorldScene* scene, const char* name);
  const char* TypeName() const override { return "transformation"; }

  int Enter(WorldTraversal* traversal) override;
  int Leave(WorldTraversal* traversal) override;
  int PostFrameEnter(WorldTraversal* traversal) override;
  void PostFrameLeave(WorldTraversal* traversal) override;

  // The local matrix becomes a translation to the position.
  void SetTranslation(const DVector3& position);

  uint32_t ownFlags;
  // Local to parent; written by the owner.
  DMatrix4 local;
  DMatrix4 previousLocal;

 private:
  DMatrix4 savedModel;
  DMatrix4 savedPreviousModel;
};
