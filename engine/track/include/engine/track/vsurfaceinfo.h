// VSurfaceInfo: the ground under a wheel, as the track's surface query
// (VTrack::GetSurfaceInfo) fills it: the contact point, the ground normal,
// the material and surface type there and, on the road the track spline
// describes, the smooth point on the spline surface with its position across
// and along the road and its grip. One per wheel, owned by the wheel; the
// query also keeps here the triangle it hit and the tree leaves around the
// wheel, where its next search starts.
//
// Positions and vectors are world coordinates (metres). Belongs to the
// thread of its wheel (the simulation thread).
#pragma once

#include <cstdint>

class DAABBTreeNode;
class DAABBTreePoly;
class DMaterial;
class VSurfaceType;

struct VSurfaceInfo {
  enum : uint32_t {
    ON_SPLINE = 0x1,  // the point lies on the track spline's road surface
  };

  // Back to the values below.
  void Reset() { *this = VSurfaceInfo(); }

  // When set, the query searches only the polygon tree below this node
  // (the car sets it to the tree cell around itself); null: the whole tree.
  DAABBTreeNode* cell = nullptr;
  float x = 0, y = 0, z = 0;  // contact point
  // The wheel's own distance value; the query sets 1 when it found no
  // ground (and so no surface type).
  float distance = 10;
  uint32_t flags = 0;
  float reserved1[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};  // unit ground normal
  // Spline hits: the road's cross direction (right edge minus left edge)
  // and the derivative of its left edge along the road (per quad).
  float across[3] = {0, 0, 0};
  float along[3] = {0, 0, 0};
  float reserved2 = 0;
  // Spline hits: the segment parameter of the hit (0 at the wheel, 1 at the
  // segment's end), the position across the road (0 left edge, 1 right edge)
  // and between the quad's two cross-section lines (0 to 1).
  float t = 0, u = 0, v = 0;
  // The spline's grip at the point; 1 off the spline.
  float grip = 1;
  DMaterial* material = nullptr;  // of the model triangle hit
  // The material's surface type, else the track's first one.
  const VSurfaceType* surface = nullptr;
  int32_t id1 = -1, id2 = -1;  // kept for the wheel; the track leaves them
  int32_t splineTriangle = -1;
  DAABBTreePoly* lastTriangle = nullptr;
  // Which polygon tree (and binding of surface types) lastTriangle, cell,
  // material and surface came from; 0 before the first query. A query
  // against a tree made since drops them: they may point at freed memory.
  uint32_t treeGeneration = 0;
  // The search's hint, the query's own: the polygon-tree leaves that a
  // search from hintCell may visit for any segment within hintBox (min x, y,
  // z, then max x, y, z), in the tree's order; hintCount below 0: none. A wheel
  // moves little from one step to the next, so its next search mostly finds
  // its segment within the box and tests these leaves instead of walking
  // the tree.
  static constexpr int HINT_LEAVES = 16;
  int32_t hintCount = -1;
  float hintBox[6] = {0, 0, 0, 0, 0, 0};
  DAABBTreeNode* hintCell = nullptr;
  DAABBTreeNode* hintLeaves[HINT_LEAVES] = {};
};
