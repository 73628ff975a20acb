#include <marl/dbuildergeob.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodebuilder.h>
#include <marl/dgeodelods.h>
#include <marl/dgeodemanager.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <world/worldgeobnode.h>
#include <world/worldgeodenode.h>
#include <world/worldlodnode.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>

#include <string>

namespace {
// Puts the pieces of the model and of its lower levels into buffer objects.
void EnableVBO(DGeode* model) {
  for (int l = 0; l < DGeode::MAX_LODS; l++) {
    DGeode* m = l == 0 ? model : model->GetLOD(l);
    if (!m || (l > 0 && m == model)) continue;
    for (int i = 0; i < m->GetGeobCount(); i++) m->GetGeob(i)->EnableVBO();
  }
}

DGeodeManager* Models() {
  DGlobal* g = marlPeekDGlobal();
  return g ? static_cast<DGeodeManager*>(g->GetGeodeManager()) : nullptr;
}
}  // namespace

WorldGeodeNode::WorldGeodeNode(WorldScene* scene_, const char* name_)
    : WorldGraphicsNode(scene_, name_, "geode"),
      ownFlags(0),
      model(nullptr),
      archive(nullptr),
      lodNode(nullptr),
      stub(nullptr) {
  for (int& r : refs) r = 0;
  flags |= FLAG_CULL_BOX;
}

WorldGeodeNode::~WorldGeodeNode() {
  // The children are this node's own. Each unlinks itself from this node
  // as it goes (unless the scene cut the tree loose), so the next one is
  // taken first.
  for (WorldNode* c = GetFirstChild(); c;) {
    WorldNode* next = c->GetNext();
    delete c;
    c = next;
  }
  ChooseFirstChild(nullptr);
  lodNode = nullptr;
  if (DGeodeManager* m = Models()) {
    for (int i = MAX_LODS - 1; i >= 0; i--) m->Release(refs[i]);
  }
  if ((ownFlags & OWNS_MODEL) && model != stub) delete model;
  delete stub;
}

bool WorldGeodeNode::Load(const char* path, const float* distances, bool withStub) {
  WorldScene* s = GetScene();
  const bool levels = s && s->IsLODEnabled();
  float dist[MAX_LODS] = {};
  if (distances)
    for (int i = 0; i < MAX_LODS; i++) dist[i] = distances[i];
  bool loaded = marlLoadGeodeLODs(path, archive, dist, VISIBILITY_DISTANCE, refs, levels);
  DGeodeManager* m = Models();
  model = (refs[0] && m) ? m->GetGeode(refs[0]) : nullptr;
  if (!model) {
    qwarn("WorldGeodeNode:Load(%s) can't import DOF", path ? path : "");
    if (!withStub) return false;
    MakeStub();
    if (!model) return false;
  }
  // The levels are held by this node's references, not by the model.
  model->flags |= DGeode::FLAG_LODS_NOT_OWNED;
  if (s && (s->GetRenderer()->GetFlags() & WorldRendererBase::FLAG_VBO)) EnableVBO(model);
  UpdateBoundingBox();
  if (!levels || !distances || distances[0] <= 0) {
    UseGeode(model, path);
    return loaded;
  }
  lodNode = new WorldLODNode(s, "lod");
  s->AddNode(lodNode, this);
  for (int i = 0; i < MAX_LODS && model->GetLOD(i); i++) lodNode->AddGeode(model->GetLOD(i), distances[i]);
  return loaded;
}

void WorldGeodeNode::UseGeode(DGeode* m, const char* path) {
  // A model given from outside is not the node's; its own stub stays its own.
  if (m != stub) ownFlags &= ~OWNS_MODEL;
  model = m;
  if (m) {
    const std::string base = path ? path : "";
    for (int i = 0; i < m->GetGeobCount(); i++) {
      WorldGeobNode* g = new WorldGeobNode(GetScene(), (base + "/geob" + std::to_string(i)).c_str());
      g->UseGeob(m->GetGeob(i));
      AddChild(g);
    }
  }
  UpdateBoundingBox();
}

void WorldGeodeNode::UpdateBoundingBox() {
  if (model) model->GetBoundingBox(&box);
  for (WorldNode* c = GetFirstChild(); c; c = c->GetNext()) {
    if (WorldGeobNode* g = dynamic_cast<WorldGeobNode*>(c)) {
      g->UpdateBoundingBox();
    } else if (WorldLODNode* l = dynamic_cast<WorldLODNode*>(c)) {
      for (int i = 0; i < l->GetLevelCount(); i++) l->GetLevel(i)->UpdateBoundingBox();
    }
  }
}

void WorldGeodeNode::MakeStub() {
  if (!stub) {
    DGeodeBuilder builder;
    DBuilderGeob* g = builder.MakeGeob();
    if (g) {
      // Corner i: x, y, z = +0.5 where bit 0, 1, 2 of i is clear, else -0.5.
      DVector3 corner[8];
      for (int i = 0; i < 8; i++)
        corner[i].Set((i & 1) ? -0.5f : 0.5f, (i & 2) ? -0.5f : 0.5f, (i & 4) ? -0.5f : 0.5f);
      static const int kTriangles[12][3] = {{0, 1, 3}, {0, 3, 2}, {5, 1, 0}, {0, 4, 5}, {0, 2, 6}, {0, 6, 4},
                                            {1, 5, 7}, {1, 7, 3}, {7, 5, 4}, {4, 6, 7}, {2, 3, 7}, {2, 7, 6}};
      for (const auto& t : kTriangles) g->AddTriangle(corner[t[0]], corner[t[1]], corner[t[2]]);
      stub = builder.Build("mystub.dof", "mytexture.tga");
    }
  }
  if (!stub) {
    qwarn("WorldGeodeNode:MakeStub(); no geode created");
    return;
  }
  model = stub;
  ownFlags |= OWNS_MODEL;
}
