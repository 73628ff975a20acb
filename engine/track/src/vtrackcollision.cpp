#include <engine/track/vtrackcollision.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackvrml.h>
#include <marl/daabbtree.h>
#include <marl/daabbtreepoly.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <marl/dmatrix4.h>
#include <marl/dnonuniformhermitespline.h>
#include <marl/dquadinversebilinear.h>
#include <marl/dshader.h>
#include <marl/dvector3.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Edges shorter than this (squared, m^2) make a triangle degenerate.
constexpr float kMinEdge2 = 0.00001f;
// Ray-triangle determinants below this are misses (and so is a triangle
// seen from behind).
constexpr float kMinDeterminant = 0.00001f;
constexpr float kMinLength = 0.00001f;
// Barycentric slack: a ray through the edge two triangles share must not
// slip between them by rounding.
constexpr float kEdgeSlack = 0.00001f;

DVector3 V(const float* p) {
  return DVector3(p[0], p[1], p[2]);
}

DVector3 Cross(const DVector3& a, const DVector3& b) {
  return DVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The unit vector along v; (0, 1, 0) for a vector shorter than kMinLength.
DVector3 Unit(const DVector3& v) {
  const float len = v.Length();
  if (!(len >= kMinLength)) return DVector3(0, 1, 0);
  return v * (1.0f / len);
}

void Store(float* out, const DVector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

VTrackCollision::Poly* NewRecord(DMaterial* material, int index, const VSurfaceType* surface) {
  auto* r = static_cast<VTrackCollision::Poly*>(qcalloc(long(sizeof(VTrackCollision::Poly))));
  r->material = material;
  r->index = index;
  r->surface = surface;
  return r;
}

const VTrackCollision::Poly* Record(const DAABBTreePoly* p) {
  return static_cast<const VTrackCollision::Poly*>(p->user);
}

// A 128-bit digest of what the physics tree is made from (the faces' points
// and groups, and the optimise switch): two independent 64-bit mixes over
// 32-bit words. It tells a cache apart from the tree the track would build
// now; it is no protection against a cache made on purpose to match.
class Digest {
 public:
  void Word(uint32_t w) {
    a = (a ^ w) * 0x100000001B3ull;
    a ^= a >> 29;
    b = (b + w + 0x9E3779B9u) * 0xFF51AFD7ED558CCDull;
    b ^= b >> 31;
  }
  void Floats(const float* f, size_t n) {
    for (size_t i = 0; i < n; i++) {
      uint32_t w;
      std::memcpy(&w, &f[i], 4);
      Word(w);
    }
  }
  void Finish(uint8_t out[PNewtonGeom::TREE_SOURCE_BYTES]) const {
    static_assert(PNewtonGeom::TREE_SOURCE_BYTES == 16, "two 64-bit halves");
    for (int k = 0; k < 8; k++) {
      out[k] = uint8_t(a >> (8 * k));
      out[8 + k] = uint8_t(b >> (8 * k));
    }
  }

 private:
  uint64_t a = 0xCBF29CE484222325ull;
  uint64_t b = 0x6A09E667F3BCC909ull;
};

}  // namespace

// The nearest hit of one kind within the segment.
struct VTrackCollision::Hit {
  const DAABBTreePoly* poly = nullptr;
  float t = 0;
  float u = 0, v = 0;  // barycentric: along B - A and C - A
};

struct VTrackCollision::Search {
  const VTrackCollision* self;
  DVector3 origin, direction;
  Hit model, spline;
};

VTrackCollision::VTrackCollision(const VTrackVRML* track_) : track(track_) {}

VTrackCollision::~VTrackCollision() = default;

void VTrackCollision::NewGeneration() {
  // Shared by every track, so that an info kept from another track (or from
  // one at the same address before) never passes for this one's.
  static std::atomic<uint32_t> last{0};
  uint32_t g = ++last;
  if (g == 0) g = ++last;  // 0 is a fresh info's
  generation = g;
}

const VSurfaceType* VTrackCollision::FirstSurface() const {
  return track->GetSurfaceType(0);
}

bool VTrackCollision::Create(bool addGeometry, bool optimise) {
  trackBox.Reset();
  qdbg("NT: create coll\n");
  VTrackEngine* engine = track->GetEngine();
  PNewtonWorld* world = engine ? engine->GetPhysicsWorld() : nullptr;
  body.reset();
  loadedFromCache = false;

  withModels = addGeometry;
  if (addGeometry) qdbg("Creating AABB tree of all polygons\n");
  const int added = BuildPolygonTree(addGeometry, world != nullptr);
  const bool editor = !engine || engine->GetKind() == VTrackEngine::KIND_EDITOR;
  if (addGeometry && added == 0 && !editor) {
    qdbg("AABB tree created\n");
    // Cars would fall through such a track: it is refused, not raced on.
    qerr(
        "None of the track's nodes in geometry.ini have the SURFACE flag; nothing to collide; cars get stuck "
        "in Newton!\nRemedy: set surface flag (%d) in geometry.ini, delete the track's cache directory and "
        "try again.",
        4);
    polygonTree.reset();
    facePoints.clear();
    faceAttributes.clear();
    return false;
  }
  qdbg("AABB tree created\n");
  if (world) BuildPhysics(optimise);

  trackBox.DbgPrint("boxTrack");
  if (world) {
    DBox extent = trackBox;
    if (std::fabs(extent.max.y - extent.min.y) < 100) {
      extent.min.y -= 50;
      extent.max.y += 50;
    }
    world->SetWorldSize(extent.min * 1.5f, extent.max * 1.5f);
  }
  faceCount = int(faceAttributes.size());
  facePoints = std::vector<float>();
  faceAttributes = std::vector<int32_t>();
  return true;
}

void VTrackCollision::BuildPhysics(bool optimise) {
  PNewtonWorld* world = track->GetEngine()->GetPhysicsWorld();
  Digest digest;
  digest.Word(uint32_t(faceAttributes.size()));
  digest.Word(optimise ? 1 : 0);
  digest.Floats(facePoints.data(), facePoints.size());
  for (int32_t a : faceAttributes) digest.Word(uint32_t(a));
  uint8_t source[PNewtonGeom::TREE_SOURCE_BYTES];
  digest.Finish(source);

  // The cache folder: without it the tree is built on every load.
  const qstring folder = track->TrackFile("cache", VTrack::IN_FOLDER);
  qstring cacheFile;
  if (!folder.IsEmpty()) {
    QCreateDir(folder.cstr());
    if (QIsDirectory(folder.cstr()))
      cacheFile = folder + "/trackcollision.bin";
    else
      qwarn(
          "VTrackVRML:CreateAABBTree(); can't create the folder '%s'; the collision tree is built on every "
          "load",
          folder.cstr());
  }

  auto geom = std::make_unique<PNewtonGeom>(world);
  if (!cacheFile.IsEmpty() && QFileExists(cacheFile.cstr()) && geom->LoadTree(cacheFile.cstr())) {
    uint8_t stored[PNewtonGeom::TREE_SOURCE_BYTES];
    geom->GetTreeSource(stored);
    if (std::memcmp(stored, source, sizeof(stored)) == 0) {
      loadedFromCache = true;
      qdbg("NT: Track collision tree loaded from file '%s'.\n", cacheFile.cstr());
    } else {
      qinfo(
          "VTrackVRML:CreateAABBTree(); '%s' was built from other models, flags or materials; building it "
          "anew",
          cacheFile.cstr());
    }
  }
  if (!loadedFromCache) {
    qdbg("NT: begin tree build\n");
    geom->CreateTree();
    geom->BeginTree();
    for (size_t i = 0; i < faceAttributes.size(); i++)
      geom->AddTreeFace(3, &facePoints[i * 9], 12, faceAttributes[i]);
    qdbg("NT: end coll build - optimize tree (optionally)\n");
    geom->EndTree(optimise ? 1 : 0);
    geom->SetTreeSource(source);
    qdbg("NT: save tree\n");
    if (!cacheFile.IsEmpty() && !geom->SaveTree(cacheFile.cstr()))
      qwarn(
          "VTrackVRML:CreateAABBTree(); can't write the collision cache '%s'; it is built again on the next "
          "load",
          cacheFile.cstr());
  }

  qdbg("NT: create track body\n");
  body = std::make_unique<PNewtonBody>(world, geom.get());
  geom.reset();
  body->SetAutoSleep(false);
  body->SetLinearDamping(0);
  body->SetAngularDamping(DVector3(0, 0, 0));
  qdbg("NT: track geom done\n");
  body->SetMatrix(DMatrix4());
}

int VTrackCollision::BuildPolygonTree(bool withModels, bool collectFaces) {
  polygonTree = std::make_unique<DAABBTree>();
  facePoints.clear();
  faceAttributes.clear();

  // The spline's triangles, copied: the tree points at the copy.
  const VSplineRep& spline = track->spline;
  splineTriangles.assign(spline.GetTriangles(), spline.GetTriangles() + spline.GetTriangleCount());
  for (size_t i = 0; i < splineTriangles.size(); i++) {
    const VSplineTriangle& s = splineTriangles[i];
    auto* p = new DAABBTreePoly(s.v[0], s.v[1], s.v[2]);
    p->user = NewRecord(nullptr, int(i), nullptr);
    polygonTree->AddPoly(p);
  }

  int added = 0;
  for (int i = 0; withModels && i < track->GetNodeCount(); i++) {
    const VTrackNode* n = track->GetNode(i);
    if (!n->geode) continue;
    if (n->geode->lodLevel > 0) {
      // A node is a model with its levels; a lower level on its own has no
      // business here.
      qwarn("* BUG?: VTrackVRML:CreateAABBTree(); LOD model seen in nodes?!");
      continue;
    }
    if (!(n->flags & (VTrackNode::COLLIDE | VTrackNode::SURFACE))) continue;
    AddModel(n->geode, collectFaces);
    added++;
  }
  polygonTree->Build();
  NewGeneration();
  return added;
}

void VTrackCollision::AddModel(DGeode* model, bool collectFaces) {
  DBox box;
  model->GetBoundingBox(&box);
  trackBox.Union(box);
  for (int gi = 0; gi < model->GetGeobCount(); gi++) {
    DGeob* g = model->GetGeob(gi);
    if (!g || !g->vertex || !g->index || g->indices < 3) continue;
    DMaterial* material = g->GetMaterial(g->bursts > 0 ? g->burstMtlID[0] : 0);
    const DShader* shader = material ? material->shader : nullptr;
    if (shader && (shader->flags & DShader::SKY)) continue;
    // Without a shader: the shader file's defaults (culled back faces, the
    // default material group).
    const bool twoSided = shader && (shader->flags & (DShader::CULL_BACK | DShader::CULL_FRONT)) == 0;
    const int group = shader ? shader->materialNumber : 0;
    const VSurfaceType* surface = track->GetMaterialSurface(material);
    for (int t = 0; t + 2 < g->indices; t += 3) {
      const uint16_t* idx = g->index + t;
      if (idx[0] >= g->vertices || idx[1] >= g->vertices || idx[2] >= g->vertices) continue;
      const float* a = g->vertex + 3 * idx[0];
      const float* b = g->vertex + 3 * idx[1];
      const float* c = g->vertex + 3 * idx[2];
      const DVector3 pa = V(a), pb = V(b), pc = V(c);
      if ((pb - pa).SquaredLength() < kMinEdge2 || (pc - pb).SquaredLength() < kMinEdge2 ||
          (pa - pc).SquaredLength() < kMinEdge2)
        continue;
      if (collectFaces) {
        facePoints.insert(facePoints.end(), {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
        faceAttributes.push_back(group);
        if (twoSided) {
          // The physics tree is single-sided: the back is the reversed face,
          // moved below the surface.
          const DVector3 down = Unit(Cross(pb - pa, pc - pa)) * -BACK_FACE_OFFSET;
          const DVector3 ra = pa + down, rb = pb + down, rc = pc + down;
          facePoints.insert(facePoints.end(), {rc.x, rc.y, rc.z, rb.x, rb.y, rb.z, ra.x, ra.y, ra.z});
          faceAttributes.push_back(group);
        }
      }
      auto* p = new DAABBTreePoly(a, b, c);
      p->user = NewRecord(material, -1, surface);
      polygonTree->AddPoly(p);
    }
  }
}

void VTrackCollision::RefreshPolygonTree() {
  BuildPolygonTree(withModels, false);
}

void VTrackCollision::BindSurfaces() {
  if (!polygonTree) return;
  // The old surface types are gone: infos must not keep them.
  NewGeneration();
  std::vector<DAABBTreeNode*> work{polygonTree->GetRoot()};
  while (!work.empty()) {
    DAABBTreeNode* n = work.back();
    work.pop_back();
    if (!n) continue;
    for (DAABBTreePoly* p = n->GetPolys(); p; p = p->next) {
      auto* r = static_cast<Poly*>(p->user);
      if (r && r->index < 0) r->surface = track->GetMaterialSurface(r->material);
    }
    work.push_back(n->GetLeft());
    work.push_back(n->GetRight());
  }
}

// --- The query -------------------------------------------------------------------

bool VTrackCollision::TestTriangle(const DAABBTreePoly* poly, const DVector3& origin,
                                   const DVector3& direction, Hit* hit) {
  // Moeller-Trumbore; only a triangle whose normal (B - A) x (C - A) faces
  // against the direction is hit.
  const DVector3 a = V(poly->v[0]);
  const DVector3 e1 = V(poly->v[1]) - a, e2 = V(poly->v[2]) - a;
  const DVector3 p = Cross(direction, e2);
  const float det = e1.Dot(p);
  if (!(det >= kMinDeterminant)) return false;
  const float inv = 1.0f / det;
  const DVector3 s = origin - a;
  const float u = s.Dot(p) * inv;
  if (u < -kEdgeSlack || u > 1 + kEdgeSlack) return false;
  const DVector3 q = Cross(s, e1);
  const float v = direction.Dot(q) * inv;
  if (v < -kEdgeSlack || u + v > 1 + kEdgeSlack) return false;
  const float t = e2.Dot(q) * inv;
  // Within the segment only: nothing behind the wheel or beyond its reach.
  if (!(t >= 0 && t <= 1)) return false;
  hit->poly = poly;
  hit->t = t;
  hit->u = u;
  hit->v = v;
  return true;
}

bool VTrackCollision::Visit(DAABBTreePoly* poly, void* context) {
  auto* s = static_cast<Search*>(context);
  // The triangle first: most miss, and their records are not read.
  Hit h;
  if (!TestTriangle(poly, s->origin, s->direction, &h)) return true;
  const Poly* r = Record(poly);
  if (!r) return true;
  const bool onSpline = r->index >= 0;
  if (onSpline && r->index / 2 + 1 >= s->self->track->spline.GetLineCount()) return true;
  Hit& best = onSpline ? s->spline : s->model;
  if (!best.poly || h.t < best.t) best = h;
  return true;
}

void VTrackCollision::SearchTree(const DBox& box, Search* s, VSurfaceInfo* info) const {
  const DAABBTreeNode* start = info->cell ? info->cell : polygonTree->GetRoot();
  // The walk visits a leaf when it and every node between it and the start
  // overlap the box; a node's box holds its children's, so below the start
  // that is the leaf's own overlap. A box within the hint's box overlaps no
  // leaf that the hint's box did not: the walk for it visits some of the
  // hint's leaves, in the hint's order (so equal hits are settled as the
  // walk settles them).
  auto visit = [&](DAABBTreeNode* const* leaves, int n) {
    for (int i = 0; i < n; i++) {
      const DAABBTreeNode* leaf = leaves[i];
      // The start itself is entered whatever its box.
      if (leaf != start && !leaf->GetBox().Overlaps(box)) continue;
      for (DAABBTreePoly* p = leaf->GetPolys(); p; p = p->next) Visit(p, s);
    }
  };
  const float* h = info->hintBox;
  if (info->hintCount >= 0 && info->hintCell == info->cell && box.min.x >= h[0] && box.min.y >= h[1] &&
      box.min.z >= h[2] && box.max.x <= h[3] && box.max.y <= h[4] && box.max.z <= h[5]) {
    visit(info->hintLeaves, info->hintCount);
    return;
  }
  if (info->hintCount == -1) {
    // A fresh info (or one of another tree): the walk; its next search,
    // likely near, keeps a hint.
    info->hintCount = HINT_WANTED;
    polygonTree->Query(box, Visit, s, info->cell);
    return;
  }
  // A new hint: the leaves within reach of the segment. Where they were too
  // many to keep last time, the segment's own box (a wheel standing still
  // keeps that).
  constexpr int kCollect = 64;
  const bool wide = info->hintCount != HINT_TOO_WIDE;
  DBox reach = box;
  if (wide) {
    reach.min -= DVector3(HINT_REACH, HINT_REACH, HINT_REACH);
    reach.max += DVector3(HINT_REACH, HINT_REACH, HINT_REACH);
  }
  DAABBTreeNode* leaves[kCollect];
  const int n = polygonTree->CollectLeaves(reach, leaves, kCollect, info->cell);
  if (n > kCollect) {
    info->hintCount = wide ? HINT_TOO_WIDE : -1;
    polygonTree->Query(box, Visit, s, info->cell);
    return;
  }
  visit(leaves, n);
  if (n > VSurfaceInfo::HINT_LEAVES) {
    info->hintCount = wide ? HINT_TOO_WIDE : -1;
    return;
  }
  info->hintCount = n;
  info->hintCell = info->cell;
  Store(info->hintBox, reach.min);
  Store(info->hintBox + 3, reach.max);
  std::copy(leaves, leaves + n, info->hintLeaves);
}

void VTrackCollision::ModelHit(const Hit& hit, const DVector3& origin, const DVector3& direction,
                               VSurfaceInfo* info) const {
  const Poly* r = Record(hit.poly);
  const DVector3 point = origin + direction * hit.t;
  info->x = point.x;
  info->y = point.y;
  info->z = point.z;
  const DVector3 a = V(hit.poly->v[0]);
  Store(info->normal, Unit(Cross(V(hit.poly->v[1]) - a, V(hit.poly->v[2]) - a)));
  info->grip = 1;
  info->flags &= ~VSurfaceInfo::ON_SPLINE;
  info->material = r->material;
  info->surface = r->surface ? r->surface : FirstSurface();
  info->lastTriangle = const_cast<DAABBTreePoly*>(hit.poly);
}

void VTrackCollision::SplineHit(const Hit& hit, const DVector3& origin, const DVector3& direction,
                                VSurfaceInfo* info) const {
  const VSplineRep& spline = track->spline;
  const int n = Record(hit.poly)->index;
  const int count = spline.GetLineCount();
  const int q = n / 2;
  const VSplineLine& line = spline.GetLines()[q];
  const VSplineLine& next = spline.GetLines()[(q + 1) % count];
  info->splineTriangle = n;
  info->flags |= VSurfaceInfo::ON_SPLINE;

  // Where in the quad: across (u) and along (v).
  const DVector3 hitPoint = origin + direction * hit.t;
  float u, v;
  if (!DQuadInverseBilinear(hitPoint, V(line.left), V(line.right), V(next.left), V(next.right), &u, &v)) {
    // The triangle's own values; the odd triangle runs from the far corner.
    u = (n & 1) ? 1 - hit.u : hit.u;
    v = (n & 1) ? 1 - hit.v : hit.v;
  }

  DNonUniformHermiteSpline* edges[VSplineRep::EDGE_COUNT];
  bool haveEdges = true;
  for (int e = 0; e < VSplineRep::EDGE_COUNT; e++) {
    edges[e] = spline.GetEdge(e);
    if (!edges[e] || edges[e]->GetPointCount() <= q) haveEdges = false;
  }
  DVector3 point = hitPoint, across = V(line.right) - V(line.left), along = V(next.left) - V(line.left);
  // The road's edges at distance d along the track, and the point u across.
  auto evaluate = [&](float u_, float v_) {
    const float d = line.distance + line.length * v_;
    // The six edges at once (they share their keys' distances); the
    // derivatives of the left ones.
    static_assert(VSplineRep::LEFT_X == 0 && VSplineRep::RIGHT_X == 3, "left x, y, z, then right x, y, z");
    float at[VSplineRep::EDGE_COUNT], slope[VSplineRep::EDGE_COUNT];
    DNonUniformHermiteSpline::EvaluateEachAt(edges, VSplineRep::EDGE_COUNT, d, q, at, slope, 0x7);
    const float* left = at + VSplineRep::LEFT_X;
    const float* right = at + VSplineRep::RIGHT_X;
    across = V(right) - V(left);
    along = V(slope + VSplineRep::LEFT_X);
    point = V(left) + across * u_;
  };
  if (haveEdges) {
    evaluate(u, v);
    // One step towards the road point nearest the segment's middle.
    const DVector3 r = point - (origin + direction * 0.5f);
    const float acrossLen2 = across.SquaredLength(), alongLen2 = along.SquaredLength();
    if (acrossLen2 >= kMinLength * kMinLength && alongLen2 >= kMinLength * kMinLength) {
      u -= r.Dot(across) / acrossLen2;
      v -= r.Dot(along) / alongLen2;
      evaluate(u, v);
    }
  }
  Store(info->normal, Unit(Cross(across, along)));
  Store(info->across, across);
  Store(info->along, along);
  if (spline.GetFlags() & VSplineRep::USE_MESH_HITS) {
    point = V(line.left) * ((1 - u) * (1 - v)) + V(line.right) * (u * (1 - v)) +
            V(next.left) * ((1 - u) * v) + V(next.right) * (u * v);
  }
  info->t = hit.t;
  info->u = u;
  info->v = v;
  info->grip = (1 - v) * line.longGrip + v * next.longGrip;
  if (line.elevation > 0) {
    // A crowned road: the centre stays, the edges drop by the elevation.
    const float side = (u - 0.5f) * 2;
    point.y -= side * side * line.elevation;
  }
  info->x = point.x;
  info->y = point.y;
  info->z = point.z;
}

void VTrackCollision::GetSurfaceInfo(const DVector3& origin, const DVector3& direction,
                                     VSurfaceInfo* info) const {
  VTrackEngine* engine = track->GetEngine();
  if (engine) engine->ProfilePush(VTrackEngine::PROFILE_SURFACE_QUERY);
  if (!polygonTree || (engine && !engine->UseAABBTree())) {
    info->material = nullptr;
    info->surface = FirstSurface();
    info->distance = 1;
    if (engine) engine->ProfilePop();
    return;
  }

  if (info->treeGeneration != 0 && info->treeGeneration != generation) {
    // Made against an earlier tree: its triangle, cell, material and surface
    // type may be freed.
    info->lastTriangle = nullptr;
    info->cell = nullptr;
    info->material = nullptr;
    info->surface = nullptr;
    info->hintCount = -1;
  }
  info->treeGeneration = generation;

  // The whole tree (or the car's cell, through the leaves the last search
  // kept around the wheel): the nearest hit of each kind. Every query
  // searches: a model triangle may lie on the road the wheel was on (a plank,
  // a patch of paint), nearer than the road or with a material of its own.
  DBox box;
  box.FromSegment(origin, direction, 1);
  const DVector3 margin(QUERY_MARGIN, QUERY_MARGIN, QUERY_MARGIN);
  box.min -= margin;
  box.max += margin;
  Search s{this, origin, direction, Hit(), Hit()};
  SearchTree(box, &s, info);

  info->flags &= ~VSurfaceInfo::ON_SPLINE;
  info->material = nullptr;
  info->surface = nullptr;
  const float length = direction.Length();
  const bool splineWins =
      s.spline.poly && (!s.model.poly || (s.spline.t - s.model.t) * length <= SPLINE_SURFACE_TOLERANCE);
  if (splineWins) {
    SplineHit(s.spline, origin, direction, info);
    info->lastTriangle = const_cast<DAABBTreePoly*>(s.spline.poly);
    // The road's material: the model surface at (or under) the road.
    if (s.model.poly) {
      const Poly* r = Record(s.model.poly);
      info->material = r->material;
      info->surface = r->surface ? r->surface : FirstSurface();
    }
  } else if (s.model.poly) {
    ModelHit(s.model, origin, direction, info);
  } else {
    const DVector3 end = origin + direction;
    info->x = end.x;
    info->y = end.y;
    info->z = end.z;
  }
  // No surface type found (nothing hit, or the spline road alone).
  if (!info->surface) {
    info->distance = 1;
    info->surface = FirstSurface();
  }
  if (engine) engine->ProfilePop();
}
