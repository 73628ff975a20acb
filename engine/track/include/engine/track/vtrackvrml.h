// VTrackVRML: the model-built track, the kind every host loads. On top of
// the track record (VTrack) it loads the folder's shader file (track.shd,
// from a skin folder when the track uses skins) and the models that
// geometry.ini lists, one scene-graph node each, into the scene it is given,
// and registers their pieces with the scene's render world. Saving writes
// geometry.ini back into the tree it was read from: objects that failed, were
// not loaded or cannot be built here stay as the file has them, and keys the
// loader does not use are kept.
//
// The load road (each step is reported to the step hook as it ends):
//   track.ar, track.ini, bestlaps.ini, lap records*, best line*, time of
//   day, skid marks*, pace notes*, environment*, special settings, canvas,
//   physics extent*, shaders, geometry, surfaces, collision, minimap*,
//   movables, scripts*
// Objects marked movable become the movable objects of the track's list
// (VMovableList), each also a node without scene nodes of its own; saving
// lets each write its keys back.
// (* skipped while the object it fills is not part of the build, or, for
// the physics extent, when the engine has no physics world). A surface type
// of an unknown kind and a track with nothing to collide with (unless the
// host is the track editor) fail the load.
//
// Main thread only.
#pragma once

#include <engine/track/vtrack.h>
#include <engine/track/vtracknode.h>

#include <tessel/qstring.h>

#include <functional>
#include <memory>
#include <vector>

class QFile;
class QInfo;
class VMovableList;
class VTrackCollision;
class WorldScene;

class VTrackVRML : public VTrack {
 public:
  static constexpr int MAX_NODES = 10000;
  // An object of geometry.ini that the load could not make a node of.
  struct LoadFailure {
    qstring object;  // its path in geometry.ini ("objects.<name>")
    qstring file;    // its model file as named (may be empty)
    const char* reason = "";
  };
  // Tells whether the application has a window with a GL context current
  // (selecting it when it has); loading needs one to make textures.
  using CanvasCheck = std::function<bool()>;

  VTrackVRML();
  ~VTrackVRML() override;

  // The scene the models go into; without one the engine's scene graph.
  void SetScene(WorldScene* s) { scene = s; }
  WorldScene* GetScene() const;
  // Replaces the canvas check (the default asks the application frame).
  void SetCanvasCheck(CanvasCheck check) { canvasCheck = std::move(check); }

  bool Load() override;
  // special.ini and spline.ini, then geometry.ini; false when any of them
  // could not be written.
  bool Save() override;

  bool LoadShaders();
  // Reads geometry.ini and adds its objects; false only when the scene is
  // missing.
  bool LoadGeometry();
  // Adds a node made by the loader or the editor; false (with a warning)
  // when 10000 are held.
  bool AddNodes(std::unique_ptr<VTrackNode> node);
  bool SaveGeometry();
  // A starting shader file for the track: a header, the two program
  // templates and one block per distinct material name of the models,
  // written into an open file (vtrackvrml_shaderfile.cpp).
  void GenerateShaderFile(QFile* file);
  // The objects the last LoadGeometry left out because they failed, so that a host
  // can tell its user and not only the log.
  const std::vector<LoadFailure>& GetLoadFailures() const { return loadFailures; }
  VMovableList* GetMovables() const override { return movables.get(); }

  int GetNodeCount() const { return int(nodes.size()); }
  VTrackNode* GetNode(int i) const { return i >= 0 && i < GetNodeCount() ? nodes[i].get() : nullptr; }
  // Deletes the node (and its scene nodes) and closes the gap; saving then
  // drops its object from geometry.ini.
  bool RemoveNode(int i);
  // Paints the node's model once with the caller's GL state.
  bool PaintNode(int i);
  // The per-step motion update: runs every node's motion plug-in once with
  // the simulated time in ms. The race frame calls it once per 1 ms step,
  // after the clock has advanced.
  void UpdateMotionPlugins(int simTime) override;

  // The collision data of the nodes and the spline (physics tree, track
  // body, polygon tree; see VTrackCollision), built or read from the cache;
  // reads dev.add_geometry_to_aabb and dev.optimize_newton_tree. False
  // when the track must not be raced on (nothing collides).
  bool CreateAABBTree();
  // Null until CreateAABBTree.
  VTrackCollision* GetCollision() const { return collision.get(); }
  // The ray test against the collision data (VTrackCollision); without it
  // the info keeps its point and gets distance 1 and the first surface type.
  void GetSurfaceInfo(const DVector3& origin, const DVector3& direction, VSurfaceInfo* info) const override;

 protected:
  void CollectMaterials(std::vector<DMaterial*>* out) const override;
  void SurfaceTypesChanged() override;

 private:
  // The shader file of the folder (skin folder first); empty when none.
  qstring FindShaderFile() const;
  // Deletes the node's scene nodes and takes its model out of the render
  // world; keepShared puts back the pieces of other nodes of that model.
  void ReleaseNode(VTrackNode* n, bool keepShared = true);
  std::unique_ptr<VTrackNode> LoadObject(QInfo& info, const char* objectPath, const float* trackLods);

  WorldScene* scene = nullptr;
  CanvasCheck canvasCheck;
  std::vector<std::unique_ptr<VTrackNode>> nodes;
  std::unique_ptr<VTrackCollision> collision;
  std::unique_ptr<VMovableList> movables;
  // Object paths of geometry.ini that became nodes at load.
  std::vector<qstring> loadedObjects;
  std::vector<LoadFailure> loadFailures;
};
