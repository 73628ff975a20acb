#include "edittrack.h"

#include <cmath>
#include <cstdlib>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <marl/dmaterial.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

namespace {

// Light from above and a little behind; ambient keeps shaded faces visible.
const DVector3 kLight(0.3f, 0.85f, 0.42f);
constexpr float kAmbient = 0.45f;

// Models whose material keeps the default colour (no colour of its own;
// its look comes from textures, which the editor does not draw) are told
// apart by a colour of their node.
const float kNodeColours[6][3] = {{0.45f, 0.62f, 0.35f}, {0.42f, 0.42f, 0.45f}, {0.85f, 0.3f, 0.25f},
                                  {0.78f, 0.7f, 0.55f},  {0.35f, 0.5f, 0.7f},   {0.7f, 0.55f, 0.3f}};

void BurstColour(const DGeode* model, const DGeob* g, int burst, int node, float rgb[3]) {
  const float* c = kNodeColours[node % 6];
  DMaterial* m = g->GetMaterial(burst >= 0 ? g->burstMtlID[burst] : -1);
  if (!m) m = model->GetMaterial(g->materialRef);
  const bool own = m && !(m->diffuse[0] == 0.8f && m->diffuse[1] == 0.8f && m->diffuse[2] == 0.8f);
  if (own) c = m->diffuse;
  rgb[0] = c[0];
  rgb[1] = c[1];
  rgb[2] = c[2];
}

// Corners of the model's triangles with a flat light, for painting.
void BuildPaint(const DGeode* model, int node, std::vector<float>* out) {
  DVector3 light = kLight;
  light.NormalizeToUnit();
  for (int gi = 0; gi < model->geobs; gi++) {
    const DGeob* g = model->geob[gi];
    if (!g || !g->vertex || !g->index) continue;
    for (int k = 0; k + 2 < g->indices; k += 3) {
      int idx[3] = {g->index[k], g->index[k + 1], g->index[k + 2]};
      if (idx[0] >= g->vertices || idx[1] >= g->vertices || idx[2] >= g->vertices) continue;
      DVector3 p[3];
      for (int c = 0; c < 3; c++)
        p[c].Set(g->vertex[3 * idx[c]], g->vertex[3 * idx[c] + 1], g->vertex[3 * idx[c] + 2]);
      DVector3 n;
      n.Cross(p[1] - p[0], p[2] - p[0]);
      n.Normalize();
      const float lit = kAmbient + (1 - kAmbient) * std::fabs(n.Dot(light));
      float rgb[3];
      BurstColour(model, g, g->bursts > 0 ? g->FindBurst(3 * k) : -1, node, rgb);
      for (int c = 0; c < 3; c++) {
        out->push_back(p[c].x);
        out->push_back(p[c].y);
        out->push_back(p[c].z);
        for (int q = 0; q < 3; q++) out->push_back(std::fmin(1.0f, rgb[q] * lit));
      }
    }
  }
}

}  // namespace

EditTrack::EditTrack() = default;

EditTrack::~EditTrack() {
  Clear();
}

void EditTrack::Clear() {
  for (Node& n : nodes) delete n.model;
  nodes.clear();
  pickNodes.clear();
}

void EditTrack::AddNode(const char* objectName, const char* fileName, int flags, DGeode* model) {
  Node n;
  n.objectName = objectName;
  n.fileName = fileName;
  n.flags = flags;
  n.model = model;
  ModelSphere(model, &n.centre, &n.radius);
  BuildPaint(model, int(nodes.size()), &n.paint);
  n.tree = std::make_shared<PickTree>(model);
  nodes.push_back(std::move(n));
  PickNode p;
  p.model = model;
  p.centre = nodes.back().centre;
  p.radius = nodes.back().radius;
  p.sky = (flags & NODE_SKY) != 0;
  p.tree = nodes.back().tree.get();
  pickNodes.push_back(p);
}

bool EditTrack::Load() {
  Clear();
  whole = false;
  cancelled = false;
  const qstring trackIni = dir + "/track.ini";
  if (!QFileExists(trackIni.cstr())) {
    qwarn("EditTrack:Load(); no track.ini in '%s'", dir.cstr());
    return false;
  }
  // track.ini, the time of day and the special settings.
  if (!VTrack::Load()) return false;
  const qstring geoPath = dir + "/geometry.ini";
  QInfo geo(geoPath.cstr(), QInfo::QUIET);
  if (!geo.FileExists()) {
    qwarn("EditTrack:Load(); can't read '%s'", geoPath.cstr());
    return false;
  }
  return LoadGeometry(geo);
}

bool EditTrack::LoadGeometry(const QInfo& geo) {
  Clear();
  whole = false;
  cancelled = false;
  QInfoNode* objects = geo.FindNode("objects");
  int total = 0;
  for (QInfoNode* n = objects ? objects->GetChild() : nullptr; n; n = n->GetNext())
    if (n->IsTree() && !n->IsDeleted()) total++;
  int done = 0;
  for (QInfoNode* n = objects ? objects->GetChild() : nullptr; n; n = n->GetNext()) {
    if (!n->IsTree() || n->IsDeleted()) continue;
    // The object's own keys.
    const qstring object = n->GetName();
    qstring file;
    int flags = 0;
    for (const QInfoNode* k = n->GetChild(); k; k = k->GetNext()) {
      if (!k->IsKey() || k->IsDeleted() || !k->GetValue()) continue;
      if (k->GetName() == "file") file = k->GetValue();
      if (k->GetName() == "flags") flags = int(std::strtol(k->GetValue(), nullptr, 0));
    }
    const qstring path = dir + "/" + file;
    DGeode* model = new DGeode(path.cstr());
    model->SetMapPath(dir.cstr());
    QFile f(path.cstr());
    if (file.IsEmpty() || !f.IsOpen() || !model->ImportDOF(&f)) {
      qwarn("EditTrack:Load(); can't load model '%s' of object '%s'", path.cstr(), object.cstr());
      delete model;
    } else {
      AddNode(object.cstr(), file.cstr(), flags, model);
    }
    done++;
    if (progress && !progress(done, total, object.cstr())) {
      cancelled = true;
      return true;
    }
  }
  whole = true;
  return true;
}

bool EditTrack::Save() {
  return VTrack::Save();
}

bool EditTrack::IsNodeValid(int i) const {
  const DGeode* m = nodes[size_t(i)].model;
  for (int gi = 0; m && gi < m->geobs; gi++) {
    const DGeob* g = m->geob[gi];
    if (!g) continue;
    for (int k = 0; k < g->indices; k++)
      if (g->index[k] >= g->vertices) return false;
  }
  return true;
}

void EditTrack::PaintModels() const {
  const DGL& gl = DGL::Get();
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_COLOR_ARRAY);
  for (const Node& n : nodes) {
    if (n.paint.empty()) continue;
    gl.VertexPointer(3, GL_FLOAT, 6 * sizeof(float), n.paint.data());
    gl.ColorPointer(3, GL_FLOAT, 6 * sizeof(float), n.paint.data() + 3);
    gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(n.paint.size() / 6));
  }
  gl.DisableClientState(GL_COLOR_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
}

void EditTrack::PaintVertices(float size) const {
  const DGL& gl = DGL::Get();
  gl.PointSize(size);
  gl.Color3f(0, 1, 0);
  gl.Begin(GL_POINTS);
  for (const Node& n : nodes) {
    const DGeode* m = n.model;
    for (int gi = 0; m && gi < m->geobs; gi++) {
      const DGeob* g = m->geob[gi];
      if (!g || !g->vertex) continue;
      for (int i = 0; i < g->vertices; i++)
        gl.Vertex3f(g->vertex[3 * i], g->vertex[3 * i + 1], g->vertex[3 * i + 2]);
    }
  }
  gl.End();
}
