// ASEImportSkin: a skinning and animation export for an imported piece.
//
// The export is a token file like ASE itself:
//   *FRAMERATE 30          frames per second of the key times
//   *INDEXCOUNT 36         the piece's vertex count (three per face)
//   *VERTCOUNT 8           source vertices (not used)
//   *BONE {                up to ASE_MAX_BONES blocks
//     *BONENAME Bip01 Spine      the rest of the line, trimmed
//     *PARENTNAME NULL           "NULL" for the root
//     *POSXYZ x y z              bind position in model space (z-up)
//     *ROXYZW x y z w            bind rotation, a quaternion (z-up)
//     *SCAXYZ x y z              ignored
//     *LENGTH l
//     *WEIGHT v w                source vertex v has weight w for this bone
//     *ANITIME t                 a key at frame t, then its pose:
//     *ANIPOSXYZ x y z
//     *ANIROXYZW x y z w
//   }
// Positions and rotation axes turn from z-up to y-up as the geometry does:
// (x, y, z) becomes (x, z, -y).
#include "dasereader.h"

#include <marl/danimation.h>
#include <marl/danimkey.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <marl/dbone.h>
#include <marl/dgeob.h>
#include <marl/dgeodease.h>
#include <marl/dmatrix4.h>
#include <marl/dmodeldialogs.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SkinKey {
  float time = 0;
  DVector3 position;
  DQuaternion rotation;
  bool hasPosition = false;
};

struct SkinBone {
  std::string name, parent;
  DVector3 position;
  DQuaternion rotation;
  float length = 0;
  std::vector<std::pair<int, float>> weights;  // source vertex, weight
  std::vector<SkinKey> keys;
  DBone* bone = nullptr;
};

DVector3 ReadPosition(DASEReader& r) {
  float x = r.NextFloat(), y = r.NextFloat(), z = r.NextFloat();
  return DVector3(x, z, -y);
}

// A z-up rotation as a y-up one: the axis turns like a position (the change
// of axes is itself a rotation), the angle stays.
DQuaternion ReadRotation(DASEReader& r) {
  float x = r.NextFloat(), y = r.NextFloat(), z = r.NextFloat(), w = r.NextFloat();
  return DQuaternion(w, x, z, -y);
}

void Fail(const std::string& text) {
  qerr("%s", text.c_str());
  DModelDialogs::Get().message("Error", text.c_str());
}

int CountBones(const DBone* b) {
  if (!b) return 0;
  int n = 1;
  for (int i = 0; i < b->GetChildCount(); i++) n += CountBones(b->GetChild(i));
  return n;
}

DMatrix4 BindMatrix(const SkinBone& b) {
  DMatrix4 m;
  m.FromQuaternion(b.rotation);
  m.Translate(b.position);
  return m;
}

// Builds the skeleton from the root down, children in file order. A bone
// whose parent is missing or full is skipped with its subtree.
bool BuildSkeleton(std::vector<SkinBone>& bones, DSkeleton* skeleton) {
  int root = -1;
  for (size_t i = 0; i < bones.size(); i++)
    if (bones[i].parent == "NULL") {
      root = int(i);
      break;
    }
  if (root < 0) return false;
  DBone* rb = new DBone(bones[size_t(root)].name.c_str(), nullptr);
  rb->absBind = BindMatrix(bones[size_t(root)]);
  rb->relBind.SetIdentity();
  rb->world = rb->absBind;
  rb->SetLength(bones[size_t(root)].length);
  bones[size_t(root)].bone = rb;
  skeleton->SetRoot(rb);
  std::vector<int> queue = {root};
  for (size_t q = 0; q < queue.size(); q++) {
    SkinBone& parent = bones[size_t(queue[q])];
    for (size_t i = 0; i < bones.size(); i++) {
      SkinBone& b = bones[i];
      if (b.bone || int(i) == root || b.parent != parent.name) continue;
      DBone* made = parent.bone->AddChild(b.name.c_str());
      if (!made) {
        qwarn("Can't create bone %s, skipping this bone and it's childs.", b.name.c_str());
        continue;
      }
      made->absBind = BindMatrix(b);
      DMatrix4 inv;
      parent.bone->absBind.GetInverseOrthonormal(&inv);
      made->relBind.Product(inv, made->absBind);
      made->world = made->absBind;
      made->SetLength(b.length);
      b.bone = made;
      queue.push_back(int(i));
    }
  }
  // Bones whose parent never appeared.
  for (SkinBone& b : bones) {
    if (b.bone) continue;
    bool parentKnown = false;
    for (const SkinBone& p : bones)
      if (p.name == b.parent) parentKnown = true;
    if (!parentKnown) qwarn("Can't create bone %s, skipping this bone and it's childs.", b.name.c_str());
  }
  return true;
}

}  // namespace

bool ASEImportSkin(const char* fileName, const DGeob* geob, const std::vector<int32_t>& corners,
                   DSkeleton* skeleton, DSkin* skin, DAnimation* animation, const char* sequenceName) {
  if (!geob || !skeleton || !skin || !animation) return false;
  QFile f(fileName ? fileName : "", QFile::READ);
  if (!f.IsOpen()) {
    Fail(std::string("Can't open skin file '") + (fileName ? fileName : "") + "'");
    return false;
  }
  DASEReader r(&f, fileName);
  float frameTime = animation->GetFrameTime();
  int indexCount = -1;
  std::vector<SkinBone> bones;
  SkinBone* cur = nullptr;
  std::string_view t;
  while (r.Next(&t)) {
    if (t == "*FRAMERATE") {
      float rate = r.NextFloat();
      if (rate > 0) frameTime = 1 / rate;
    } else if (t == "*INDEXCOUNT") {
      indexCount = r.NextEval();
    } else if (t == "*VERTCOUNT") {
      r.NextEval();
    } else if (t == "*BONE") {
      if (int(bones.size()) >= ASE_MAX_BONES) {
        qwarn("Only %d bones per skeleton allowed, skipping bone.", int(ASE_MAX_BONES));
        cur = nullptr;
      } else {
        bones.emplace_back();
        cur = &bones.back();
      }
    } else if (t == "*BONENAME" || t == "*PARENTNAME") {
      std::string v(r.RestOfLine());
      if (cur) (t == "*BONENAME" ? cur->name : cur->parent) = v;
    } else if (t == "*POSXYZ") {
      DVector3 p = ReadPosition(r);
      if (cur) cur->position = p;
    } else if (t == "*ROXYZW") {
      DQuaternion q = ReadRotation(r);
      if (cur) cur->rotation = q;
    } else if (t == "*SCAXYZ") {
      ReadPosition(r);
    } else if (t == "*LENGTH") {
      float l = r.NextFloat();
      if (cur) cur->length = l;
    } else if (t == "*WEIGHT") {
      int v = r.NextEval();
      float w = r.NextFloat();
      if (cur && w > 0) cur->weights.emplace_back(v, w);
    } else if (t == "*ANITIME") {
      float time = r.NextFloat();
      if (cur) {
        cur->keys.emplace_back();
        cur->keys.back().time = time;
      }
    } else if (t == "*ANIPOSXYZ") {
      DVector3 p = ReadPosition(r);
      if (cur && !cur->keys.empty()) {
        cur->keys.back().position = p;
        cur->keys.back().hasPosition = true;
      }
    } else if (t == "*ANIROXYZW") {
      DQuaternion q = ReadRotation(r);
      if (cur && !cur->keys.empty()) cur->keys.back().rotation = q;
    }
  }

  if (indexCount != geob->vertices || int(corners.size()) != geob->vertices) {
    Fail("Skinning vertex count does not match Mesh vertex count.");
    return false;
  }

  // The skeleton: built from the file, or the file checked against it.
  const bool build = skeleton->GetRoot() == nullptr;
  if (build) {
    if (bones.empty() || !BuildSkeleton(bones, skeleton)) {
      skeleton->Clear();
      Fail("Failed to Load Bones.");
      return false;
    }
  } else {
    if (CountBones(skeleton->GetRoot()) != int(bones.size())) {
      Fail("Bonecount does not match");
      return false;
    }
    std::string missing;
    for (SkinBone& b : bones) {
      b.bone = skeleton->FindBone(b.name.c_str());
      if (!b.bone) missing += (missing.empty() ? "" : ", ") + b.name;
    }
    if (!missing.empty()) {
      Fail("Bone of skeleton file does not match: " + missing);
      return false;
    }
    std::string fileRoot;
    for (const SkinBone& b : bones)
      if (b.parent == "NULL") {
        fileRoot = b.name;
        break;
      }
    if (fileRoot != skeleton->GetRoot()->GetName()) {
      char buf[600];
      std::snprintf(buf, sizeof buf,
                    "RootBone %s does not match the imported rootbone (%s), aborting import.",
                    skeleton->GetRoot()->GetName(), fileRoot.c_str());
      Fail(buf);
      return false;
    }
  }

  // Weights: every corner of a weighted source vertex takes the weight.
  const int nv = geob->vertices;
  std::vector<std::vector<int>> cornersOf;
  for (int c = 0; c < nv; c++) {
    int src = corners[size_t(c)];
    if (src < 0) continue;
    if (size_t(src) >= cornersOf.size()) cornersOf.resize(size_t(src) + 1);
    cornersOf[size_t(src)].push_back(c);
  }
  std::vector<std::vector<std::pair<float, DBone*>>> weights(static_cast<size_t>(nv));
  for (const SkinBone& b : bones) {
    if (!b.bone) continue;
    for (const auto& [src, w] : b.weights) {
      if (src < 0 || size_t(src) >= cornersOf.size()) continue;
      for (int c : cornersOf[size_t(src)]) weights[size_t(c)].emplace_back(w, b.bone);
    }
  }
  if (!skin->Allocate(nv)) {
    if (build) skeleton->Clear();
    Fail("Failed to Load Bones.");
    return false;
  }
  for (int v = 0; v < nv; v++) {
    DSkinVertex* sv = skin->GetVertex(v);
    if (geob->vertex) {
      sv->x = geob->vertex[v * 3];
      sv->y = geob->vertex[v * 3 + 1];
      sv->z = geob->vertex[v * 3 + 2];
    }
    auto& list = weights[size_t(v)];
    while (int(list.size()) > DSkinVertex::MAX_WEIGHTS) {
      qwarn("Vertex %d is skinned to too many bones (max %d), removing bone with lowest weight entry.", v,
            int(DSkinVertex::MAX_WEIGHTS));
      auto lowest = std::min_element(list.begin(), list.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
      list.erase(lowest);
    }
    for (size_t k = 0; k < list.size(); k++) {
      sv->bone[k] = list[k].second;
      sv->weight[k] = list[k].first;
    }
  }

  // The sequence: key times from frames to seconds, the earliest at 0.
  float earliest = 0;
  for (const SkinBone& b : bones)
    for (const SkinKey& k : b.keys) earliest = std::min(earliest, k.time);
  DAnimSequence* seq = new DAnimSequence(sequenceName ? sequenceName : "");
  for (const SkinBone& b : bones) {
    if (!b.bone || b.keys.empty()) continue;
    DAnimTrack* track = new DAnimTrack();
    for (const SkinKey& k : b.keys) {
      DAnimKey* key = new DAnimKey();
      key->time = (k.time - earliest) * frameTime;
      key->position = k.position;
      key->rotation = k.rotation;
      key->flags = k.hasPosition ? DAnimKey::FLAG_HAS_POSITION : 0;
      if (!track->AddKey(key)) delete key;
    }
    int slot = seq->AddTrack(track, -1);
    if (slot < 0) {
      delete track;
      continue;
    }
    b.bone->SetTrackIndex(slot);
  }
  if (DAnimTrack* longest = seq->GetLongestTrack())
    if (longest->GetLastKey()) seq->SetDuration(longest->GetLastKey()->time);
  if (seq->GetTrackCount() == 0 || !animation->AddSequence(seq)) {
    if (seq->GetTrackCount() > 0) qwarn("ASEImportSkin: the animation is full; the sequence is left out");
    delete seq;
  }
  if (build) skeleton->BuildMatrixArray();
  return true;
}
