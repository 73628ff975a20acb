/*
 * Loads the model of a track object together with its optional skeleton, skin and animation, and
 * keeps them until the next load or destruction. Load reads the settings and builds the new geode
 * node before it drops the old model. LoadAnimation then opens the .anim file beside the model and
 * checks what it read before binding the skin to a piece of the model. UpdateSkin passes the
 * current skeleton to that binding. The binding is made on a piece of the geode node, so
 * ReleaseAnimation runs before the nodes are deleted.
 */
#include <engine/track/vtrackmodel.h>

#include <marl/danimation.h>
#include <marl/danimkey.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qarchive.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qobjectmanager.h>
#include <tessel/qos.h>
#include <world/worldgeobnode.h>
#include <world/worldgeodenode.h>
#include <world/worldlodnode.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Bone matrices, weights and keys of a track's .anim file must stay finite
// once blended and multiplied: every value below this size.
constexpr float kValueLimit = 1e6f;

// A null array passes, so callers may hand over an array that was never built. The negated
// comparison also rejects NaN, which a plain "greater than" test would let through.
bool InRange(const float* v, long n) {
  for (long i = 0; v && i < n; i++)
    if (!(std::fabs(v[i]) <= kValueLimit)) return false;
  return true;
}

// Checks each sequence's duration and, for each key, its time, position and rotation: eight floats
// per key. A null track is skipped; one bad value rejects the whole animation.
bool KeysInRange(const DAnimation* a) {
  for (int s = 0; s < a->GetSequenceCount(); s++) {
    const DAnimSequence* seq = a->GetSequence(s);
    const float duration = seq->GetDuration();
    if (!InRange(&duration, 1)) return false;
    for (int t = 0; t < seq->GetTrackCount(); t++) {
      const DAnimTrack* tr = seq->GetTrack(t);
      for (int k = 0; tr && k < tr->GetKeyCount(); k++) {
        const DAnimKey* key = tr->GetKey(k);
        const float v[8] = {key->time,       key->position.x, key->position.y, key->position.z,
                            key->rotation.w, key->rotation.x, key->rotation.y, key->rotation.z};
        if (!InRange(v, 8)) return false;
      }
    }
  }
  return true;
}

}  // namespace

VTrackModel::~VTrackModel() {
  ReleaseAnimation();
  // The geode node hangs under the transformation node: leaves first.
  delete geodeNode;
  delete transformNode;
}

// Returns false, leaving the current model untouched, when no file is named or the model can't be
// read. A missing or unusable .anim file doesn't make it fail.
bool VTrackModel::Load(const QInfo& info, const char* prefix, const char* name, const char* folder,
                       QArchive* archive) {
  char key[512];
  std::snprintf(key, sizeof(key), "%s.%s.file", prefix, name);
  std::string f = info.GetStringDirect(key, "");
  const size_t a = f.find_first_not_of(" \t\r\n"), b = f.find_last_not_of(" \t\r\n");
  // Trims blanks at both ends: "  gate.dof " gives a = 2 and b = 9, so eight characters are kept.
  // A value of blanks alone becomes empty and is refused below.
  f = a == std::string::npos ? std::string() : f.substr(a, b - a + 1);
  if (f.empty()) return false;
  float distances[MAX_LODS];
  for (int i = 0; i < MAX_LODS; i++) {
    std::snprintf(key, sizeof(key), "%s.%s.lod%d_z", prefix, name, i);
    distances[i] = info.GetFloat(key, 0);
  }
  std::string path = folder && *folder ? std::string(folder) + "/" + f : f;
  auto node = std::make_unique<WorldGeodeNode>(scene, name);
  node->SetArchive(archive);
  if (!node->Load(path.c_str(), distances)) return false;
  // Only now is the old model given up, because the new one has loaded. The animation goes first,
  // while the piece it was bound to still exists.
  ReleaseAnimation();
  delete geodeNode;
  delete transformNode;
  file = f.c_str();
  geodeNode = node.release();
  geode = geodeNode->GetGeode();
  const QObjectManager* manager = marlGetDGlobal()->GetGeodeManager();
  const int ref = geodeNode->GetGeodeRef(0);
  // A reference count of 1 means this load is the model's only user. Without a manager or a
  // positive reference the model counts as unshared.
  firstUser = manager && ref > 0 ? manager->GetRefCount(ref) == 1 : true;
  transformNode = nullptr;
  // Without a scene there is no transformation node, and SetNodeMatrix and Enable do nothing.
  if (scene) {
    transformNode = new WorldTransformationNode(scene, "tf_movable");
    scene->AddNode(transformNode);
    scene->AddNode(geodeNode, transformNode);
  }
  LoadAnimation(path.c_str(), archive);
  return true;
}

void VTrackModel::LoadAnimation(const char* modelPath, QArchive* archive) {
  std::string animPath(modelPath);
  const size_t dot = animPath.find_last_of('.'), slash = animPath.find_last_of("/\\");
  // The extension is cut only when the dot comes after the last slash: "a/gate.dof" gives
  // "a/gate.anim", while "a.b/gate" keeps its folder and gives "a.b/gate.anim".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) animPath.resize(dot);
  animPath += ".anim";
  std::unique_ptr<QFile> in;
  // A loose file on disk wins over the member of the same name in the archive.
  if (QFileExists(animPath.c_str()))
    in = std::make_unique<QFile>(animPath.c_str());
  else if (archive)
    in.reset(archive->OpenFile(animPath.c_str()));
  if (!in || !in->IsOpen()) return;
  skeleton = new DSkeleton();
  // Skeleton, skin and animation are read one after the other from the same open file, so the
  // order of these loads must match the file.
  if (!skeleton->Load(in.get()) || !skeleton->GetRoot()) {
    ReleaseAnimation();
    return;
  }
  skeleton->BuildMatrixArray();
  skeleton->ApplyAnimation(nullptr);
  skeleton->UpdateBoneMatrixArray();
  // Twelve floats per bone are checked, after the matrices have been worked out with no animation
  // applied.
  if (!InRange(skeleton->GetBoneMatrixArray(), 12L * skeleton->GetBoneCount())) {
    qwarn("VTrackModel:Load(); the skeleton of '%s' holds values out of range; not animated",
          animPath.c_str());
    ReleaseAnimation();
    return;
  }
  skin = new DSkin();
  if (!skin->Load(in.get(), skeleton) || skin->GetVertexCount() <= 0) {
    delete skin;
    skin = nullptr;
  }
  animation = new DAnimation();
  if (!animation->Load(in.get()) || animation->GetSequenceCount() <= 0 || !KeysInRange(animation)) {
    if (animation->GetSequenceCount() > 0)
      qwarn("VTrackModel:Load(); the sequences of '%s' hold values out of range; not used", animPath.c_str());
    delete animation;
    animation = nullptr;
  }
  if (!skin) return;
  // The skinned piece: the first piece, of the first level when the model
  // has levels. The skin must name each of its vertices, else the graphics
  // card would read past the weights.
  WorldGeobNode* piece = nullptr;
  if (WorldLODNode* lod = geodeNode->GetLODNode()) {
    WorldGeodeNode* level = lod->GetLevel(0);
    piece = level ? dynamic_cast<WorldGeobNode*>(level->GetFirstChild()) : nullptr;
  } else {
    piece = dynamic_cast<WorldGeobNode*>(geodeNode->GetFirstChild());
  }
  const DGeob* g = piece ? piece->GetGeob() : nullptr;
  // Equal vertex counts are required before the shader arrays are built, and the weights, four per
  // vertex, must be in range before anything is bound.
  if (g && g->vertices == skin->GetVertexCount()) {
    skin->BuildShaderArrays();
    if (InRange(skin->GetShaderWeights(), 4L * skin->GetVertexCount())) {
      skinBinding.Bind(piece, skin, skeleton);
      return;
    }
  }
  qwarn("VTrackModel:Load(); the skin of '%s' fits no piece of the model; not skinned", animPath.c_str());
  delete skin;
  skin = nullptr;
}

void VTrackModel::UpdateSkin() {
  skinBinding.Update(skeleton);
}

// The binding is released before the skin and skeleton it was given. Clearing the pointers lets
// this run again, as it does when a failed load is followed by the destructor.
void VTrackModel::ReleaseAnimation() {
  skinBinding.Release();
  delete skin;
  delete skeleton;
  delete animation;
  skin = nullptr;
  skeleton = nullptr;
  animation = nullptr;
}

void VTrackModel::SetNodeMatrix(const DMatrix4& m) {
  if (transformNode) transformNode->local = m;
}

void VTrackModel::Enable() {
  if (transformNode) transformNode->Enable();
}

// Returns the first material found in piece order, or null when there is no model or no piece has
// one.
DMaterial* VTrackModel::GetPhysicsMaterial() const {
  if (!geode) return nullptr;
  for (int i = 0; i < geode->GetGeobCount(); i++)
    if (DMaterial* m = geode->GetMaterial(geode->GetGeob(i)->materialRef)) return m;
  return nullptr;
}
