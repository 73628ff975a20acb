/*
 * Loads a track once and derives from its nodes what the editor picks, checks and paints. Load
 * looks for both ini files, runs the base class's load and then builds the pick table, which runs
 * parallel to the node list. The index check and the vertex painting read the nodes directly.
 */
#include "edittrack.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <tessel/qdebug.h>

EditTrack::EditTrack() = default;

EditTrack::~EditTrack() = default;

bool EditTrack::Load() {
  if (loaded) {
    qwarn("EditTrack:Load(); the track '%s' was loaded already", GetDir().cstr());
    return false;
  }
  whole = false;
  for (const char* file : {"track.ini", "geometry.ini"}) {
    if (!HasTrackFile(file)) {
      qwarn("EditTrack:Load(); no %s in '%s'", file, GetDir().cstr());
      return false;
    }
  }
  // Set before the base load, so a failed load also uses the object up; a missing ini file returns
  // earlier and leaves it free to try again.
  loaded = true;
  if (!VTrackVRML::Load()) return false;
  BuildPickTable();
  whole = !WasLoadCancelled();
  return true;
}

void EditTrack::BuildPickTable() {
  pickNodes.clear();
  trees.clear();
  // One entry per node, so that a pick's index is the node's index.
  for (int i = 0; i < GetNodeCount(); i++) {
    const VTrackNode* n = GetNode(i);
    PickNode p;
    p.model = n->geode;
    // Objects that follow the eye (relative ones) are not where their
    // vertices say: they are never picked, as the sky.
    p.sky = (n->flags & (VTrackNode::SKY | VTrackNode::RELATIVE)) != 0;
    ModelSphere(n->geode, &p.centre, &p.radius);
    if (n->geode) {
      // Trees are held by pointer, so p.tree stays good while the vector grows.
      trees.push_back(std::make_unique<PickTree>(n->geode));
      p.tree = trees.back().get();
    }
    pickNodes.push_back(p);
  }
}

// True when each index is below its vertex count: with 4 vertices, 3 passes and 4 fails. A missing
// node or model counts as valid.
bool EditTrack::IsNodeValid(int i) const {
  const VTrackNode* n = GetNode(i);
  const DGeode* m = n ? n->geode : nullptr;
  for (int gi = 0; m && gi < m->geobs; gi++) {
    const DGeob* g = m->geob[gi];
    if (!g) continue;
    for (int k = 0; k < g->indices; k++)
      if (g->index[k] >= g->vertices) return false;
  }
  return true;
}

void EditTrack::PaintVertices(float size) const {
  const DGL& gl = DGL::Get();
  gl.PointSize(size);
  gl.Color3f(0, 1, 0);
  gl.Begin(GL_POINTS);
  for (int i = 0; i < GetNodeCount(); i++) {
    const DGeode* m = GetNode(i)->geode;
    for (int gi = 0; m && gi < m->geobs; gi++) {
      const DGeob* g = m->geob[gi];
      if (!g || !g->vertex) continue;
      for (int v = 0; v < g->vertices; v++)
        gl.Vertex3f(g->vertex[3 * v], g->vertex[3 * v + 1], g->vertex[3 * v + 2]);
    }
  }
  gl.End();
}
