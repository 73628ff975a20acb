// VMovableList: the movable objects of a track, in load order (at most 500):
// built from geometry.ini objects by their ".type" (see VAnimated), stepped
// once per painted frame, reset and commanded by group, their bodies found
// by id and jointed after loading, and written back into geometry.ini.
//
// The command language (console "anicmd", scripts, the network):
//   "reset"            every object back to its initial pose
//   "<id> reset"       the objects of group id
//   "<id> <text>"      text to every object of group id ("3 playloop 1")
//   "<text>"           text to the objects of group -1
// Leading blanks are skipped; a text starting with "r" other than "reset" is
// ignored.
//
// Main thread.
#pragma once

#include <engine/track/vanimated.h>
#include <tessel/qstring.h>

class PNewtonWorld;
class QInfo;
class VMovableBody;
class VTrackEngine;
class VTrackModel;

class VMovableList {
 public:
  static constexpr int MAX_OBJECTS = 500;

  // engine (may be null): the physics world, the host's kind, the simulated
  // time and the environment's gravity.
  explicit VMovableList(VTrackEngine* engine_ = nullptr);
  ~VMovableList();
  VMovableList(const VMovableList&) = delete;
  VMovableList& operator=(const VMovableList&) = delete;

  void SetEngine(VTrackEngine* e) { engine = e; }
  // Where the objects' models go and are found (the environment is the
  // engine's when not given).
  void SetContext(const VAnimated::Context& c) { context = c; }
  const VAnimated::Context& GetContext() const { return context; }
  // The world the bodies go into: the engine's, else the one world.
  PNewtonWorld* GetPhysicsWorld() const;

  // Appends (owned); false with a warning at 500 objects (not taken).
  bool AddMovableBody(VAnimated* object);
  int Find(const VAnimated* object) const;
  int FindByName(const qstring& name) const;
  VMovableBody* FindBody(int id) const;
  int GetCount() const { return count; }
  VAnimated* Get(int i) const { return i >= 0 && i < count ? objects[i] : nullptr; }

  void Update();
  void Reset(int id);
  void Command(const qstring& text);
  void PaintDebug(const QColor* colour);
  // The joint of one body, or of every body with a parent id, to its parent
  // body (id 1000: the world); a body whose parent is not found stays free.
  void LinkJoint(VMovableBody* body);
  void LinkJoints();

  bool Remove(int index);
  bool RemoveObject(VAnimated* object);
  bool Replace(int index, VAnimated* object);
  void Clear();

  // Builds the object of "objects.<name>" by its ".type" (null when it
  // cannot: the warnings say why). Not added to the list.
  VAnimated* LoadMovableBody(const char* key, QInfo* tree);
  // A body from the body keys under key; model: the hull's source (none for
  // a bone body). Null for shape 3 or a failed body.
  VMovableBody* LoadPhysicsBody(const char* key, VTrackModel* model, QInfo& tree);
  static void SaveMovable(const char* key, const VAnimated* object, QInfo& tree);
  static void SavePhysicsBody(const char* key, const VMovableBody* body, QInfo& tree);

  int GetLastTime() const { return lastTime; }
  int GetDelta() const { return delta; }

 private:
  int SimTime() const;
  VAnimated* LoadVoid(const char* key, QInfo* tree);
  VAnimated* LoadPhy(const char* key, QInfo& tree);
  VAnimated* LoadPhyBone(const char* key, QInfo& tree);
  VAnimated* LoadAniBone(const char* key, QInfo& tree);
  // The part every kind shares: name, group, model and pose.
  bool LoadCommon(VAnimated* object, const char* key, QInfo* tree);
  void PlaceBody(VMovableBody* body, const DMatrix4& pose, VTrackModel* model);
  // Destroys the joints of every body jointed to a body of the object.
  void Detach(const VAnimated* object);

  VTrackEngine* engine;
  VAnimated::Context context;
  VAnimated* objects[MAX_OBJECTS] = {};
  int count = 0;
  int lastTime = 0;
  int currentTime = 0;
  int delta = 0;
};
