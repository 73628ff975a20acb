// VTrackCollision: the collision data of a model-built track and the
// surface query over it.
//
// Create prepares two structures from the same triangles: the physics
// kit's static tree of every collidable triangle, held by one static track
// body in the engine's physics world, and the track's own polygon tree
// (DAABBTree) of those triangles plus the road spline's, which answers the
// wheels' surface queries. Building the physics tree is slow, so it is
// cached as cache/trackcollision.bin in the track folder (the NTRE format);
// the cache keeps a digest of what it was built from (every face with its
// physics material group, and the optimise switch), and a cache built from
// anything else is built anew. Create also sizes the physics world to the
// track.
//
// The polygon tree points into the models' vertex arrays (not copies): the
// models must outlive the tree, and a change of a model's arrays needs
// RefreshPolygonTree. The spline's triangles are copied, so editing the
// spline never leaves the tree pointing at freed memory.
//
// Query: the segment from a wheel is tested against the triangles whose
// boxes it overlaps; the nearest hit within the segment decides. A hit on
// the spline road gives the smooth spline point (with the material of a
// model triangle at the same place) unless a model triangle lies clearly
// nearer, above the road. Every query searches (a wheel still on the road
// triangle of its last query may meet a model lying on the road); the tree
// leaves around the wheel, kept in the caller's info, spare the walk from
// the root (HINT_REACH).
//
// Threads: built and refreshed on the main thread while nothing queries;
// GetSurfaceInfo reads only and may run on several threads at once (each
// with its own info).
#pragma once

#include <engine/track/vsplinerep.h>

#include <marl/dbox.h>

#include <cstdint>
#include <memory>
#include <vector>

class DAABBTree;
class DAABBTreePoly;
class DGeode;
class DMaterial;
class DVector3;
class PNewtonBody;
class VSurfaceType;
class VTrackVRML;
struct VSurfaceInfo;

class VTrackCollision {
 public:
  // The user record of every polygon-tree triangle.
  struct Poly {
    DMaterial* material;  // of the triangle's geob; null for spline triangles
    int32_t index;        // -1 for model triangles, else the spline triangle's index
    // The material's surface type; null: the track's first.
    const VSurfaceType* surface;
  };
  // Back faces of single-sided (cull mode 0) shaders lie this far below
  // the surface in the physics tree (m).
  static constexpr float BACK_FACE_OFFSET = 0.1f;
  // A model hit counts as the spline road's own surface unless it lies
  // this much nearer than the road along the segment (m).
  static constexpr float SPLINE_SURFACE_TOLERANCE = 0.05f;
  // The query box is grown by this on every side (m), so that a segment
  // along a triangle's box face still finds it.
  static constexpr float QUERY_MARGIN = 0.001f;
  // A search keeps in the caller's info the tree leaves around its segment,
  // out to this on every side (m), and the next search whose segment lies
  // within them tests those leaves alone (VSurfaceInfo::hintLeaves).
  static constexpr float HINT_REACH = 1.0f;
  // VSurfaceInfo::hintCount of an info whose last search found too many
  // leaves within reach to keep: the next search keeps the segment's own.
  static constexpr int32_t HINT_TOO_WIDE = -2;
  // ... of an info that searched once without a hint: the next search makes
  // one (a fresh info's first search walks the tree).
  static constexpr int32_t HINT_WANTED = -3;

  explicit VTrackCollision(const VTrackVRML* track);
  ~VTrackCollision();
  VTrackCollision(const VTrackCollision&) = delete;
  VTrackCollision& operator=(const VTrackCollision&) = delete;

  // Builds (or loads) everything from the track's nodes and spline; with
  // addGeometry false only the spline's triangles (the physics tree stays
  // empty); optimise welds the physics tree. False when the track must not
  // be raced on: no node collides and the host is not the track editor
  // (reported; the track refuses to load).
  bool Create(bool addGeometry, bool optimise);
  // The polygon tree anew from the nodes and the spline as they are now
  // (the physics tree stays as it is).
  void RefreshPolygonTree();
  // Gives the triangles their material's surface type again (after the
  // surface types were reloaded).
  void BindSurfaces();

  void GetSurfaceInfo(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const;

  DAABBTree* GetPolygonTree() const { return polygonTree.get(); }
  PNewtonBody* GetBody() const { return body.get(); }
  // The box of the collidable models, grown from the origin.
  const DBox& GetTrackBox() const { return trackBox; }
  bool WasLoadedFromCache() const { return loadedFromCache; }
  // Faces in the physics tree (back faces included) when it was built or
  // checked.
  int GetFaceCount() const { return faceCount; }
  // Changes (across every track) whenever the polygon tree is made anew or
  // its surface types bound again.
  uint32_t GetGeneration() const { return generation; }

 private:
  struct Search;
  struct Hit;

  // Adds the spline's and (when asked) the models' triangles; the number of
  // collidable nodes added.
  int BuildPolygonTree(bool withModels, bool collectFaces);
  void AddModel(DGeode* model, bool collectFaces);
  void NewGeneration();
  void BuildPhysics(bool optimise);
  static bool TestTriangle(const DAABBTreePoly* poly, const DVector3& origin, const DVector3& direction,
                           Hit* hit);
  static bool Visit(DAABBTreePoly* poly, void* context);
  // The tree's triangles whose leaves overlap the box, below the info's
  // cell: through the info's hint where it covers the box, else by walking
  // the tree (and the hint made anew).
  void SearchTree(const DBox& box, Search* s, VSurfaceInfo* info) const;
  // Fills the info from a spline triangle hit.
  void SplineHit(const Hit& hit, const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const;
  void ModelHit(const Hit& hit, const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const;
  const VSurfaceType* FirstSurface() const;

  const VTrackVRML* track;
  std::unique_ptr<DAABBTree> polygonTree;
  std::vector<VSplineTriangle> splineTriangles;
  std::unique_ptr<PNewtonBody> body;
  DBox trackBox;
  bool loadedFromCache = false;
  bool withModels = true;
  int faceCount = 0;
  uint32_t generation = 0;
  // The faces of the physics tree while it is being made: nine floats each
  // and their material groups.
  std::vector<float> facePoints;
  std::vector<int32_t> faceAttributes;
};
