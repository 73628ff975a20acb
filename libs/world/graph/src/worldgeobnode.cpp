/*
 * Turns one geob into one render block each time the collection enters the node. UseGeob chooses
 * the geob and its shader and takes over its box; Enter then reserves a block and fills it with
 * pointers, several of them into this node. The node must therefore outlive the block's use.
 */
#include <marl/dgeob.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <tessel/qdebug.h>
#include <world/worldgeobnode.h>
#include <world/worldrenderblock.h>
#include <world/worldtraversal.h>

WorldGeobNode::WorldGeobNode(WorldScene* scene_, const char* name_)
    : WorldGraphicsNode(scene_, name_, "geob"),
      geob(nullptr),
      shader(nullptr),
      ownShader(nullptr),
      skin(nullptr),
      bones(nullptr) {
  flags |= FLAG_CULL_BOX;
}

WorldGeobNode::~WorldGeobNode() {
  delete ownShader;
}

void WorldGeobNode::UseGeob(DGeob* g) {
  DMaterial* m = g ? g->GetMaterial(0) : nullptr;
  // A refused geob leaves the previous geob, shader and box in place.
  if (!m) {
    qwarn("WorldGeobNode:UseGeob(); no material for geob; refused.");
    return;
  }
  geob = g;
  if (m->shader) {
    shader = m->shader;
  } else {
    // Made once and reused by later calls; the destructor deletes it, while a shader taken from
    // the material is only borrowed.
    if (!ownShader) ownShader = new DShader();
    if (m->GetTexture(0)) ownShader->CreateFromMaterial(m);
    shader = ownShader;
  }
  UpdateBoundingBox();
}

void WorldGeobNode::UpdateBoundingBox() {
  if (geob) geob->GetBoundingBox(&box);
}

void WorldGeobNode::RefreshDrawRecord() {
  // Copied anew on each Enter, so arrays or buffer ids that changed in the geob since the last
  // visit reach the block. Needs a geob, which Enter checks first.
  const DGeob* g = geob;
  draw.mode = (g->flags & DGeob::FLAG_ADJACENCY) ? WorldDrawRecord::MODE_TRIANGLES_ADJACENCY
                                                 : WorldDrawRecord::MODE_TRIANGLES;
  draw.indices = g->indices;
  draw.index = g->index;
  draw.vertices = g->vertices;
  draw.vertex = g->vertex;
  draw.normal = g->normal;
  draw.texCoord = g->tvertex;
  draw.color = g->vcolor;
  draw.tangent = g->tangent;
  draw.vboVertex = g->vboVertex;
  draw.vboIndex = g->vboIndex;
  draw.vboNormal = g->vboNormal;
  draw.vboTexCoord = g->vboTexCoord;
  draw.vboColor = g->vboColor;
  draw.vboTangent = g->vboTangent;
}

int WorldGeobNode::Enter(WorldTraversal* t) {
  // A hidden piece (mark 1 of its model) keeps its node but draws nothing.
  if (!geob || !shader || (geob->flags & DGeob::FLAG_MARK1)) return 0;
  WorldRenderBlock* b = ReserveRenderBlock();
  if (!b) return 0;
  b->shader = shader;
  // The traversal's matrices change as the walk goes on, so the block points to copies in the
  // node. At depth 0 no transformation lies above, and null stands for the identity.
  if (t->depth > 0) {
    model = t->model;
    previousModel = t->previousModel;
    b->model = &model;
    b->previousModel = &previousModel;
  } else {
    b->model = nullptr;
    b->previousModel = nullptr;
  }
  RefreshDrawRecord();
  b->draw = &draw;
  b->skin = skin;
  b->bones = bones;
  return 0;
}
