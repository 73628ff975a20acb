// WorldGeodeNode: one .dof model (DGeode) in the scene graph, loaded through
// the graphics library's model manager with up to ten levels of detail. The
// node carries one WorldGeobNode child per piece of the model, or, when
// levels of detail are in use, a WorldLODNode child that picks one level per
// view. The geode node itself yields no block; it is culled by its box.
//
// Ownership: the node holds one model-manager reference per level and
// releases them when it goes; its geob children and its level-of-detail node
// are its own and are deleted with it. A stub model it makes is its own.
//
// Main thread only.
#pragma once

#include <world/worldgraphicsnode.h>

#include <cstdint>

class DGeode;
class QArchive;
class WorldLODNode;

class WorldGeodeNode : public WorldGraphicsNode {
 public:
  enum { MAX_LODS = 10 };
  // Own flags.
  enum : uint32_t { OWNS_MODEL = 0x1 };
  // Distance at which the last level switches out.
  static constexpr float VISIBILITY_DISTANCE = 99999.0f;

  WorldGeodeNode(WorldScene* scene, const char* name);
  ~WorldGeodeNode() override;
  const char* TypeName() const override { return "geode"; }

  // Loads the model at the path (and, while the scene has levels of detail
  // enabled, its levels "<name>_lod1.dof" ... beside it) through the model
  // manager, from the node's archive when a file is missing. distances: up
  // to ten switch distances, or none. With a first distance above 0 (and
  // levels enabled) the levels go under a WorldLODNode; otherwise the
  // pieces become geob children directly. Without a model: a warning, and
  // with stub a unit cube in its place. True when the model was loaded.
  bool Load(const char* path, const float* distances = nullptr, bool stub = false);
  // Gives the node a model and builds one geob child per piece, named
  // path + "/geob" + index (they end up in reverse order).
  void UseGeode(DGeode* model, const char* path);
  // The node's box from the model, each geob child's from its piece, and
  // each level's of a level-of-detail child.
  void UpdateBoundingBox();
  // Replaces the model by a unit cube ("mystub.dof").
  void MakeStub();

  void SetArchive(QArchive* a) { archive = a; }
  QArchive* GetArchive() const { return archive; }
  DGeode* GetGeode() const { return model; }
  int GetGeodeRef(int level) const { return level >= 0 && level < MAX_LODS ? refs[level] : 0; }
  WorldLODNode* GetLODNode() const { return lodNode; }
  uint32_t GetOwnFlags() const { return ownFlags; }

 private:
  uint32_t ownFlags;
  int refs[MAX_LODS];
  DGeode* model;
  QArchive* archive;
  WorldLODNode* lodNode;
  DGeode* stub;  // made by MakeStub, owned
};
