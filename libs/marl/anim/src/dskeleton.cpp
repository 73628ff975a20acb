/*
 * Holds a tree of bones under one root, poses it from animation tracks, and reads or writes it as
 * chunks. For each pose ApplyAnimation sets the world matrices, then UpdateBoneMatrixArray turns
 * them into skinning matrices. BuildMatrixArray must have numbered the bones and made the array
 * before that, and has to run again when the tree changes. Load and Clear delete the bones, so
 * bone pointers held elsewhere, as in a skin, become invalid.
 */
#include <marl/danimmixer.h>
#include <marl/dbone.h>
#include <marl/dskeleton.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <vector>

#include "danimchunk.h"

using marlanim::ChunkId;

namespace {

// Pre-order walk without recursion: the root, then each child's subtree in
// child order.
template <class Bone, class Fn>
void PreOrder(Bone* root, Fn fn) {
  if (!root) return;
  std::vector<Bone*> work{root};
  while (!work.empty()) {
    Bone* b = work.back();
    work.pop_back();
    fn(b);
    // Children go on the stack last to first, so the first is taken off next. If the root has
    // children A and B, and A has child C, the order is root, A, C, B. The bone is read again
    // after fn, so fn must not delete it.
    for (int i = b->GetChildCount() - 1; i >= 0; i--) work.push_back(b->GetChild(i));
  }
}

}  // namespace

void DSkeleton::DeleteTree(DBone* top) {
  if (!top) return;
  std::vector<DBone*> order;
  PreOrder(top, [&](DBone* b) { order.push_back(b); });
  // Each bone forgets its children first, so no bone is deleted twice.
  for (DBone* b : order) b->childCount = 0;
  for (DBone* b : order) delete b;
}

DSkeleton::DSkeleton() : root(nullptr), matrixArray(nullptr), boneCount(0) {}

DSkeleton::~DSkeleton() {
  Clear();
}

void DSkeleton::Clear() {
  DeleteTree(root);
  root = nullptr;
  qfree(matrixArray);
  matrixArray = nullptr;
  boneCount = 0;
}

void DSkeleton::SetRoot(DBone* bone) {
  if (!bone || bone == root) return;
  if (root) {
    qwarn("Rootbone already exists");
    // The skeleton takes ownership either way: a refused bone is deleted with its subtree, and the
    // caller must not use it afterwards.
    DeleteTree(bone);
    return;
  }
  root = bone;
}

DBone* DSkeleton::FindBone(const char* name) const {
  return root ? root->Find(name) : nullptr;
}

void DSkeleton::Transform(const DMatrix4& m) {
  // Transform and Translate change only the root's bind matrices, so the pose follows at the next
  // ApplyAnimation.
  if (root) root->absBind.MultiplyLeft(m);
}

void DSkeleton::Translate(const DVector3& v) {
  if (root) root->TranslateRelative(v.x, v.y, v.z);
}

void DSkeleton::BuildMatrixArray() {
  if (!root) return;
  int n = 0;
  PreOrder(root, [&](DBone* b) { b->SetIndex(n++); });
  qfree(matrixArray);
  // Each bone takes 12 floats, three rows of four, so bone 3 starts at float 36.
  matrixArray = static_cast<float*>(qcalloc(long(n) * 12 * long(sizeof(float))));
  if (!matrixArray) {
    qerr("DSkeleton:BuildMatrixArray(); out of memory for %d bones", n);
    boneCount = 0;
    return;
  }
  boneCount = n;
  UpdateBoneMatrixArray();
}

void DSkeleton::FillMatrix(const DBone* b) {
  if (b->GetIndex() >= boneCount) return;  // added after the array was built
  // S = world * A^-1, A the absolute bind matrix; its first three rows.
  DMatrix4 inv, s;
  // A^-1 takes a bind-pose point into the bone's own space, and world takes it out to the current
  // pose. This inverse holds only for a rotation plus a translation, so absBind must carry no
  // scale.
  b->absBind.GetInverseOrthonormal(&inv);
  b->world.MultiplyTo(inv, &s);
  float* out = matrixArray + 12 * b->GetIndex();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) out[4 * r + c] = s.At(r, c);
}

void DSkeleton::UpdateBoneMatrixArray() {
  if (!matrixArray) return;
  PreOrder(static_cast<const DBone*>(root), [&](const DBone* b) { FillMatrix(b); });
}

void DSkeleton::ApplyAnimation(DAnimMixer* mixer) {
  PreOrder(root, [&](DBone* b) {
    // Without a mixer or a track index, anim keeps its last value and is still applied below.
    if (mixer && b->GetTrackIndex() >= 0) mixer->EvaluateTrack(b->GetTrackIndex(), &b->anim);
    if (b == root) {
      b->relBind.MultiplyTo(b->absBind, &b->world);
      b->world.Multiply(b->anim);
    } else {
      // The pre-order walk guarantees that the parent's world matrix is already the new one.
      b->GetParent()->world.MultiplyTo(b->relBind, &b->world);
      b->world.Multiply(b->anim);
    }
  });
}

void DSkeleton::UpdatePaintMatrices() {
  PreOrder(root, [&](DBone* b) {
    DMatrix4 t;
    // Half the length along x puts the paint matrix at the middle of the bone: length 4 gives 2.
    t.m[12] = b->length / 2;
    b->world.MultiplyTo(t, &b->paint);
  });
}

void DSkeleton::Paint(const DMatrix4* m, const QColor* color) const {
  if (root) root->Paint(m, color);
}

bool DSkeleton::Load(QFile* f) {
  if (!f) return false;
  ChunkId id;
  // A wrong first chunk fails before Clear, so the existing tree survives.
  if (!marlanim::ReadChunk(f, &id) || !id.Is("BONS")) return false;
  Clear();
  int bonesRead = 0;
  while (marlanim::ReadChunk(f, &id)) {
    if (id.Is("EDOF") || id.Is("BOES")) break;
    if (id.Is("BONE")) {
      ReadBone(f, &bonesRead);
    } else if (id.IsZero()) {
      f->Seek(0, QFile::S_END);
      break;
    }
    // Any other chunk: only its header is passed over.
  }
  return true;
}

void DSkeleton::ReadBone(QFile* f, int* bonesRead) {
  qstring name, parentName;
  f->Read(name);
  f->Read(parentName);

  DBone* bone = nullptr;
  if (parentName == "NULL") {
    // A new root: the tree read so far is dropped with the old root.
    DeleteTree(root);
    root = bone = new DBone(name.cstr(), nullptr);
    *bonesRead = 1;
  } else {
    // Only bones already read can be found, so a parent must come before its children in the
    // stream, which is how Save's walk writes them. Children of a refused bone find no parent here
    // and are refused too.
    DBone* parent = FindBone(parentName.cstr());
    if (!parent) {
      if (root) qwarn("Bone %s has no parent, skipping", name.cstr());
      qwarn("Bone %s failed to initialize (too many bones?)", name.cstr());
    } else if (parent->GetChildCount() >= DBone::MAX_CHILDREN || *bonesRead >= MAX_BONES) {
      qwarn("Bone %s failed to initialize (too many bones?)", name.cstr());
    } else {
      bone = parent->AddChild(name.cstr());
      (*bonesRead)++;
    }
  }

  // A refused bone's data is read all the same, so the stream stays on the
  // chunk boundaries.
  DBone skipped;
  DBone* into = bone ? bone : &skipped;
  int32_t track = -1;
  f->Read(&track);
  into->SetTrackIndex(track);
  marlanim::ReadMatrix(f, &into->absBind);
  marlanim::ReadMatrix(f, &into->relBind);
  f->Read(&into->length);
  // Until ApplyAnimation runs the bone stands in its bind pose, which makes its skinning matrix
  // the identity.
  into->world = into->absBind;

  ChunkId id;
  marlanim::ReadChunk(f, &id);
  if (!id.Is("BOEE")) qwarn("Error importing bones (version mismatch?)");
}

bool DSkeleton::Save(QFile* f) const {
  if (!f || !f->IsOpen()) return false;
  bool ok = marlanim::WriteChunk(f, "BONS");
  PreOrder(static_cast<const DBone*>(root), [&](const DBone* b) {
    // ok comes last in each condition, so writing goes on after a failure and the failure is still
    // remembered.
    ok = marlanim::WriteChunk(f, "BONE") && ok;
    ok = f->WriteString(qstring(b->GetName())) > 0 && ok;
    ok = f->WriteString(qstring(b->GetParent() ? b->GetParent()->GetName() : "NULL")) > 0 && ok;
    ok = f->Write(int32_t(b->GetTrackIndex())) && ok;
    ok = marlanim::WriteMatrix(f, b->absBind) && ok;
    ok = marlanim::WriteMatrix(f, b->relBind) && ok;
    ok = f->Write(b->length) && ok;
    ok = marlanim::WriteChunk(f, "BOEE") && ok;
  });
  ok = marlanim::WriteChunk(f, "BOES") && ok;
  return ok;
}
