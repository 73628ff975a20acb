// VTrackModel: the model of a movable track object: a .dof model with its
// levels of detail, found in the track folder (or its archive), hung into the
// scene under a transformation node of its own that places the object, and,
// when an ".anim" file lies beside it, its skeleton, skin and sequences with
// the skinned piece bound to the skeleton's bone matrices.
//
// Owns its two scene nodes, the skeleton, the skin and the sequences; the
// model itself is the model manager's (shared by file). Main thread.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <tessel/qstring.h>
#include <world/worldskinbinding.h>

class DAnimation;
class DGeode;
class DMaterial;
class DSkeleton;
class DSkin;
class QArchive;
class QInfo;
class WorldGeobNode;
class WorldGeodeNode;
class WorldScene;
class WorldTransformationNode;

class VTrackModel {
 public:
  static constexpr int MAX_LODS = 10;

  explicit VTrackModel(WorldScene* scene_) : scene(scene_) {}
  ~VTrackModel();
  VTrackModel(const VTrackModel&) = delete;
  VTrackModel& operator=(const VTrackModel&) = delete;

  // Keys "<prefix>.<name>.file" and ".lod<n>_z"; the file lies in folder
  // (empty: as named) or in the archive. False when no file is named, the
  // name leaves the folder or the model does not load; an ".anim" file
  // whose skin fits no piece, or whose values are out of range, leaves the
  // model unskinned (with a warning).
  bool Load(const QInfo& info, const char* prefix, const char* name, const char* folder, QArchive* archive);

  DGeode* GetGeode() const { return geode; }
  WorldGeodeNode* GetGeodeNode() const { return geodeNode; }
  WorldTransformationNode* GetTransformNode() const { return transformNode; }
  // The file as named in geometry.ini.
  const qstring& GetFile() const { return file; }
  // Whether this model was the first user of its file (it alone may move
  // the shared vertices).
  bool WasFirstUser() const { return firstUser; }
  void SetNodeMatrix(const DMatrix4& m);
  void Enable();
  // The material of the first piece that has one (its shader carries the
  // physics material group); null without.
  DMaterial* GetPhysicsMaterial() const;

  DSkeleton* GetSkeleton() const { return skeleton; }
  DSkin* GetSkin() const { return skin; }
  DAnimation* GetAnimation() const { return animation; }
  WorldGeobNode* GetSkinnedNode() const { return skinBinding.GetNode(); }
  // After the skeleton's bones moved: the bone matrices the skinned piece
  // draws with.
  void UpdateSkin();

 private:
  void LoadAnimation(const char* path, QArchive* archive);
  void ReleaseAnimation();

  WorldScene* scene;
  qstring file;
  DGeode* geode = nullptr;
  WorldGeodeNode* geodeNode = nullptr;
  WorldTransformationNode* transformNode = nullptr;
  bool firstUser = true;
  DSkeleton* skeleton = nullptr;
  DSkin* skin = nullptr;
  DAnimation* animation = nullptr;
  WorldSkinBinding skinBinding;
};
