// WorldTransformationNode: places its subtree: on the way down it multiplies
// its local matrix into the traversal's model matrix (and its previous-frame
// local matrix into the previous-frame model matrix, for motion blur), on
// the way up it restores them. Right below the identity (a placement of the
// scene's top level) it only leaves itself pending in the traversal: its
// matrices are the model, and they are put in when a node below reads the
// model (WorldTraversal::Resolve). The post-frame pass copies the local
// matrix into the previous-frame one once per painted frame.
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

  // Own flags (FOLLOW_EYE); 0 at construction.
  uint32_t GetOwnFlags() const { return (flags & FLAG_FOLLOW_EYE) ? uint32_t(FOLLOW_EYE) : 0u; }
  void SetOwnFlags(uint32_t f);

  // Local to parent; written by the owner. On a cache line of its own: a
  // visit reads the node's first line and this one.
  alignas(64) DMatrix4 local;
  DMatrix4 previousLocal;

 private:
  DMatrix4 savedModel;
  DMatrix4 savedPreviousModel;
};
