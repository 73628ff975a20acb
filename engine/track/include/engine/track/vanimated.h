// VAnimated: a movable object of a track, the base of its four kinds (kind
// numbers as stored in geometry.ini's ".type"; 3 is never used):
//   0 VAnimatedVoid     a model that only keeps its pose
//   1 VAnimatedPhy      a model moved by one rigid body
//   2 VAnimatedPhyBone  a skinned model whose bones follow one body each
//   4 VAnimatedAniBone  a skinned model that plays its sequences on command
// Every kind owns its model, keeps an initial pose (position, m, world frame,
// and orientation) and the matrix made from it, and puts the model's scene
// node back to that pose on a reset.
//
// Main thread: stepped once per painted frame by the movable-object list.
#pragma once

#include <marl/dmatrix4.h>
#include <marl/dquaternion.h>
#include <marl/dvector3.h>
#include <tessel/qcolor.h>
#include <tessel/qstring.h>

#include <cstdint>

class DGeode;
class PNewtonWorld;
class QArchive;
class QInfo;
class Venv;
class VMovableBody;
class VTrackModel;
class WorldScene;

class VAnimated {
 public:
  enum : uint32_t {
    FLAG_CENTRED = 0x1,       // the model was moved to the centre of its box
    FLAG_MODEL_SHARED = 0x2,  // the model is not owned
  };
  // Where a model and the pose's gravity come from: the scene its nodes go
  // into, the track folder ("" : files as named) and archive, the
  // environment whose gravity the bodies feel (null: standard gravity).
  struct Context {
    WorldScene* scene = nullptr;
    const char* folder = "";
    QArchive* archive = nullptr;
    const Venv* environment = nullptr;
  };

  explicit VAnimated(const char* name_) : name(name_ ? name_ : "") {}
  virtual ~VAnimated();
  VAnimated(const VAnimated&) = delete;
  VAnimated& operator=(const VAnimated&) = delete;

  virtual int GetType() const = 0;
  // Once per painted frame; deltaMs: simulated ms since the previous one.
  virtual void Update(const int* deltaMs);
  // Debug view in the colour (null: each kind's default); GL context current.
  virtual void PaintDebug(const QColor* colour);
  virtual void Command(const qstring& text);
  virtual void Reset();
  // Takes the model (null allowed); the object's pose is position or 0.
  virtual bool AttachModel(VTrackModel* model_, const DVector3* position_);
  // Loads the model and the initial pose from "<prefix>.<name>..." keys.
  virtual bool LoadOffsets(QInfo& info, const char* prefix, const char* name_);

  void SetContext(const Context& c) { context = c; }
  const Context& GetContext() const { return context; }
  void UpdateMatrix();
  void SetPosition(const DVector3& p);
  void SetRotation(const DQuaternion& q);

  int GetGroup() const { return group; }
  void SetGroup(int g) { group = g; }
  uint32_t GetFlags() const { return flags; }
  // The editor hands a model from one kind to another: the new object takes
  // the flags and centre, the old one is marked FLAG_MODEL_SHARED.
  void SetFlags(uint32_t f) { flags = f; }
  void SetCentre(const DVector3& c) { centre = c; }
  const qstring& GetName() const { return name; }
  void SetName(const char* n) { name = n; }
  VTrackModel* GetModel() const { return model; }
  const DVector3& GetCentre() const { return centre; }
  const DVector3& GetPosition() const { return position; }
  const DQuaternion& GetOrientation() const { return orientation; }
  const DMatrix4& GetMatrix() const { return matrix; }
  // The gravity (m/s^2) of the context's environment.
  float GetGravity() const;

  // The collision outline of a body (its shape's edges) and its joint pivot
  // as a blue point; lighting, depth test and texturing off meanwhile.
  static void PaintBodyOutline(const VMovableBody* body, const QColor* colour);

 protected:
  void DeleteModel();

  int group = -1;
  uint32_t flags = 0;
  qstring name;
  VTrackModel* model = nullptr;
  DVector3 centre;
  DVector3 position;
  DQuaternion orientation;
  DMatrix4 matrix;
  Context context;
};
