// Skeletons and skins: the bone tree, pre-order numbering, the bone-matrix
// array, animation and paint matrices, the skeleton and skin sections of the
// .anim file (round trips, exact bytes and the damaged cases), skin weights
// and CPU skinning against the bone matrices the shaders read.
#include <marl/danimkey.h>
#include <marl/danimlayerplay.h>
#include <marl/danimmixer.h>
#include <marl/danimsequence.h>
#include <marl/danimtrack.h>
#include <marl/dbone.h>
#include <marl/dskeleton.h>
#include <marl/dskin.h>
#include <marl/marlrandom.h>
#include <tessel/qfile.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cmath>
#include <vector>

#include "support/animbytes.h"

using testanim::Bytes;

namespace {

// Builds small bone trees, poses them and compares matrices, skinned points and file bytes with
// values computed separately. ApplyAnimation() sets the world matrices, BuildMatrixArray() numbers
// the bones and fills the array from those matrices, and BuildShaderArrays() then needs the bone
// numbers, so the calls go in that order. A skin refers to the bones of one skeleton, and in a
// file the skeleton is loaded first because skin weights name their bones. Files are also
// assembled by hand as bytes, so that a mistake shared by Save() and Load() can't hide.
const float kSkelEps = 1e-4f;

// Gives a rigid transform: the translation is added after the rotation and lands unrotated in
// m[12] to m[14]. Having no scale matters where GetInverseOrthonormal() is used.
DMatrix4 Pose(float yawRad, float x, float y, float z) {
  DMatrix4 m;
  m.SetRotationY(yawRad);
  m.Translate(x, y, z);
  return m;
}

void ExpectMatrix(const DMatrix4& a, const DMatrix4& b, float eps = kSkelEps) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// root, A (child of root), A1 (child of A), B (child of root).
void FourBones(DSkeleton* s) {
  // The bones are created here but never deleted by the tests; once attached they belong to the
  // skeleton.
  DBone* root = new DBone("root", nullptr);
  s->SetRoot(root);
  DBone* a = root->AddChild("A");
  a->AddChild("A1");
  root->AddChild("B");
}

// Maps the integer range 0 to MARL_RANDOM_MAX linearly onto lo to hi, with both ends reachable.
// Casting before the division avoids an integer quotient.
float Rand(float lo, float hi) {
  return lo + (hi - lo) * float(marlRandom()) / float(MARL_RANDOM_MAX);
}

}  // namespace

TEST(DBone, TreeSearchAndLimits) {
  DBone root("root", nullptr);
  EXPECT_EQ(root.GetTrackIndex(), -1);
  EXPECT_EQ(root.GetIndex(), 0);
  EXPECT_EQ(root.anim, DMatrix4());
  DBone* a = root.AddChild("A");
  DBone* deep = a->AddChild("X");
  DBone* b = root.AddChild("B");
  DBone* x2 = b->AddChild("X");
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(root.Find("root"), &root);
  EXPECT_EQ(root.Find("B"), b);
  // The first subtree in child order wins.
  EXPECT_EQ(root.Find("X"), deep);
  // The search covers only the subtree below the bone it is called on, so the same name gives a
  // different bone here.
  EXPECT_EQ(b->Find("X"), x2);
  EXPECT_EQ(root.Find("x"), nullptr);  // names compare exactly
  EXPECT_EQ(root.Find(nullptr), nullptr);
  EXPECT_TRUE(root.IsAncestorOf(deep));
  EXPECT_TRUE(a->IsAncestorOf(deep));
  EXPECT_FALSE(b->IsAncestorOf(deep));
  EXPECT_FALSE(deep->IsAncestorOf(&root));
  // Starts at 2 because A and B already take two places. The loop fills the rest up to 9, after
  // which AddChild() returns null, so callers must check its result.
  for (int i = 2; i < DBone::MAX_CHILDREN; i++) EXPECT_NE(root.AddChild("c"), nullptr);
  EXPECT_EQ(root.GetChildCount(), 9);
  EXPECT_EQ(root.AddChild("tenth"), nullptr);
  root.TranslateRelative(1, 2, 3);
  // Translations accumulate in relBind: x is 1 + 1 = 2, while z keeps its 3.
  root.TranslateRelative(1, 0, 0);
  EXPECT_EQ(root.relBind.m[12], 2);
  EXPECT_EQ(root.relBind.m[14], 3);
}

TEST(DSkeleton, PreOrderNumberingAndShaderIndices) {
  DSkeleton s;
  FourBones(&s);
  // Indices exist only after this call; the shader arrays built below are derived from them.
  s.BuildMatrixArray();
  EXPECT_EQ(s.GetBoneCount(), 4);
  EXPECT_EQ(s.FindBone("root")->GetIndex(), 0);
  EXPECT_EQ(s.FindBone("A")->GetIndex(), 1);
  EXPECT_EQ(s.FindBone("A1")->GetIndex(), 2);
  EXPECT_EQ(s.FindBone("B")->GetIndex(), 3);

  DSkin skin;
  ASSERT_TRUE(skin.Allocate(2));
  // Slots keep the order in which weights are added, so B comes first although its index is
  // higher.
  skin.GetVertex(0)->AddWeight(s.FindBone("B"), 0.75f);
  skin.GetVertex(0)->AddWeight(s.FindBone("A"), 0.25f);
  skin.BuildShaderArrays();
  const float* w = skin.GetShaderWeights();
  const float* idx = skin.GetShaderIndices();
  ASSERT_NE(w, nullptr);
  // The shader index counts matrix rows, not bones. Each bone takes three rows, so A at index 1
  // starts at row 3.
  EXPECT_EQ(idx[0], 9);  // bone B: index 3 times 3
  EXPECT_EQ(idx[1], 3);
  EXPECT_EQ(idx[2], 0);
  EXPECT_EQ(w[0], 0.75f);
  EXPECT_EQ(w[1], 0.25f);
  EXPECT_EQ(w[2], 0);
  // Entries 4 to 7 belong to the second vertex, as each vertex takes four slots whether they are
  // used or not.
  for (int i = 4; i < 8; i++) EXPECT_EQ(w[i] + idx[i], 0);  // a vertex without bones
}

TEST(DSkeleton, SecondRootIsRefused) {
  ReportCapture reports;
  DSkeleton s;
  EXPECT_EQ(s.FindBone("root"), nullptr);
  FourBones(&s);
  // SetRoot() keeps the existing tree and warns, whereas a second root met by Load() replaces the
  // first.
  s.SetRoot(new DBone("other", nullptr));
  EXPECT_TRUE(reports.Warned("Rootbone already exists"));
  EXPECT_STREQ(s.GetRoot()->GetName(), "root");
}

TEST(DSkeleton, AnimationWorldAndPaintMatrices) {
  DSkeleton s;
  FourBones(&s);
  DBone* root = s.GetRoot();
  DBone* a = s.FindBone("A");
  DBone* a1 = s.FindBone("A1");
  root->absBind = Pose(0.3f, 1, 2, 3);
  root->relBind = Pose(0, 0, 1, 0);
  a->relBind = Pose(0.5f, 2, 0, 0);
  a1->relBind = Pose(-0.2f, 0, 0, 1);
  a1->length = 4;

  // A sequence that turns A by 90 degrees about z and moves it by (0, 1, 0).
  DAnimSequence seq("bend");
  seq.SetDuration(1);
  DAnimTrack* track = new DAnimTrack();
  DAnimKey* k = new DAnimKey();
  k->rotation.FromAxisAngle(DVector3(0, 0, 1), 3.14159265f / 2);
  k->position.Set(0, 1, 0);
  track->AddKey(k);
  // The second argument asks for slot 2, and the bone's track index refers to that slot, so the
  // two numbers must agree.
  ASSERT_EQ(seq.AddTrack(track, 2), 2);
  a->SetTrackIndex(2);
  a1->SetTrackIndex(5);  // no such track: keeps its animation matrix
  a1->anim = Pose(0.1f, 0, 0, 0);
  // Saved before ApplyAnimation() so that the check can tell a kept matrix from a rewritten one.
  DMatrix4 a1Anim = a1->anim;
  DAnimMixer mixer;
  mixer.Play(&seq, new DAnimLayerPlay(1, 1, nullptr), -1);
  s.ApplyAnimation(&mixer);

  DMatrix4 want;
  want.FromQuaternion(k->rotation);
  want.Translate(0, 1, 0);
  ExpectMatrix(a->anim, want);
  EXPECT_EQ(a1->anim, a1Anim);
  DMatrix4 rootWorld;
  // The root has no parent world to build on, so its absolute bind matrix takes that place.
  rootWorld.Product(root->relBind, root->absBind);
  ExpectMatrix(root->world, rootWorld);
  DMatrix4 aWorld;
  // Parent world, relative bind, then animation. Matrix products don't commute, and a child needs
  // its parent's finished world matrix, so the update has to run from the root down.
  aWorld.Product(root->world, a->relBind);
  aWorld.Multiply(a->anim);
  ExpectMatrix(a->world, aWorld);
  DMatrix4 a1World;
  a1World.Product(a->world, a1->relBind);
  a1World.Multiply(a1Anim);
  ExpectMatrix(a1->world, a1World);

  s.UpdatePaintMatrices();
  DVector3 mid, want2;
  a1->paint.TransformPoint(DVector3(0, 0, 0), &mid);
  // The paint matrix puts its origin at the middle of the bone: length 4 along the bone's own x
  // axis gives (2,0,0).
  a1->world.TransformPoint(DVector3(2, 0, 0), &want2);
  EXPECT_NEAR(mid.x, want2.x, kSkelEps);
  EXPECT_NEAR(mid.y, want2.y, kSkelEps);
  EXPECT_NEAR(mid.z, want2.z, kSkelEps);

  // Without a mixer the animation matrices stay.
  s.ApplyAnimation(nullptr);
  ExpectMatrix(a->anim, want);
}

TEST(DSkeleton, BoneMatrixArrayHoldsWorldTimesInverseBind) {
  DSkeleton s;
  FourBones(&s);
  DBone* b = s.FindBone("B");
  b->absBind = Pose(0.7f, 1, -2, 5);
  b->world = Pose(-0.4f, 3, 3, 3);
  s.BuildMatrixArray();
  DMatrix4 inv, want;
  b->absBind.GetInverseOrthonormal(&inv);
  want.Product(b->world, inv);
  // Each bone takes 3 rows of 4 floats, and B has index 3, so its block starts at float 36. The
  // fourth row of the matrix is not stored.
  const float* m = s.GetBoneMatrixArray() + 12 * 3;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(m[4 * r + c], want.At(r, c), kSkelEps) << r << "," << c;
  // Refilled from the current world matrices.
  b->world = b->absBind;
  // The array is refilled in place, so the pointer taken earlier is read again here.
  s.UpdateBoneMatrixArray();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(m[4 * r + c], r == c ? 1 : 0, kSkelEps);
  // Transform and Translate act on the root's bind matrices.
  DMatrix4 t = Pose(0, 10, 0, 0);
  s.Transform(t);
  // Transform() changes the absolute bind matrix and Translate() the relative one, so each is
  // checked in its own place.
  EXPECT_EQ(s.GetRoot()->absBind.m[12], 10);
  s.Translate(DVector3(0, 0, 4));
  EXPECT_EQ(s.GetRoot()->relBind.m[14], 4);
}

// The skinning shader transforms a vertex by the rows at its bone indices,
// weighted; the processor's deformation must give the same points.
TEST(DSkin, ProcessorSkinningMatchesTheBoneMatrices) {
  marlSeedRandom(77);
  DSkeleton s;
  FourBones(&s);
  for (const char* n : {"root", "A", "A1", "B"}) {
    DBone* b = s.FindBone(n);
    // C++ leaves the order of argument evaluation open, so the same seed may give other poses with
    // another compiler. The comparison holds for any pose, so that doesn't matter.
    b->absBind = Pose(Rand(-3, 3), Rand(-2, 2), Rand(-2, 2), Rand(-2, 2));
    b->relBind = Pose(Rand(-1, 1), Rand(-1, 1), Rand(-1, 1), Rand(-1, 1));
    b->SetTrackIndex(-1);
    b->anim = Pose(Rand(-1, 1), 0, Rand(-1, 1), 0);
  }
  // Must come before BuildMatrixArray(), which reads the world matrices this call computes.
  s.ApplyAnimation(nullptr);
  s.BuildMatrixArray();
  DBone* bones[4] = {s.FindBone("root"), s.FindBone("A"), s.FindBone("A1"), s.FindBone("B")};

  DSkin skin;
  const int n = 200;
  ASSERT_TRUE(skin.Allocate(n));
  for (int v = 0; v < n; v++) {
    DSkinVertex* sv = skin.GetVertex(v);
    sv->x = Rand(-5, 5);
    sv->y = Rand(-5, 5);
    sv->z = Rand(-5, 5);
    int used = v % 5;  // 0 to 4 bones
    // Consecutive numbers modulo 4 give up to four different bones, and weights of at least 0.1
    // keep the sum away from zero.
    for (int k = 0; k < used; k++) sv->AddWeight(bones[(v + k) % 4], Rand(0.1f, 1));
    sv->Normalize();
  }
  skin.BuildShaderArrays();
  // Filled with -1 so that a point Deform() failed to write would not pass for the origin.
  std::vector<float> out(size_t(n) * 3, -1);
  skin.Deform(out.data());
  const float* rows = s.GetBoneMatrixArray();
  for (int v = 0; v < n; v++) {
    const DSkinVertex* sv = skin.GetVertex(v);
    float shader[3] = {0, 0, 0};
    for (int k = 0; k < 4; k++) {
      float w = skin.GetShaderWeights()[4 * v + k];
      // The stored index is a row number and a row has 4 floats: bone 3 has index 9, and 9 * 4 =
      // 36 is where its block starts. Unused slots have weight 0 and add nothing.
      const float* m = rows + 4 * int(skin.GetShaderIndices()[4 * v + k]);
      for (int r = 0; r < 3; r++)
        shader[r] += w * (m[4 * r] * sv->x + m[4 * r + 1] * sv->y + m[4 * r + 2] * sv->z + m[4 * r + 3]);
    }
    for (int r = 0; r < 3; r++) EXPECT_NEAR(out[size_t(3 * v + r)], shader[r], 1e-3f) << v;
  }
  // A vertex without bones lands at the origin.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
}

TEST(DSkinVertex, AddWeightFillsThenReplacesTheSmallest) {
  DBone b[6];
  DSkinVertex v;
  EXPECT_FALSE(v.IsFull());
  const float w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
  for (int i = 0; i < 4; i++) EXPECT_TRUE(v.AddWeight(&b[i], w[i]));
  EXPECT_TRUE(v.IsFull());
  for (int i = 0; i < 4; i++) EXPECT_EQ(v.weight[i], w[i]);  // no normalising while filling

  // The new weight beats the smallest, 0.1 in slot 3, and takes its place. The weights then sum to
  // 1.05, so each is divided by that.
  DSkinVertex r = v;
  r.AddWeight(&b[4], 0.15f);
  EXPECT_EQ(r.bone[3], &b[4]);
  const float want[4] = {0.4f / 1.05f, 0.3f / 1.05f, 0.2f / 1.05f, 0.15f / 1.05f};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(r.weight[i], want[i], 1e-6f);

  // 0.05 is below the smallest weight present, so the new bone is dropped and the slots keep their
  // bones.
  DSkinVertex n = v;
  n.AddWeight(&b[4], 0.05f);
  EXPECT_EQ(n.bone[3], &b[3]);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(n.weight[i], w[i], 1e-6f);  // normalised as they are

  // Equal smallest weights: the lowest slot goes.
  DSkinVertex t;
  for (int i = 0; i < 4; i++) t.AddWeight(&b[i], 0.25f);
  t.AddWeight(&b[5], 0.5f);
  EXPECT_EQ(t.bone[0], &b[5]);
  // The sum is 0.5 + 3 * 0.25 = 1.25, and 0.5 / 1.25 = 0.4.
  EXPECT_NEAR(t.weight[0], 0.4f, 1e-6f);
}

TEST(DSkinVertex, NormaliseUsesOnlyTheSlotsWithBones) {
  DBone b[2];
  DSkinVertex v;
  v.AddWeight(&b[0], 3);
  v.AddWeight(&b[1], 1);
  v.weight[2] = 7;  // no bone: ignored
  // Only 3 and 1 count, giving 3 / 4 and 1 / 4; with the stray 7 included the first would be 3 /
  // 11.
  v.Normalize();
  EXPECT_EQ(v.weight[0], 0.75f);
  EXPECT_EQ(v.weight[1], 0.25f);
  // Weights that sum to 0 become equal shares.
  DSkinVertex z;
  z.AddWeight(&b[0], 0);
  z.AddWeight(&b[1], 0);
  // Dividing by a sum of 0 is avoided: two bones get 1 / 2 each. With no bones at all there is
  // nothing to share and the weights stay 0.
  z.Normalize();
  EXPECT_EQ(z.weight[0], 0.5f);
  EXPECT_EQ(z.weight[1], 0.5f);
  DSkinVertex e;
  e.Normalize();
  EXPECT_EQ(e.weight[0], 0);
}

TEST(DSkeleton, SaveWritesTheSectionByteForByte) {
  testkit::TempDir dir;
  const std::string path = dir.file("m.anim");
  DSkeleton s;
  DBone* root = new DBone("r", nullptr);
  s.SetRoot(root);
  root->absBind = Pose(0, 1, 2, 3);
  root->length = 1.5f;
  DBone* c = root->AddChild("c");
  c->SetTrackIndex(4);
  c->relBind = Pose(0, 0, 0, 2);
  {
    // The block ends the file's lifetime before the bytes are read back, so nothing is left in a
    // buffer.
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(s.Save(&f));
  }
  Bytes want;
  want.Chunk("BONS");
  // A root is marked by the parent name NULL, and a bone without a track stores -1. Parents are
  // written before their children, which Load() depends on to find them by name.
  want.Bone("r", "NULL", -1, root->absBind, root->relBind, 1.5f);
  want.Bone("c", "r", 4, c->absBind, c->relBind, 0);
  want.Chunk("BOES");
  EXPECT_EQ(testanim::ReadAll(path), want.data);
}

TEST(DSkeleton, SkinAndSkeletonRoundTripThroughOneFile) {
  testkit::TempDir dir;
  const std::string path = dir.file("driver.anim");
  DSkeleton s;
  FourBones(&s);
  s.FindBone("A")->absBind = Pose(0.5f, 1, 2, 3);
  s.FindBone("A1")->relBind = Pose(-0.5f, 0, 1, 0);
  s.FindBone("A1")->SetTrackIndex(7);
  s.FindBone("B")->length = 2.5f;
  DSkin skin;
  ASSERT_TRUE(skin.Allocate(3));
  skin.GetVertex(0)->x = 1;
  skin.GetVertex(0)->AddWeight(s.FindBone("A1"), 0.6f);
  skin.GetVertex(0)->AddWeight(s.FindBone("B"), 0.4f);
  skin.GetVertex(2)->z = -4;
  skin.GetVertex(2)->AddWeight(s.FindBone("root"), 1);
  {
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(s.Save(&f));
    ASSERT_TRUE(skin.Save(&f));
  }
  QFile f(path.c_str());
  DSkeleton s2;
  // Skeleton and skin are read from the same open file in the order they were saved: Load() stops
  // right after its own section, where the skin begins.
  ASSERT_TRUE(s2.Load(&f));
  ASSERT_NE(s2.GetRoot(), nullptr);
  DBone* a1 = s2.FindBone("A1");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->GetParent(), s2.FindBone("A"));
  EXPECT_EQ(s2.FindBone("B")->GetParent(), s2.GetRoot());
  EXPECT_EQ(a1->GetTrackIndex(), 7);
  EXPECT_EQ(a1->relBind, s.FindBone("A1")->relBind);
  EXPECT_EQ(s2.FindBone("A")->absBind, s.FindBone("A")->absBind);
  EXPECT_EQ(s2.FindBone("A")->world, s.FindBone("A")->absBind);  // world starts at the bind pose
  EXPECT_EQ(s2.FindBone("B")->length, 2.5f);
  DSkin skin2;
  ASSERT_TRUE(skin2.Load(&f, &s2));
  ASSERT_EQ(skin2.GetVertexCount(), 3);
  EXPECT_EQ(skin2.GetVertex(0)->x, 1);
  // Bones are stored by name and looked up again, so the weights must point into the new skeleton,
  // not the one that was saved.
  EXPECT_EQ(skin2.GetVertex(0)->bone[0], a1);
  EXPECT_EQ(skin2.GetVertex(0)->weight[0], 0.6f);
  EXPECT_EQ(skin2.GetVertex(0)->bone[1], s2.FindBone("B"));
  EXPECT_EQ(skin2.GetVertex(0)->bone[2], nullptr);
  EXPECT_EQ(skin2.GetVertex(1)->bone[0], nullptr);
  EXPECT_EQ(skin2.GetVertex(2)->z, -4);
  EXPECT_EQ(skin2.GetVertex(2)->bone[0], s2.GetRoot());
}

TEST(DSkeleton, LoadRefusesOtherSectionsAndAcceptsAnEmptyOne) {
  DSkeleton s;
  FourBones(&s);
  Bytes skin;
  skin.Chunk("SKIN").I32(0).Chunk("SKIE");
  // A wrong section header is noticed before the old tree is given up.
  EXPECT_FALSE(s.Load(skin.File().get()));
  EXPECT_NE(s.GetRoot(), nullptr);  // left as it was
  Bytes empty;
  empty.Chunk("BONS").Chunk("EDOF");
  EXPECT_TRUE(s.Load(empty.File().get()));
  // An accepted section replaces the tree even when it holds no bones; here the next section's
  // header ends it.
  EXPECT_EQ(s.GetRoot(), nullptr);
  Bytes nothing;
  EXPECT_FALSE(s.Load(nothing.File().get()));
  EXPECT_FALSE(s.Load(nullptr));
}

// A bone whose parent is unknown is refused, its data is read past, and the
// bones after it and the skin section still load.
TEST(DSkeleton, OrphanBoneIsSkippedWholeAndTheLoadGoesOn) {
  ReportCapture reports;
  DMatrix4 abs = Pose(0.2f, 1, 1, 1);
  Bytes b;
  b.Chunk("BONS");
  b.Bone("root", "NULL", 0, DMatrix4(), DMatrix4(), 1);
  // The refused record carries different numbers from the arm after it, so values leaking from one
  // into the other would show.
  b.Bone("lost", "nobody", 3, abs, abs, 2);
  b.Bone("arm", "root", 1, abs, DMatrix4(), 3);
  b.Chunk("BOES");
  b.Chunk("SKIN").I32(1).Chunk("WEVR").F32(1).F32(2).F32(3);
  b.Chunk("DACH").Str("arm").F32(1).Chunk("DACE").Chunk("WEVE").Chunk("SKIE");
  auto f = b.File();
  DSkeleton s;
  ASSERT_TRUE(s.Load(f.get()));
  EXPECT_TRUE(reports.Warned("Bone lost has no parent, skipping"));
  EXPECT_TRUE(reports.Warned("Bone lost failed to initialize (too many bones?)"));
  // A version warning here would mean that the reader lost its place: the refused record has to be
  // consumed up to its closing header.
  EXPECT_FALSE(reports.Warned("version mismatch"));
  EXPECT_EQ(s.FindBone("lost"), nullptr);
  ASSERT_NE(s.FindBone("arm"), nullptr);
  EXPECT_EQ(s.FindBone("arm")->absBind, abs);
  EXPECT_EQ(s.FindBone("arm")->GetLength(), 3);
  DSkin skin;
  // Loading the skin from the same file shows that the skeleton reader stopped exactly at the
  // section boundary.
  ASSERT_TRUE(skin.Load(f.get(), &s));
  EXPECT_EQ(skin.GetVertex(0)->bone[0], s.FindBone("arm"));
}

TEST(DSkeleton, DamagedBoneRecords) {
  ReportCapture reports;
  Bytes b;
  b.Chunk("BONS");
  // A bone before any root: only the second message.
  b.Bone("early", "root", 0, DMatrix4(), DMatrix4(), 0);
  b.Bone("root", "NULL", 0, DMatrix4(), DMatrix4(), 0);
  // Ten children are offered, c0 to c9, and the root takes nine.
  for (int i = 0; i < 10; i++) b.Bone("c" + std::to_string(i), "root", 0, DMatrix4(), DMatrix4(), 0);
  b.Chunk("XTRA");  // passed over by its header
  // A record whose closing header is wrong.
  b.Chunk("BONE").Str("odd").Str("root").I32(0).Mat(DMatrix4()).Mat(DMatrix4()).F32(0).Chunk("BOEX");
  b.Chunk("BOES");
  DSkeleton s;
  ASSERT_TRUE(s.Load(b.File().get()));
  EXPECT_TRUE(reports.Warned("Bone early failed to initialize (too many bones?)"));
  EXPECT_FALSE(reports.Warned("Bone early has no parent"));
  // The tenth child of the root is refused.
  EXPECT_TRUE(reports.Warned("Bone c9 failed to initialize (too many bones?)"));
  // Neither the refused child nor the damaged record adds to the count, and the load as a whole
  // still succeeds.
  EXPECT_EQ(s.GetRoot()->GetChildCount(), 9);
  EXPECT_EQ(s.FindBone("c8")->GetParent(), s.GetRoot());
  EXPECT_EQ(s.FindBone("odd"), nullptr);  // the root is full
  EXPECT_TRUE(reports.Warned("Error importing bones (version mismatch?)"));
}

TEST(DSkeleton, ASecondRootReplacesTheFirstAndZeroHeadersEndTheSection) {
  ReportCapture reports;
  Bytes b;
  b.Chunk("BONS");
  b.Bone("first", "NULL", 0, DMatrix4(), DMatrix4(), 0);
  b.Bone("kid", "first", 0, DMatrix4(), DMatrix4(), 0);
  b.Bone("second", "NULL", 0, DMatrix4(), DMatrix4(), 0);
  b.I32(0).I32(0);  // four zero bytes and a length
  b.Bone("never", "second", 0, DMatrix4(), DMatrix4(), 0);
  DSkeleton s;
  auto f = b.File();
  ASSERT_TRUE(s.Load(f.get()));
  EXPECT_STREQ(s.GetRoot()->GetName(), "second");
  // Replacing the root drops the whole first tree, including children already attached to it.
  EXPECT_EQ(s.FindBone("kid"), nullptr);
  EXPECT_EQ(s.FindBone("never"), nullptr);
  // The record after the zero header is not loaded, yet the file ends up at its last byte, so no
  // other section can be read after this.
  EXPECT_EQ(f->Tell(), int(b.data.size()));
}

TEST(DSkeleton, BonesBeyondTheLimitAreRefused) {
  ReportCapture reports;
  Bytes b;
  b.Chunk("BONS");
  // With b0 the chain has MAX_BONES + 1 bones, one too many. Each has a single child, so the limit
  // on children plays no part and exactly one refusal is expected.
  b.Bone("b0", "NULL", 0, DMatrix4(), DMatrix4(), 0);
  // A chain deeper than the limit.
  for (int i = 1; i <= DSkeleton::MAX_BONES; i++)
    b.Bone("b" + std::to_string(i), "b" + std::to_string(i - 1), 0, DMatrix4(), DMatrix4(), 0);
  b.Chunk("BOES");
  DSkeleton s;
  ASSERT_TRUE(s.Load(b.File().get()));
  s.BuildMatrixArray();
  EXPECT_EQ(s.GetBoneCount(), DSkeleton::MAX_BONES);
  EXPECT_EQ(reports.Count("failed to initialize"), 1);
}

TEST(DSkin, DamagedSkinSectionsClearTheSkin) {
  DSkeleton s;
  FourBones(&s);
  // Appends one complete vertex at (1,2,3) with a single weight of 1, leaving only the bone name
  // to vary.
  auto vertex = [](Bytes& b, const char* bone) {
    b.Chunk("WEVR").F32(1).F32(2).F32(3).Chunk("DACH").Str(bone).F32(1).Chunk("DACE").Chunk("WEVE");
  };
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
    int count;
  };
  std::vector<Case> cases;
  {
    // A closing header may come early: one vertex is read, the count stays at the announced 3, and
    // the other two keep zero positions and no bones.
    Case c{"SKIE after fewer vertices than announced", {}, true, 3};
    c.bytes.Chunk("SKIN").I32(3);
    vertex(c.bytes, "A");
    c.bytes.Chunk("SKIE");
    cases.push_back(c);
  }
  {
    Case c{"a bone the skeleton lacks", {}, false, 0};
    c.bytes.Chunk("SKIN").I32(1);
    vertex(c.bytes, "nobody");
    c.bytes.Chunk("SKIE");
    cases.push_back(c);
  }
  {
    Case c{"no DACE", {}, false, 0};
    c.bytes.Chunk("SKIN").I32(1).Chunk("WEVR").F32(0).F32(0).F32(0);
    c.bytes.Chunk("DACH").Str("A").F32(1).Chunk("DACX").Chunk("WEVE").Chunk("SKIE");
    cases.push_back(c);
  }
  {
    Case c{"a vertex that is not WEVR", {}, false, 0};
    c.bytes.Chunk("SKIN").I32(1).Chunk("WEVX");
    cases.push_back(c);
  }
  {
    Case c{"no SKIE at the end", {}, false, 0};
    c.bytes.Chunk("SKIN").I32(1);
    vertex(c.bytes, "A");
    c.bytes.Chunk("ANIN");
    cases.push_back(c);
  }
  {
    Case c{"a fifth weight", {}, false, 0};
    c.bytes.Chunk("SKIN").I32(1).Chunk("WEVR").F32(0).F32(0).F32(0);
    // Five weights exceed the four slots even when they name the same bone. Load() rejects the
    // section, whereas AddWeight() on a full vertex replaces the smallest.
    for (int i = 0; i < 5; i++) c.bytes.Chunk("DACH").Str("A").F32(0.2f).Chunk("DACE");
    c.bytes.Chunk("WEVE").Chunk("SKIE");
    cases.push_back(c);
  }
  {
    Case c{"a vertex without weights", {}, true, 1};
    c.bytes.Chunk("SKIN").I32(1).Chunk("WEVR").F32(0).F32(0).F32(0).Chunk("WEVE").Chunk("SKIE");
    cases.push_back(c);
  }
  {
    Case c{"a negative count", {}, false, 0};
    c.bytes.Chunk("SKIN").I32(-5).Chunk("SKIE");
    cases.push_back(c);
  }
  {
    Case c{"a count beyond any model piece", {}, false, 0};
    // The count alone is enough to refuse the section; no vertex data follows it.
    c.bytes.Chunk("SKIN").I32(DSkin::MAX_VERTICES + 1).Chunk("SKIE");
    cases.push_back(c);
  }
  {
    Case c{"not a skin", {}, false, 0};
    c.bytes.Chunk("ANIN");
    cases.push_back(c);
  }
  for (Case& c : cases) {
    ReportCapture quiet;
    DSkin skin;
    // Starting with two vertices shows that a failed load empties the skin, since a skin that was
    // empty from the start would report 0 anyway.
    ASSERT_TRUE(skin.Allocate(2));
    EXPECT_EQ(skin.Load(c.bytes.File().get(), &s), c.ok) << c.what;
    EXPECT_EQ(skin.GetVertexCount(), c.count) << c.what;
    if (c.ok && c.count == 3) {
      EXPECT_EQ(skin.GetVertex(0)->bone[0], s.FindBone("A"));
      EXPECT_EQ(skin.GetVertex(1)->bone[0], nullptr);
      EXPECT_EQ(skin.GetVertex(2)->x, 0);
    }
  }
  DSkin skin;
  Bytes any;
  any.Chunk("SKIN").I32(0).Chunk("SKIE");
  // Even a section with no vertices needs a skeleton to load. The next line reads the same bytes
  // from a fresh file and succeeds.
  EXPECT_FALSE(skin.Load(any.File().get(), nullptr));
  EXPECT_TRUE(skin.Load(any.File().get(), &s));
}

TEST(DSkin, DebugPrintOneLinePerVertex) {
  ReportCapture reports;
  DBone b;
  DSkin skin;
  ASSERT_TRUE(skin.Allocate(2));
  skin.GetVertex(1)->AddWeight(&b, 0.5f);
  skin.GetVertex(1)->x = 2;
  skin.DbgPrint();
  // The dump goes out through the warning channel, one entry per vertex, so entry 1 is the vertex
  // that was given a weight.
  ASSERT_EQ(reports.Warnings().size(), 2u);
  const std::string& l = reports.Warnings()[1];
  EXPECT_EQ(l.find("v: 1 wghts:"), 0u) << l;
  EXPECT_NE(l.find("twght:"), std::string::npos) << l;
  EXPECT_NE(l.find("pos: "), std::string::npos) << l;
}
