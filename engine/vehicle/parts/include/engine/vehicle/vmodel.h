// VModel: a car model: a .dof model with levels of detail, a scale and an
// offset, hung into the scene graph under a transformation node, and an
// optional from/to placement that aims (and with fit stretches) the model
// between two points of the car (wheel or suspension positions, or fixed
// points). The wheels, steering wheel, wipers, driver figure and the body's
// models use it.
//
// Models are shared by file: the first user of a file moves and scales its
// vertices by the offset and scale once; every later user gets the same
// vertices. The transformation node is not moved by the offset, so every
// car sharing a model shows (and collides with) it alike.
//
// A skinned model (the driver figure) has an ".anim" file beside it with
// its skeleton, skin and sequences. Each user reads its own skeleton, moved
// by the offset; the skinned piece's vertices stay in the bind pose and are
// placed by the bones on the graphics card.
//
// Owns its nodes (unless it wraps nodes made elsewhere); the model itself
// is the model manager's. Main thread.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <tessel/qstring.h>
#include <world/worldskinbinding.h>

#include <cstdint>

class DAnimation;
class DGeode;
class DMaterial;
class DSkeleton;
class DSkin;
class QInfo;
class VModelCar;
class WorldGeobNode;
class WorldGeodeNode;
class WorldScene;
class WorldTransformationNode;

class VModel {
 public:
  enum : uint32_t {
    NO_NODES = 0x1,  // physics only: not hung into the scene
    FROM_TO = 0x4,   // a from/to placement is set
    WRAPS = 0x8,     // wraps nodes made elsewhere (not owned)
    FIT = 0x10,      // stretch along the end points' distance
    ROTATE_FROM = 0x20,
    ROTATE_TO = 0x40,
    SCRIPT_CONTROLLED = 0x80,  // a script places it: UpdateTransform keeps the matrix
  };
  // Load flags.
  enum : int {
    LOAD_ABSOLUTE = 1,  // offset and numeric end points not relative to the cg
    LOAD_GENERIC = 2,
  };
  static constexpr int MAX_LODS = 10;

  // car may be null (a model of the scene: files found as given); scene:
  // where the nodes go (the car's scene when null).
  VModel(VModelCar* car_, uint32_t flags_ = 0, WorldScene* scene_ = nullptr);
  // Wraps nodes made elsewhere.
  VModel(WorldGeodeNode* geodeNode_, WorldTransformationNode* transformNode_);
  virtual ~VModel();
  VModel(const VModel&) = delete;
  VModel& operator=(const VModel&) = delete;

  // Keys "<prefix>.<key>.file", ".lod<n>_z", ".scale.x/y/z", ".offset.x/y/z",
  // ".from", ".to", ".from_offset", ".to_offset", ".from_rotate",
  // ".to_rotate", ".fit", ".scale". False when no file is named, the name
  // leaves the cars folder or the file does not load; also (the model
  // staying loaded) when its ".anim" file has a skin that fits no piece.
  bool Load(const QInfo* info, const char* prefix, const char* key = nullptr, int loadFlags = 0);
  bool IsLoaded() const { return geode != nullptr; }
  void Show();
  void Hide();
  // Scales every level's vertices (shared: every user of the file sees it).
  void ScaleLODs(float factor);
  void UpdateTransform();
  DVector3 GetFromPoint() const;
  DVector3 GetToPoint() const;
  // The transformation node's matrix (its parent's frame); nothing without
  // a node.
  void SetNodeMatrix(const DMatrix4& m);
  // The material of the first piece that has one (its shader carries the
  // physics material group); null without.
  DMaterial* GetPhysicsMaterial() const;
  // Debug view: every piece as translucent green triangles, then its edges
  // as green lines. Needs the GL context current.
  void PaintDebug() const;
  // Writes the model back to its file (relative to the car's folder).
  // Without a loaded model: a warning and false.
  bool Save();

  // Skeletal animation (null without an ".anim" file or when it had no
  // bones, no skin or no sequences respectively).
  DSkeleton* GetSkeleton() const { return skeleton; }
  DSkin* GetSkin() const { return skin; }
  DAnimation* GetAnimation() const { return animation; }
  // The piece the skin deforms; null without a skin.
  WorldGeobNode* GetSkinnedNode() const { return skinBinding.GetNode(); }
  // After the skeleton's bones moved: the bone matrices the skinned piece
  // draws with.
  void UpdateSkin();
  // Deletes the skin, skeleton and animation only (also of a model that
  // wraps nodes made elsewhere); the piece draws unskinned again.
  void ReleaseAnimation();
  uint32_t GetFlags() const { return flags; }
  void SetFlag(uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
  // The model's matrix on the car (a script-controlled model keeps it).
  void SetMatrix(const DMatrix4& m) { matrix = m; }
  DGeode* GetGeode() const { return geode; }
  const char* GetFile() const { return file.cstr(); }
  const DMatrix4& GetMatrix() const { return matrix; }
  WorldGeodeNode* GetGeodeNode() const { return geodeNode; }
  WorldTransformationNode* GetTransformNode() const { return transformNode; }
  const DVector3& GetOffset() const { return offset; }
  const DVector3& GetScale() const { return scale; }
  float GetLengthScale() const { return lengthScale; }
  // Whether this model was the first user of its file (moved its vertices).
  bool WasFirstUser() const { return firstUser; }

 private:
  const DVector3* ResolvePoint(const char* text, DVector3* own);
  // Reads the ".anim" file beside path; false when it has a skin that fits
  // no piece of the model.
  bool LoadAnimation(const char* path);

  VModelCar* car;
  WorldScene* scene;
  uint32_t flags;
  DGeode* geode = nullptr;
  qstring file;
  WorldGeodeNode* geodeNode = nullptr;
  WorldTransformationNode* transformNode = nullptr;
  DMatrix4 matrix;
  DVector3 ownFrom, ownTo;
  DVector3 fromOffset, toOffset;
  const DVector3* from = &ownFrom;
  const DVector3* to = &ownTo;
  DVector3 scale{1, 1, 1};
  DVector3 offset;
  float lengthScale = 1;
  bool firstUser = false;
  qstring loadedPath;  // the file as loaded
  DSkeleton* skeleton = nullptr;
  DSkin* skin = nullptr;
  DAnimation* animation = nullptr;
  // The skinned piece with what its render blocks name.
  WorldSkinBinding skinBinding;
};
