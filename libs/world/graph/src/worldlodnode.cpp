#include <marl/dcamera.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <world/worldgeodenode.h>
#include <world/worldlodnode.h>
#include <world/worldtraversal.h>

#include <string>

WorldLODNode::WorldLODNode(WorldScene* scene_, const char* name_)
    : WorldNode(scene_, name_, "lod"), levels(0) {
  kindMask = KIND_GRAPHICS;
  flags |= FLAG_CHOOSES_CHILD;
  for (int i = 0; i < MAX_LODS; i++) {
    distance[i] = 0;
    level[i] = nullptr;
  }
}

WorldLODNode::~WorldLODNode() {
  for (int i = 0; i < levels; i++) {
    delete level[i];
    level[i] = nullptr;
  }
  ChooseFirstChild(nullptr);
  levels = 0;
}

bool WorldLODNode::AddGeode(DGeode* model, float dist) {
  if (levels >= MAX_LODS) {
    qwarn("WorldLODNode:AddGeode(); max LOD models reached (%d)", int(MAX_LODS));
    return false;
  }
  const std::string modelName = model ? model->GetName() : "";
  const std::string name = modelName + "_lod" + std::to_string(levels);
  WorldGeodeNode* g = new WorldGeodeNode(GetScene(), name.c_str());
  // Levels are not linked as children; each names this node as its parent
  // so that the one chosen for a view sits in the tree like a child.
  g->SetParent(this);
  g->UseGeode(model, modelName.c_str());
  distance[levels] = dist;
  level[levels] = g;
  g->PropagateKind();
  levels++;
  return true;
}

int WorldLODNode::Enter(WorldTraversal* t) {
  // The camera distance of the geode node above, measured by the collection.
  const WorldNode* p = GetParent();
  float d = (p && p->IsGraphicsNode()) ? static_cast<const WorldGraphicsNode*>(p)->GetDistance() : 0.0f;
  float fov = t && t->camera ? t->camera->fov : 50.0f;
  float factor = marlGetDGlobal()->lodFactor;
  WorldNode* chosen = nullptr;
  for (int i = 0; i < levels; i++) {
    if (d < factor * distance[i] * 50.0f / fov) {
      chosen = level[i];
      break;
    }
  }
  ChooseFirstChild(chosen);
  return 0;
}
