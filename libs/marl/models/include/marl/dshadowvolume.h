// DShadowVolume: the stencil shadow volume of one model for one light
// direction: the silhouette edges of the model's light-facing triangles
// extruded along the light direction, a front cap (the light-facing
// triangles) and a back cap (the other triangles moved along the same
// vector). A volume for a new light direction needs a new build.
//
// Volume vertices are four floats (x, y, z, w = 1), four per extruded edge
// (one quad). Caps are triangle lists of positions with their indices.
//
// Main thread; painting needs the GL context current.
#pragma once

#include <marl/dvector3.h>

#include <cstdint>

class DGeode;
class DPipe;

class DShadowVolume {
 public:
  struct Edge {
    int a, b;         // vertex indices, as the first triangle gave them
    DVector3 pa, pb;  // their positions
  };
  struct Cap {
    uint16_t* index = nullptr;
    float* vertex = nullptr;  // three floats per position
    int count = 0;            // positions (= indices) written
  };
  // Extrusion distance of BuildAllEdges.
  static constexpr float ALL_EDGES_DISTANCE = 35.0f;

  float* volume = nullptr;  // four floats per vertex
  int volumeVertices = 0;
  int volumeCapacity = 0;  // vertices
  Edge* edge = nullptr;
  int edges = 0;
  int edgeCapacity = 0;
  Cap frontCap, backCap;
  int capCapacity = 0;  // positions per cap
  uint32_t listVolume = 0, listCaps = 0;

  DShadowVolume() {}
  ~DShadowVolume();
  DShadowVolume(const DShadowVolume&) = delete;
  DShadowVolume& operator=(const DShadowVolume&) = delete;

  // Silhouette volume along light (need not be unit), extruded by distance.
  // Each piece's silhouette is found and extruded on its own.
  void Build(DGeode* model, const DVector3& light, float distance);
  // Every triangle's three edges extruded by 35 along the unit light.
  void BuildAllEdges(DGeode* model, const DVector3& light);
  void Clear();

  // Painting (GL context current). The volume and the caps are compiled into
  // display lists on their first paint.
  void Paint();
  void PaintCaps();
  // Debug views through the state cache: the volume as grey translucent
  // quads; or as lines (volume white, front cap green, back cap blue).
  void PaintDebug(DPipe* pipe);
  void PaintDebugLines(DPipe* pipe);

 private:
  struct EdgeMap;
  bool Allocate(int triangles, int indices);
  // Adds the edge, or removes it when present in either direction.
  void ToggleEdge(EdgeMap& map, int a, int b, const DVector3& pa, const DVector3& pb);
  void PutQuad(const DVector3& p0, const DVector3& p1, const DVector3& p2, const DVector3& p3);
  void AddCap(Cap* cap, const DVector3& p, int index);
};
