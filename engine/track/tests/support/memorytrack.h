// Tracks built in memory for the surface and collision tests: models of a
// few triangles whose pieces each have their own material and shader, put
// into a track as nodes without a file or a scene, a road spline of given
// cross-sections, and an engine stand-in with a physics world. Header only.
#pragma once

#include <dynel/pnewtonworld.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtracknode.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tracktest {

// While it lives the graphics library's globals are the test's own: made on
// first use without an application frame, given back at the end.
class GraphicsGlobals {
 public:
  GraphicsGlobals() {
    DGlobalCleanup();
    marlSetCleanupRegistrar([](void (*)()) { return true; });
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;  // no display here
  }
  ~GraphicsGlobals() {
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
  GraphicsGlobals(const GraphicsGlobals&) = delete;
  GraphicsGlobals& operator=(const GraphicsGlobals&) = delete;
};

// A model: each AddPiece is one geob of triangles (nine floats each) with
// its own material, whose shader the model keeps (the render world would).
class Model {
 public:
  explicit Model(const char* name = "m") : geode(std::make_unique<DGeode>(name)) {}

  // shaderFlags: the shader's flag word (cull bits, DShader::SKY); group:
  // its physics material group. No shader at all with noShader.
  DGeob* AddPiece(const char* materialName, const std::vector<float>& triangles,
                  uint32_t shaderFlags = DShader::CULL_BACK, int group = 0, bool noShader = false) {
    const int k = geode->materials;
    auto* m = new DMaterial();
    m->name = materialName;
    if (!noShader) {
      shaders.push_back(std::make_unique<DShader>());
      DShader* s = shaders.back().get();
      s->flags = shaderFlags;
      s->materialNumber = group;
      m->shader = s;
    }
    geode->material[k] = m;
    geode->materials = k + 1;
    DGeob* g = geode->AddGeob();
    const int n = int(triangles.size() / 3);
    g->vertices = n;
    g->vertex = static_cast<float*>(qcalloc(long(triangles.size() * sizeof(float))));
    std::memcpy(g->vertex, triangles.data(), triangles.size() * sizeof(float));
    g->indices = n;
    g->index = static_cast<uint16_t*>(qcalloc(long(n) * 2 + 2));
    for (int i = 0; i < n; i++) g->index[i] = uint16_t(i);
    g->bursts = 1;
    g->burstCount[0] = n * 3;
    g->burstVperP[0] = 3;
    g->materialRef = k;
    g->ComputeBounds();
    return g;
  }
  DMaterial* Material(int i) const { return geode->GetMaterial(i); }

  std::unique_ptr<DGeode> geode;
  std::vector<std::unique_ptr<DShader>> shaders;
};

// A flat quad from (x0, z0) to (x1, z1) at height y as two triangles whose
// normals point up (+y).
inline std::vector<float> Quad(float x0, float z0, float x1, float z1, float y) {
  return {x0, y, z0, x0, y, z1, x1, y, z1, x0, y, z0, x1, y, z1, x1, y, z0};
}

// Adds the model to the track as a node with the flags.
inline void AddNode(VTrackVRML* track, const Model& model, uint32_t flags, const char* name = "node") {
  auto n = std::make_unique<VTrackNode>();
  n->geode = model.geode.get();
  n->flags = flags;
  n->name = name;
  track->AddNodes(std::move(n));
}

// A straight road along -z from z = z0 on in steps, from x = -5 (left) to
// x = 5 (right) at height y (the triangles face up), open ended. The edge
// splines are straight lines except in the first and last quads.
inline void StraightSpline(VTrackVRML* track, int lines, float step, float y = 0, float z0 = 0) {
  VSplineRep& s = track->spline;
  s.SetPointToPoint(true);
  for (int i = 0; i < lines; i++) {
    VSplineLine l;
    const float z = z0 - float(i) * step;
    l.left[0] = -5;
    l.left[1] = y;
    l.left[2] = z;
    l.right[0] = 5;
    l.right[1] = y;
    l.right[2] = z;
    s.AddLine(l);
  }
  s.BuildAll();
}

// What the track asks of its engine: settings, a physics world, material
// groups by name, the kind and the tree switch, with counts of the
// profiling calls.
class Engine : public VTrackEngine {
 public:
  const QInfo* GetMainSettings() const override { return settings; }
  VTOD* GetTOD() const override { return nullptr; }
  bool IsValidID(const char*) const override { return true; }
  const char* GetShaderPath() const override { return ""; }
  WorldScene* GetSceneGraph() const override { return nullptr; }
  void LoadPhysicsMaterials(const char*) override {}
  int GetKind() const override { return kind; }
  PNewtonWorld* GetPhysicsWorld() const override { return world; }
  int GetPhysicsMaterial(const char* name) const override {
    auto it = groups.find(name ? name : "");
    return it == groups.end() ? 0 : it->second;
  }
  bool UseAABBTree() const override { return useTree; }
  void ProfilePush(int section) override {
    pushes++;
    lastSection = section;
  }
  void ProfilePop() override { pops++; }

  const QInfo* settings = nullptr;
  PNewtonWorld* world = nullptr;
  int kind = 0;
  bool useTree = true;
  std::map<std::string, int> groups;
  // Profiling calls come from every querying thread.
  std::atomic<int> pushes{0}, pops{0}, lastSection{-1};
};

}  // namespace tracktest
