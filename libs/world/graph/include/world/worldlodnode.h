// WorldLODNode: chooses among the level-of-detail versions of a model by the
// camera distance of the geode node above it. Each level is a geode node of
// its own (owned); the level chosen for a view becomes the node's first
// child for the rest of that view's collection, none when the model is too
// far away.
//
// The switch threshold of level i is lodFactor x distance i x 50 / field of
// view (degrees): at the default field of view of 50 the distances are met
// as they stand; a narrower view keeps the detailed levels longer.
//
// Main thread only.
#pragma once

#include <world/worldnode.h>

class DGeode;
class WorldGeodeNode;

class WorldLODNode : public WorldNode {
 public:
  enum { MAX_LODS = 10 };

  WorldLODNode(WorldScene* scene, const char* name);
  // Deletes its level nodes.
  ~WorldLODNode() override;
  const char* TypeName() const override { return "lod"; }

  // Adds a level: a geode node named "<model>_lod<level>" showing the model,
  // switched in below the distance. False (warned) with ten levels.
  bool AddGeode(DGeode* model, float distance);
  int Enter(WorldTraversal* traversal) override;

  int GetLevelCount() const { return levels; }
  WorldGeodeNode* GetLevel(int i) const { return i >= 0 && i < levels ? level[i] : nullptr; }
  float GetDistance(int i) const { return i >= 0 && i < levels ? distance[i] : 0.0f; }

 private:
  float distance[MAX_LODS];
  WorldGeodeNode* level[MAX_LODS];  // owned
  int32_t levels;
};
