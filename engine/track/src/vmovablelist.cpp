/*
 * Keeps an ordered array of movable objects that the list owns, steps them with simulation time
 * and moves them between memory and key trees. Loading picks a class from the type key, fills in
 * name, group and offsets, then for physical objects builds bodies with shape, mass and joint
 * values. Joints come last: bodies carry a parent id, and LinkJoints resolves it once the objects
 * are in the list. As a body can point at a parent in another object, removal breaks such joints
 * before it deletes. Saving mirrors the loader's keys and defaults, so the two sides must change
 * together.
 */
#include <engine/track/vmovablelist.h>

#include <dynel/pnewtonworld.h>
#include <engine/track/vanimatedanibone.h>
#include <engine/track/vanimatedphy.h>
#include <engine/track/vanimatedphybone.h>
#include <engine/track/vanimatedvoid.h>
#include <engine/track/vmovablebody.h>
#include <engine/track/vmovablecursor.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackmodel.h>
#include <marl/dbone.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dskeleton.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Size of the buffers for bone keys such as "main.object3.bone12"; snprintf cuts a longer key
// short instead of writing past the end.
constexpr int kKeyLen = 512;

// A key under a base path: base + suffix.
struct Key {
  // The pointer given by the conversion belongs to this object. A temporary Key lives until the
  // end of the full expression, so it can be passed straight into a call, but its pointer must not
  // be stored.
  std::string text;
  Key(const char* base, const char* suffix) : text(std::string(base) + suffix) {}
  operator const char*() const { return text.c_str(); }
};

bool Same(float a, float b) {
  // The tolerance is relative above 1 and absolute below: against b = 1000 a difference of 0.01
  // still counts as equal, against b = 0.2 only 0.00001 does.
  return std::fabs(a - b) <= 1e-5f * std::fmax(1.0f, std::fabs(b));
}

// Writes the value only when the tree holds another one, or none and the
// loader's default differs: an unchanged object leaves its keys (and their
// spelling) as they are, and a load of the written tree reads the same.
void SaveFloat(QInfo& tree, const char* base, const char* suffix, float v, float def) {
  Key k(base, suffix);
  if (tree.IsKey(k) ? Same(tree.GetFloat(k, 0), v) : Same(def, v)) return;
  // The largest float prints as 39 digits, a point and six decimals, so 64 characters hold it with
  // its sign.
  char text[64];
  std::snprintf(text, sizeof(text), "%f", double(v));
  tree.SetString(k, text);
}

void SaveInt(QInfo& tree, const char* base, const char* suffix, int v, int def) {
  Key k(base, suffix);
  // The fallback handed to GetInt is chosen to differ from v (1 when v is 0, otherwise 0), so a
  // result equal to v can't be the fallback.
  if (tree.IsKey(k) ? tree.GetInt(k, v == 0 ? 1 : 0) == v : v == def) return;
  char text[24];
  std::snprintf(text, sizeof(text), "%d", v);
  tree.SetString(k, text);
}

void SaveString(QInfo& tree, const char* base, const char* suffix, const char* v) {
  Key k(base, suffix);
  // There is no default here: a missing key is written even when v is empty.
  const char* old = tree.IsKey(k) ? tree.GetStringDirect(k, nullptr) : nullptr;
  if (old && std::strcmp(old, v) == 0) return;
  tree.SetString(k, v);
}

// The physics material group of a model: its first material's shader's.
int MaterialGroup(const VTrackModel* model) {
  // Gives -1 when the model, its material or the shader is missing; PlaceBody then leaves the
  // body's material group alone.
  const DMaterial* m = model ? model->GetPhysicsMaterial() : nullptr;
  return m && m->shader ? m->shader->materialNumber : -1;
}

}  // namespace

VMovableList::VMovableList(VTrackEngine* engine_) : engine(engine_) {
  // Both times start at the present simulation time, so the first Update covers the time since
  // construction and not since the simulation began.
  lastTime = currentTime = SimTime();
}

VMovableList::~VMovableList() {
  Clear();
}

int VMovableList::SimTime() const {
  return engine ? engine->GetSimTimeMs() : 0;
}

PNewtonWorld* VMovableList::GetPhysicsWorld() const {
  // The engine's own world comes before the global one. Callers test the result for null, since
  // neither has to exist.
  if (engine && engine->GetPhysicsWorld()) return engine->GetPhysicsWorld();
  return PNewtonWorld::GetWorld();
}

bool VMovableList::AddMovableBody(VAnimated* object) {
  if (!object) return false;
  // On true the list owns the object and will delete it; on false it stays with the caller. The
  // same object must not be added twice, because Clear deletes each entry.
  if (count >= MAX_OBJECTS) {
    qwarn("VScene:AddMovableBody(); limit (%d) reached", MAX_OBJECTS);
    return false;
  }
  objects[count++] = object;
  return true;
}

int VMovableList::Find(const VAnimated* object) const {
  // A null object ends the loop at once and gives -1, which Remove rejects, so
  // RemoveObject(nullptr) just returns false.
  for (int i = 0; object && i < count; i++)
    if (objects[i] == object) return i;
  return -1;
}

int VMovableList::FindByName(const qstring& name) const {
  for (int i = 0; i < count; i++)
    if (objects[i]->GetName() == name) return i;
  return -1;
}

VMovableBody* VMovableList::FindBody(int id) const {
  // Type 1 holds a single body and type 2 one for each of its bones; the casts rely on GetType
  // matching the real class. With duplicate ids the first match in list order wins.
  for (int i = 0; i < count; i++) {
    const VAnimated* o = objects[i];
    if (o->GetType() == 1) {
      VMovableBody* b = static_cast<const VAnimatedPhy*>(o)->GetBody();
      if (b && b->uniqueId == id) return b;
    } else if (o->GetType() == 2) {
      if (VMovableBody* b = static_cast<const VAnimatedPhyBone*>(o)->FindBodyById(id)) return b;
    }
  }
  return nullptr;
}

void VMovableList::Update() {
  currentTime = SimTime();
  // Milliseconds since the last call: 1000 then 1016 gives 16. The objects get a pointer to this
  // member, which is set back to 0 once they have all been updated.
  delta = currentTime - lastTime;
  for (int i = 0; i < count; i++) objects[i]->Update(&delta);
  lastTime = currentTime;
  delta = 0;
}

void VMovableList::Reset(int id) {
  // Twice, around a step of no time: jointed bodies settle onto their
  // joints before they are placed again.
  for (int pass = 0; pass < 2; pass++) {
    // A negative id takes in all groups, any other id just the objects of that group.
    for (int i = 0; i < count; i++)
      if (id < 0 || objects[i]->GetGroup() == id) objects[i]->Reset();
    if (pass == 0)
      if (PNewtonWorld* w = GetPhysicsWorld()) w->Update(0);
  }
}

void VMovableList::Command(const qstring& text) {
  // A leading number picks a group: "3 reset" resets group 3 and "3 open" hands "open" to the
  // objects of group 3, while a bare "reset" resets them all. Without a number the id stays -1, so
  // other text reaches only objects whose group is -1. Text that starts with r ends here and is
  // not passed on.
  const char* p = text.cstr();
  while (*p == ' ' || *p == '\t') p++;
  if (*p == 'r') {
    if (std::strncmp(p, "reset", 5) == 0) Reset(-1);
    return;
  }
  int id = -1;
  if (*p >= '0' && *p <= '9') {
    // Saturates: an id too long for an int names no group.
    long long v = 0;
    // v takes at most one digit more once it nears INT_MAX, so it stays below about 2.2e10, which
    // a long long holds. Further digits are skipped but still consumed.
    for (; *p >= '0' && *p <= '9'; p++)
      if (v <= INT_MAX) v = v * 10 + (*p - '0');
    id = v > INT_MAX ? INT_MAX : int(v);
  }
  while (*p == ' ' || *p == '\t') p++;
  if (*p == 'r') {
    if (std::strncmp(p, "reset", 5) == 0) Reset(id);
    return;
  }
  const qstring rest(p);
  for (int i = 0; i < count; i++)
    if (objects[i]->GetGroup() == id) objects[i]->Command(rest);
}

void VMovableList::PaintDebug(const QColor* colour) {
  for (int i = 0; i < count; i++) objects[i]->PaintDebug(colour);
}

void VMovableList::LinkJoint(VMovableBody* body) {
  // A negative parent id means the body has no joint to make.
  if (!body || body->parentId < 0) return;
  if (body->parentId == VMovableBody::PARENT_WORLD) {
    // A joint to the world has no parent body, so the pointer is cleared before CreateJoint runs.
    body->jointParent = nullptr;
  } else {
    // The search covers the whole list, so the parent may belong to another object. An unknown id,
    // or the body's own, ends here without a joint.
    VMovableBody* parent = FindBody(body->parentId);
    if (!parent || parent == body) return;
    body->jointParent = parent;
  }
  body->CreateJoint();
}

void VMovableList::LinkJoints() {
  // Parents are found among listed objects only: a child linked before its parent's object is
  // added gets no joint, and linking has to be run again.
  VMovableCursor cursor(this);
  while (VMovableBody* b = cursor.Next()) LinkJoint(b);
}

void VMovableList::Detach(const VAnimated* object) {
  // For each body of the object, all bodies in the list are checked for a joint that hangs from
  // it. Without this, jointParent would point at freed memory once the object is deleted. Joints
  // in which the object's body is the child of a body elsewhere are not touched here.
  VMovableCursor own(this, object);
  while (VMovableBody* b = own.Next()) {
    VMovableCursor all(this);
    while (VMovableBody* other = all.Next())
      if (other->jointParent == b) {
        other->DestroyJoint();
        other->jointParent = nullptr;
      }
  }
}

bool VMovableList::Remove(int index) {
  if (index < 0 || index >= count) return false;
  // Detach needs the object's bodies, so it must run before the delete.
  Detach(objects[index]);
  delete objects[index];
  // Closing the gap keeps the list order, but the index of each later object drops by one.
  for (int i = index; i + 1 < count; i++) objects[i] = objects[i + 1];
  objects[--count] = nullptr;
  return true;
}

bool VMovableList::RemoveObject(VAnimated* object) {
  return Remove(Find(object));
}

bool VMovableList::Replace(int index, VAnimated* object) {
  // On false the caller still owns the new object. It must not be the one already at index, as
  // that one is deleted before the slot is filled.
  if (index < 0 || index >= count || !object) return false;
  Detach(objects[index]);
  delete objects[index];
  objects[index] = object;
  return true;
}

void VMovableList::Clear() {
  // All joints go before the first delete, because a joint can tie together bodies of two objects
  // and the deletes simply follow list order.
  VMovableCursor cursor(this);
  while (VMovableBody* b = cursor.Next()) b->DestroyJoint();
  for (int i = 0; i < count; i++) {
    delete objects[i];
    objects[i] = nullptr;
  }
  count = 0;
}

// --- Loading ------------------------------------------------------------------

VAnimated* VMovableList::LoadMovableBody(const char* key, QInfo* tree) {
  if (!key) return nullptr;
  // Without a tree LoadVoid fails in LoadCommon, so the result is a warning and null.
  if (!tree) return LoadVoid(key, nullptr);
  // A missing type reads as 0, which makes a physical object, or a void one when the engine's kind
  // is not 0. Type 1 is physical whatever the kind. Other numbers, such as 3, give null without a
  // warning.
  switch (tree->GetInt(Key(key, ".type"), 0)) {
    case 0:
      if (engine && engine->GetKind() != 0) return LoadVoid(key, tree);
      return LoadPhy(key, *tree);
    case 1:
      return LoadPhy(key, *tree);
    case 2:
      return LoadPhyBone(key, *tree);
    case 4:
      return LoadAniBone(key, *tree);
    default:
      return nullptr;
  }
}

bool VMovableList::LoadCommon(VAnimated* object, const char* key, QInfo* tree) {
  if (!tree) return false;
  qstring name(tree->GetStringDirect(Key(key, ".file"), ""));
  name.CutPath();
  name.CutExtension();
  object->SetName(name.cstr());
  object->SetGroup(tree->GetInt(Key(key, ".group"), 0));
  // The key is split at its first dot: "main.object3" gives the prefix "main" and the name
  // "object3". A key with no dot, or with nothing after it, fails.
  const char* dot = std::strchr(key, '.');
  if (!dot || !dot[1]) return false;
  const std::string prefix(key, size_t(dot - key));
  // Works on a copy, so the engine's environment fills a gap for this object without changing the
  // list's own context.
  VAnimated::Context c = context;
  if (!c.environment && engine) c.environment = engine->GetEnvironment();
  object->SetContext(c);
  return object->LoadOffsets(*tree, prefix.c_str(), dot + 1);
}

VAnimated* VMovableList::LoadVoid(const char* key, QInfo* tree) {
  auto object = std::make_unique<VAnimatedVoid>("");
  if (!LoadCommon(object.get(), key, tree)) {
    qwarn("LoadMovableBodyVoid failed for %s", key);
    return nullptr;
  }
  return object.release();
}

void VMovableList::PlaceBody(VMovableBody* body, const DMatrix4& pose, VTrackModel* model) {
  // Elements 12 to 14 of the matrix hold the translation; the rotation is taken out as a
  // quaternion.
  DQuaternion q;
  pose.ToQuaternion(&q);
  body->SetInitialPose(DVector3(pose.m[12], pose.m[13], pose.m[14]), q);
  const int group = MaterialGroup(model);
  if (group >= 0) body->SetMaterialGroup(group);
}

VAnimated* VMovableList::LoadPhy(const char* key, QInfo& tree) {
  auto object = std::make_unique<VAnimatedPhy>("");
  VMovableBody* body = nullptr;
  // The model is asked for only after LoadCommon has succeeded, since a hull is built from it.
  if (LoadCommon(object.get(), key, &tree)) body = LoadPhysicsBody(key, object->GetModel(), tree);
  if (!body) {
    qwarn("LoadMovableBodyPhy failed for %s", key);
    return nullptr;
  }
  object->SetBody(body);
  PlaceBody(body, object->GetMatrix(), object->GetModel());
  return object.release();
}

VAnimated* VMovableList::LoadPhyBone(const char* key, QInfo& tree) {
  auto object = std::make_unique<VAnimatedPhyBone>("");
  auto fail = [&]() -> VAnimated* {
    qwarn("LoadMovableBodyPhy failed for %s", key);
    return nullptr;
  };
  if (!LoadCommon(object.get(), key, &tree)) return fail();
  VTrackModel* model = object->GetModel();
  DSkeleton* skeleton = model->GetSkeleton();
  if (!skeleton || !model->GetSkin()) return fail();
  // The skeleton is posed before the loop reads bone->world, because the bodies are placed from
  // those matrices.
  skeleton->ApplyAnimation(nullptr);
  const int n = tree.GetInt(Key(key, ".bonecount"), 0);
  char boneKey[kKeyLen];
  for (int i = 0; i < n; i++) {
    std::snprintf(boneKey, sizeof(boneKey), "%s.bone%d", key, i);
    // Loading stops at the first gap: a bonecount of 5 with only bone0, bone1 and bone3 present
    // gives two bodies. This keeps body i matched to key "bone" i, which the second loop relies
    // on.
    if (!tree.IsTree(boneKey)) break;
    // No model is passed, so a bone body can't be a hull and needs a size of its own. The
    // unique_ptr frees it on each failure path below.
    std::unique_ptr<VMovableBody> body(LoadPhysicsBody(boneKey, nullptr, tree));
    const char* boneName = tree.GetStringDirect(Key(boneKey, ".bonename"), "");
    const DBone* bone = boneName && *boneName ? skeleton->FindBone(boneName) : nullptr;
    if (!body || !bone) return fail();
    DMatrix4 world;
    // Combines the object's matrix with the bone's, so that the body starts where the bone is in
    // the placed object.
    object->GetMatrix().MultiplyTo(bone->world, &world);
    PlaceBody(body.get(), world, model);
    if (!object->AddRigidBody(body.get(), boneName)) return fail();
    // The object holds the body from here on, so the local owner lets go; before AddRigidBody
    // succeeds it must not.
    body.release();
  }
  // Parents named by their bone: that body's id and the body itself.
  for (int i = 0; i < object->GetBodyCount(); i++) {
    std::snprintf(boneKey, sizeof(boneKey), "%s.bone%d", key, i);
    // Runs after all bodies exist, as a parent may have a higher index than its child. A name that
    // is found replaces any .joint.parentid read earlier, an unknown one leaves it. LinkJoint
    // later goes by the id, so a parent needs a .uniqueid of 0 or more.
    const char* parentBone = tree.GetStringDirect(Key(boneKey, ".joint.parentbonename"), "");
    if (!parentBone || !*parentBone) continue;
    VMovableBody* body = object->GetBody(i);
    if (VMovableBody* parent = object->FindBody(parentBone); parent && parent != body) {
      body->parentId = parent->uniqueId;
      body->jointParent = parent;
    }
  }
  return object.release();
}

VAnimated* VMovableList::LoadAniBone(const char* key, QInfo& tree) {
  auto object = std::make_unique<VAnimatedAniBone>("");
  // GetModel is only followed once LoadCommon has returned true; the order of the two tests
  // matters.
  if (!LoadCommon(object.get(), key, &tree) || !object->GetModel()->GetSkinnedNode()) {
    qwarn("LoadMovableBodyAniBone failed for %s", key);
    return nullptr;
  }
  return object.release();
}

VMovableBody* VMovableList::LoadPhysicsBody(const char* key, VTrackModel* model, QInfo& tree) {
  // SHAPE_NONE gives null, which the callers treat as a failed load. Without a model a hull, also
  // the default, turns into a box.
  int shape = tree.GetInt(Key(key, ".shape"), PRigidBody::SHAPE_HULL);
  if (shape == PRigidBody::SHAPE_NONE) return nullptr;
  if (!model && shape == PRigidBody::SHAPE_HULL) shape = PRigidBody::SHAPE_BOX;
  PNewtonWorld* world = GetPhysicsWorld();
  if (!world) {
    qwarn("VMovableList:LoadPhysicsBody(%s); no physics world", key);
    return nullptr;
  }
  auto body = std::make_unique<VMovableBody>(world);
  auto f = [&](const char* suffix, float def) { return tree.GetFloat(Key(key, suffix), def); };

  DMatrix4 collision;
  // The x key alone decides whether a rotation is read; the other parts then default to 0, w
  // included.
  if (tree.PathExists(Key(key, ".rot_phys.x"))) {
    body->offsetRotation =
        DQuaternion(f(".rot_phys.w", 0), f(".rot_phys.x", 0), f(".rot_phys.y", 0), f(".rot_phys.z", 0));
    body->hasOffsetRotation = true;
    // A rotation of no length would collapse the shape: none instead.
    if (body->offsetRotation.Length() > 1e-6f) collision.FromQuaternion(body->offsetRotation);
  }
  body->offset = DVector3(f(".offset_phys.x", 0), f(".offset_phys.y", 0), f(".offset_phys.z", 0));
  // The translation is set after the rotation, so the offset stands whatever FromQuaternion writes
  // into the matrix.
  collision.m[12] = body->offset.x;
  collision.m[13] = body->offset.y;
  collision.m[14] = body->offset.z;

  // Only the x key is tested; a missing y or z reads as 0.
  if (tree.PathExists(Key(key, ".size_phys.x")))
    body->size = DVector3(f(".size_phys.x", 0), f(".size_phys.y", 0), f(".size_phys.z", 0));
  else
    shape = PRigidBody::SHAPE_HULL;
  bool made = false;
  switch (shape) {
    case PRigidBody::SHAPE_BOX:
      made = body->CreateBox(body->size, &collision);
      break;
    case PRigidBody::SHAPE_SPHERE:
      made = body->CreateSphere(body->size, &collision);
      break;
    case PRigidBody::SHAPE_HULL:
      // A bone body has no model: without a size it has no shape at all.
      if (!model || !model->GetGeode()) {
        qwarn("VMovableList:LoadPhysicsBody(%s); no size and no model for a hull", key);
        return nullptr;
      }
      made = body->CreateConvexHull(model->GetGeode(), &collision);
      break;
    default:
      break;
  }
  if (!made) return nullptr;
  // Stores the shape that was built, after the fallbacks above, not the one asked for. modelShape
  // tells SavePhysicsBody which default a missing shape key would get.
  body->shape = shape;
  body->modelShape = model != nullptr;
  // These defaults (mass 10, inertia 0.8, freeze 1, id -1) are repeated in SavePhysicsBody.
  // Changed on one side only, a value left out as default would load as something else.
  body->SetMass(f(".mass", 10), f(".inertia.x", 0.8f), f(".inertia.y", 0.8f), f(".inertia.z", 0.8f));
  body->SetAutoFreeze(tree.GetInt(Key(key, ".freeze"), 1) != 0);
  body->uniqueId = tree.GetInt(Key(key, ".uniqueid"), -1);
  // The values are just stored here; the joint itself is made by LinkJoint, when its parent can be
  // found.
  if (tree.IsTree(Key(key, ".joint"))) {
    body->hasJointKeys = true;
    body->jointPivotOffset = DVector3(f(".joint.pivot.x", 0), f(".joint.pivot.y", 0), f(".joint.pivot.z", 0));
    body->parentId = tree.GetInt(Key(key, ".joint.parentid"), -1);
    const char* limits[4] = {".joint.limit1a", ".joint.limit1b", ".joint.limit2a", ".joint.limit2b"};
    for (int i = 0; i < 4; i++) body->limits[i] = f(limits[i], 0);
  }
  return body.release();
}

// --- Saving -------------------------------------------------------------------

void VMovableList::SaveMovable(const char* key, const VAnimated* object, QInfo& tree) {
  if (!key || !object) return;
  const VTrackModel* model = object->GetModel();
  if (model) SaveString(tree, key, ".file", model->GetFile().cstr());
  // With -1 as the default, a type of 0 or more is written even if the key is missing.
  SaveInt(tree, key, ".type", object->GetType(), -1);
  const bool centred = (object->GetFlags() & VAnimated::FLAG_CENTRED) != 0;
  SaveInt(tree, key, ".trans_movable_to_zero", centred ? 1 : 0, 1);
  const DQuaternion& q = object->GetOrientation();
  SaveFloat(tree, key, ".rot_dyn.x", q.x, 0);
  SaveFloat(tree, key, ".rot_dyn.y", q.y, 0);
  SaveFloat(tree, key, ".rot_dyn.z", q.z, 0);
  SaveFloat(tree, key, ".rot_dyn.w", q.w, 1);
  DVector3 p = object->GetPosition();
  // A centred object is stored without its centre: position x 5 with centre x 1 is written as 4.
  if (centred) p = p - object->GetCentre();
  SaveFloat(tree, key, ".offset_dyn.x", p.x, 0);
  SaveFloat(tree, key, ".offset_dyn.y", p.y, 0);
  SaveFloat(tree, key, ".offset_dyn.z", p.z, 0);
  SaveInt(tree, key, ".group", object->GetGroup(), 0);
  if (object->GetType() == 1) {
    if (const VMovableBody* b = static_cast<const VAnimatedPhy*>(object)->GetBody())
      SavePhysicsBody(key, b, tree);
  } else if (object->GetType() == 2) {
    const auto* bones = static_cast<const VAnimatedPhyBone*>(object);
    char boneKey[kKeyLen];
    for (int i = 0; i < bones->GetBodyCount(); i++) {
      std::snprintf(boneKey, sizeof(boneKey), "%s.bone%d", key, i);
      const VMovableBody* b = bones->GetBody(i);
      SaveString(tree, boneKey, ".bonename", bones->GetBoneName(i));
      SavePhysicsBody(boneKey, b, tree);
      if (!b->HasJoint()) continue;
      // A parent of the same object is named by its bone.
      for (int k = 0; k < bones->GetBodyCount(); k++) {
        // SavePhysicsBody has just written .joint.parentid. When the parent is a sibling, the bone
        // name takes its place and the number is deleted, so LoadPhyBone resolves the parent by
        // name.
        if (k == i || bones->GetBody(k)->uniqueId != b->parentId) continue;
        SaveString(tree, boneKey, ".joint.parentbonename", bones->GetBoneName(k));
        tree.Delete(Key(boneKey, ".joint.parentid"));
        break;
      }
    }
    SaveInt(tree, key, ".bonecount", bones->GetBodyCount(), 0);
  }
}

void VMovableList::SavePhysicsBody(const char* key, const VMovableBody* body, QInfo& tree) {
  if (!key || !body) return;
  // A missing shape key makes a hull of the model, or a box for a bone body.
  SaveInt(tree, key, ".shape", body->shape,
          body->modelShape ? PRigidBody::SHAPE_HULL : PRigidBody::SHAPE_BOX);
  // Without a size the loader makes a hull: a box or sphere always writes
  // its size.
  const bool sized = body->shape != PRigidBody::SHAPE_HULL;
  if (sized || tree.IsKey(Key(key, ".size_phys.x"))) {
    // A default of 1e30 matches no real size, so a box or sphere gets all three keys even where
    // one is 0. A hull comes here only if the tree already has a size, and then a 0 adds no new
    // key.
    SaveFloat(tree, key, ".size_phys.x", body->size.x, sized ? 1e30f : 0);
    SaveFloat(tree, key, ".size_phys.y", body->size.y, sized ? 1e30f : 0);
    SaveFloat(tree, key, ".size_phys.z", body->size.z, sized ? 1e30f : 0);
  }
  SaveFloat(tree, key, ".offset_phys.x", body->offset.x, 0);
  SaveFloat(tree, key, ".offset_phys.y", body->offset.y, 0);
  SaveFloat(tree, key, ".offset_phys.z", body->offset.z, 0);
  if (body->hasOffsetRotation) {
    // Only a rotation that was read: writing the unset zero quaternion would
    // collapse the shape at the next load.
    SaveFloat(tree, key, ".rot_phys.x", body->offsetRotation.x, 1e30f);
    SaveFloat(tree, key, ".rot_phys.y", body->offsetRotation.y, 0);
    SaveFloat(tree, key, ".rot_phys.z", body->offsetRotation.z, 0);
    SaveFloat(tree, key, ".rot_phys.w", body->offsetRotation.w, 0);
  }
  SaveFloat(tree, key, ".mass", body->GetMass(), 10);
  SaveFloat(tree, key, ".inertia.x", body->GetInertia().x, 0.8f);
  SaveFloat(tree, key, ".inertia.y", body->GetInertia().y, 0.8f);
  SaveFloat(tree, key, ".inertia.z", body->GetInertia().z, 0.8f);
  SaveInt(tree, key, ".freeze", body->autoFreeze ? 1 : 0, 1);
  SaveInt(tree, key, ".uniqueid", body->uniqueId, -1);
  // Without a joint, any joint keys already in the tree stay as they are.
  if (!body->HasJoint()) return;
  SaveFloat(tree, key, ".joint.pivot.x", body->jointPivotOffset.x, 0);
  SaveFloat(tree, key, ".joint.pivot.y", body->jointPivotOffset.y, 0);
  SaveFloat(tree, key, ".joint.pivot.z", body->jointPivotOffset.z, 0);
  SaveInt(tree, key, ".joint.parentid", body->parentId, -1);
  SaveFloat(tree, key, ".joint.limit1a", body->limits[0], 0);
  SaveFloat(tree, key, ".joint.limit1b", body->limits[1], 0);
  SaveFloat(tree, key, ".joint.limit2a", body->limits[2], 0);
  SaveFloat(tree, key, ".joint.limit2b", body->limits[3], 0);
}
