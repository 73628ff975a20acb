// The render world: shader files, entries per piece, sorting, culling and
// what stays safe when entries and shaders go.
#include "support/geobfixture.h"

#include <marl/dculler.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodemanager.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dmatrix4.h>
#include <marl/drenderentry.h>
#include <marl/dshader.h>
#include <marl/dshadowvolume.h>
#include <marl/dworld.h>
#include <tessel/qarchive.h>
#include <tessel/qfile.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Writes one block per name, each with a single layer. Offsets rise by 10 from sortBase: three
// names with base 0 get 0, 10 and 20. The stream closes when the function returns, so the file is
// complete before a test loads it.
void WriteShd(const std::string& path, std::initializer_list<const char*> blocks, int sortBase = 0) {
  std::ofstream f(path);
  int k = 0;
  for (const char* b : blocks) {
    f << b << "\n{\n  sort_offset=" << (sortBase + 10 * k++) << "\n  layer0\n  {\n    map=none.tga\n  }\n}\n";
  }
}

// A model of n one-triangle pieces, each with its own material (no shader,
// no texture). A world keeps pointers to the pieces (and to shadow volumes)
// and reads them while it ends: what a test adds is made before the world.
std::unique_ptr<DGeode> Model(const char* name, int n) {
  auto m = std::make_unique<DGeode>(name);
  for (int i = 0; i < n; i++) {
    DGeob* g = m->AddGeob();
    testgeo::Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    // Piece i uses material i, so clearing or rebinding one material's shader affects just one
    // piece of the model.
    g->materialRef = i;
    g->ComputeBounds();
    m->material[i] = new DMaterial();
    m->materials = i + 1;
  }
  return m;
}

// Resets the global state around each test. A world declared in a test body has ended by the time
// TearDown runs, so the cleanup never happens under a living world.
class DWorldTest : public ::testing::Test {
 protected:
  void SetUp() override { DGlobalCleanup(); }
  void TearDown() override { DGlobalCleanup(); }
  testkit::TempDir dir{true};
};

}  // namespace

// The name in the file loses its "shader_" prefix, is lower-cased and gets the file's folder in
// front, so "shader_Grass_01" is looked up as grass_01. The second load must match that
// lower-cased name too; otherwise it would add a second pair and the count would be 4.
TEST_F(DWorldTest, LoadingAShaderFileTwiceRefillsTheSameShadersEvenWithCapitals) {
  std::filesystem::create_directories("data/tracks/oval");
  WriteShd("data/tracks/oval/track.shd", {"shader_Grass_01", "shader_road"});
  DWorld w;
  ASSERT_TRUE(w.LoadShaders("data/tracks/oval/track.shd"));
  ASSERT_EQ(w.GetShaderCount(), 2);
  DShader* grass = w.FindShader("skin0/data/tracks/oval/grass_01");
  ASSERT_NE(grass, nullptr);
  ASSERT_TRUE(w.LoadShaders("data/tracks/oval/track.shd"));
  EXPECT_EQ(w.GetShaderCount(), 2);
  // The same address matters, not just the same name: a material bound after the first load still
  // points at this object.
  EXPECT_EQ(w.FindShader("skin0/data/tracks/oval/grass_01"), grass);
  EXPECT_EQ(grass->sortOffset, 0);
  EXPECT_NE(w.FindShader("skin0/data/tracks/oval/road"), nullptr);
}

// The skin03 folder drops out of the shader's name and the fixed skin0 prefix takes its place, so
// a lookup doesn't depend on which skin was loaded.
TEST_F(DWorldTest, ASkinsShaderFileNamesItsShadersLikeTheUnskinnedOne) {
  std::filesystem::create_directories("data/cars/c1/skin03");
  WriteShd("data/cars/c1/skin03/car.shd", {"shader_body"});
  std::vector<std::string> progress;
  // The callback captures nothing, so it reaches the vector through a static pointer, which has to
  // be set before the load starts.
  static std::vector<std::string>* seen;
  seen = &progress;
  DWorld w;
  w.SetProgressFunction([](int k, int total, const char* text) {
    seen->push_back(std::to_string(k) + "/" + std::to_string(total) + " " + text);
  });
  w.LoadShaders("data/cars/c1/skin03/car.shd");
  EXPECT_NE(w.FindShader("skin0/data/cars/c1/body"), nullptr);
  ASSERT_EQ(progress.size(), 1u);
  // The number starts at 0 while the text counts from 1.
  EXPECT_EQ(progress[0], "0/2 Shader 1 of 1 (body)");
  EXPECT_TRUE(marlGetDGlobal()->flags & DGlobal::USE_TEXTURE_POOL);
}

TEST_F(DWorldTest, PiecesWithoutBurstsOrMaterialAreReportedAndSkipped) {
  auto m = Model("three.dof", 3);
  // Without bursts piece 1 gets no entry. Pieces 0 and 2 remain, which makes 2 entries, 2 x 3 = 6
  // vertices and 2 triangles. The last piece does get an entry, so Add returns one.
  m->geob[1]->bursts = 0;
  DWorld w;
  ReportCapture rc;
  DRenderEntry* last = w.Add(m.get());
  EXPECT_EQ(w.GetEntryCount(), 2);
  EXPECT_NE(last, nullptr);
  EXPECT_EQ(m->GetLOD(0), m.get());
  EXPECT_TRUE(rc.Warned("DWorld:Add(geode three.dof); no bursts for geob 1"));
  EXPECT_TRUE(rc.Warned("No material for geob 1 (geode "));
  // Materials without shader or texture get a checker and their own shader.
  EXPECT_EQ(rc.Count("No texture for geob"), 2);
  DRenderEntry* e = w.GetEntry(0);
  EXPECT_TRUE(e->flags & DRenderEntry::OWNS_SHADER);
  // The shader made for the entry is also stored in the material, so the two share one object that
  // the entry owns. Removing the entry therefore has to reset the material as well.
  EXPECT_EQ(m->material[0]->shader, e->shader);
  EXPECT_EQ(e->shader->GetLayerCount(), 1);
  EXPECT_EQ(w.GetVertexCount(), 6);
  EXPECT_EQ(w.GetTriangleCount(), 2);
  // A model whose last piece has no material gives no last entry.
  auto n = Model("n.dof", 1);
  // The model has one material, so reference 5 finds none and its only piece is refused.
  n->geob[0]->materialRef = 5;
  EXPECT_EQ(w.Add(n.get()), nullptr);
}

TEST_F(DWorldTest, RemovingAndClearingLeaveNoMaterialPointingAtADeletedShader) {
  auto m = Model("m.dof", 2);
  auto other = Model("o.dof", 1);
  auto bound = Model("b.dof", 1);
  DWorld w;
  w.Add(m.get());
  w.Add(other.get());
  w.Remove(m.get());
  EXPECT_EQ(w.GetEntryCount(), 1);
  // The remaining entry moves down from index 2 to 0, so an index kept from before a Remove no
  // longer names the same entry.
  EXPECT_EQ(w.GetEntry(0)->geob, other->geob[0]);
  EXPECT_EQ(m->material[0]->shader, nullptr);
  EXPECT_EQ(m->material[1]->shader, nullptr);
  // Adding again makes fresh shaders instead of using freed ones.
  w.Add(m.get());
  EXPECT_EQ(w.GetEntryCount(), 3);
  EXPECT_NE(m->material[0]->shader, nullptr);

  // Shader-file shaders bound to materials of added models are let go.
  WriteShd("t.shd", {"shader_a"});
  w.LoadShaders("t.shd");
  // Bound before Add, the shader is used as it stands. The entry then lacks OWNS_SHADER, because
  // the shader came from the file and the world's list holds it.
  bound->material[0]->shader = w.FindShader("skin0/a");
  ASSERT_NE(bound->material[0]->shader, nullptr);
  w.Add(bound.get());
  EXPECT_FALSE(w.GetEntry(3)->flags & DRenderEntry::OWNS_SHADER);
  // Clear drops the entries and the shader list together, so both kinds of material pointer must
  // become null: the one to an entry's own shader and the one to a shader from the file.
  w.Clear();
  EXPECT_EQ(w.GetEntryCount(), 0);
  EXPECT_EQ(w.GetShaderCount(), 0);
  EXPECT_EQ(bound->material[0]->shader, nullptr);
  EXPECT_EQ(m->material[1]->shader, nullptr);
  EXPECT_EQ(w.GetVertexCount(), 0);
  w.Add(bound.get());  // no use of the deleted shader
  EXPECT_EQ(w.GetEntryCount(), 1);
}

TEST_F(DWorldTest, RemoveTakesTheEntriesOfEveryLevel) {
  auto top = Model("top.dof", 1);
  // Once released from its unique_ptr, low is not deleted by the test itself.
  DGeode* low = Model("low.dof", 1).release();
  top->SetLOD(0, top.get());
  top->SetLOD(1, low);
  DWorld w;
  w.Add(top.get());
  w.Add(low);
  ASSERT_EQ(w.GetEntryCount(), 2);
  // Only top is named, yet low was added by a call of its own. Remove has to go through the
  // model's levels to find that second entry.
  w.Remove(top.get());
  EXPECT_EQ(w.GetEntryCount(), 0);
}

// The file's offsets 0, 10 and 20 are replaced by c = 30, a = 10 and b = 20. Pieces 0 to 4 use c,
// a, b, c, a, so the sorted order is pieces 1, 4, 2, 0, 3.
TEST_F(DWorldTest, SortingPutsEntriesInTheirShadersDrawOrder) {
  WriteShd("s.shd", {"shader_c", "shader_a", "shader_b"}, 0);
  auto m = Model("m.dof", 5);
  DWorld w;
  w.LoadShaders("s.shd");
  DShader* c = w.FindShader("skin0/c");
  DShader* a = w.FindShader("skin0/a");
  DShader* b = w.FindShader("skin0/b");
  c->SetSortOffset(30);
  a->SetSortOffset(10);
  b->SetSortOffset(20);
  DShader* order[5] = {c, a, b, c, a};
  // The shaders have to be in the materials before Add, or each piece would get a shader of its
  // own and the offsets set above would not matter.
  for (int i = 0; i < 5; i++) m->material[i]->shader = order[i];
  w.Add(m.get());
  w.SortEntries();
  int last = -1000000;
  for (int i = 0; i < 5; i++) {
    EXPECT_GE(w.GetEntry(i)->shader->sortKey, last);
    last = w.GetEntry(i)->shader->sortKey;
  }
  // Ties keep their order.
  EXPECT_EQ(w.GetEntry(0)->geob, m->geob[1]);
  EXPECT_EQ(w.GetEntry(1)->geob, m->geob[4]);
}

// Each entry is set up to fail or pass by one rule: 0 by distance, 1 by group, 2 by detail level
// and 3 by its matrix.
TEST_F(DWorldTest, CullingByGroupDetailLevelDistanceRangeAndView) {
  auto m = Model("m.dof", 4);
  m->lodStart = 10;
  m->lodEnd = 100;
  DWorld w;
  w.Add(m.get());
  // An orthographic view box of -50..50 in x and y, depth 0..200 along -z.
  DMatrix4 proj;
  proj.SetAll(0);
  proj.m[0] = 1.0f / 50;
  proj.m[5] = 1.0f / 50;
  // Depth z maps to -0.01 z - 1, so z = 0 gives -1 and z = -200 gives 1, the two ends of the clip
  // range.
  proj.m[10] = -2.0f / 200;
  proj.m[14] = -1;
  proj.m[15] = 1;
  w.GetCuller()->SetFromMatrix(proj);
  DVector3 cam(0, 0, 50);
  w.GetEntry(1)->group = 7;
  w.HideGroup(7);
  w.GetEntry(2)->detailLevel = 3;
  DMatrix4 far;
  far.Translate(0, 0, -40);  // piece centre at z = -40: in view, 90 away
  // The entry holds a pointer, so the matrix must stay alive while culling reads it.
  w.GetEntry(3)->matrix = &far;
  w.CullEntries(cam, 2);
  EXPECT_FALSE(w.GetEntry(0)->IsCulled());  // 50 away: inside 10..100
  // The middle of the triangle's box, (0.5, 0.5, 0), is 50.005 away and would miss this tolerance,
  // so lodDistance is not measured to it.
  EXPECT_NEAR(w.GetEntry(0)->lodDistance, 50, 1e-4f);
  EXPECT_TRUE(w.GetEntry(1)->IsCulled());
  EXPECT_TRUE(w.GetEntry(2)->IsCulled());
  EXPECT_FALSE(w.GetEntry(3)->IsCulled());
  EXPECT_NEAR(w.GetEntry(3)->distance, 90, 0.01f);
  EXPECT_TRUE(w.IsGroupHidden(7));
  // Beyond the switch-out distance, and scaled distances.
  w.CullEntries(DVector3(0, 0, 150), 2);
  EXPECT_TRUE(w.GetEntry(0)->IsCulled());
  // The distance 150 counts as 15, which lies inside 10..100 again.
  w.SetLODScale(0.1f);
  w.CullEntries(DVector3(0, 0, 150), 2);
  EXPECT_FALSE(w.GetEntry(0)->IsCulled());
  // Left at 0.1, the scale would turn the next distance of 50 into 5, below the switch-in
  // distance, and entries 1 and 2 would stay culled.
  w.SetLODScale(1);
  // Out of view: moved far to the side.
  DMatrix4 side;
  side.Translate(500, 0, 0);
  w.GetEntry(3)->matrix = &side;
  w.ShowGroup(7);
  // Detail level 5 now admits entry 2, whose level is 3, and the shown group admits entry 1.
  w.CullEntries(cam, 5);
  EXPECT_FALSE(w.GetEntry(1)->IsCulled());
  EXPECT_FALSE(w.GetEntry(2)->IsCulled());
  EXPECT_TRUE(w.GetEntry(3)->IsCulled());
  // Too close: below the switch-in distance.
  w.CullEntries(DVector3(0, 0, 5), 5);
  EXPECT_TRUE(w.GetEntry(0)->IsCulled());
}

TEST_F(DWorldTest, ListsRefuseWhatIsBeyondTheirCapacity) {
  std::vector<DShadowVolume> vols(DWorld::MAX_SHADOW_VOLUMES + 1);
  auto m = Model("big.dof", 1);
  DWorld w;
  ReportCapture rc;
  for (int i = 0; i < DWorld::MAX_SHADERS; i++) ASSERT_TRUE(w.AddShader(new DShader()));
  // A refused shader stays with the caller, so this one can live on the stack, unlike those
  // created with new above.
  DShader extra;
  EXPECT_FALSE(w.AddShader(&extra));
  EXPECT_TRUE(rc.Warned("DShaderRender:Add(shader) overflow"));
  for (int i = 0; i < DWorld::MAX_SHADOW_VOLUMES; i++) ASSERT_TRUE(w.Add(&vols[i]));
  EXPECT_FALSE(w.Add(&vols.back()));
  EXPECT_TRUE(rc.Warned("DWorld:Add(shadowVolume) overflow, max=1000"));
  // Entries: a model's pieces beyond 10,000 are refused.
  for (int i = 0; i < DWorld::MAX_ENTRIES; i++) ASSERT_NE(w.Add(m.get()), nullptr);
  EXPECT_EQ(w.Add(m.get()), nullptr);
  EXPECT_TRUE(rc.Warned("DShaderRender:Add(geode) overflow"));
  EXPECT_EQ(w.GetEntryCount(), DWorld::MAX_ENTRIES);
}

TEST_F(DWorldTest, MaterialsOfALoadedModelFindTheirShadersInTheGlobalWorld) {
  std::filesystem::create_directories("data/tracks/oval");
  WriteShd("data/tracks/oval/track.shd", {"shader_grass_01"});
  DWorld w;
  w.LoadShaders("data/tracks/oval/track.shd");
  marlGetDGlobal()->shaderWorld = &w;
  // A model with the material "Grass 01" (and a texture that is not loaded
  // because the shader is found).
  auto m = Model("x", 1);
  // Reading the model back turns this into grass_01, lower-cased and with the space replaced. With
  // the folder of the model's path and skin0 in front, it equals the name of the shader loaded
  // above.
  m->material[0]->name = "Grass 01";
  std::string path = "data/tracks/oval/ring.dof";
  {
    // The inner scope closes the file before it is opened again for reading.
    QFile f(path.c_str(), QFile::WRITE);
    ASSERT_TRUE(m->ExportDOF(&f));
  }
  DGeode back(path.c_str());
  QFile f(path.c_str(), QFile::READ);
  ASSERT_TRUE(back.ImportDOF(&f));
  ASSERT_EQ(back.materials, 1);
  EXPECT_STREQ(back.material[0]->GetName(), "grass_01");
  EXPECT_EQ(back.material[0]->shader, w.FindShader("skin0/data/tracks/oval/grass_01"));
  // The world ends with this test body, so the global pointer must be reset before then.
  marlGetDGlobal()->shaderWorld = nullptr;
}

TEST_F(DWorldTest, AModelFromAnArchiveBuildsShaderNamesFromTheArchivesFolder) {
  std::filesystem::create_directories("data/tracks/oval");
  WriteShd("data/tracks/oval/track.shd", {"shader_grass_01"});
  DWorld w;
  w.LoadShaders("data/tracks/oval/track.shd");
  auto m = Model("x", 1);
  m->material[0]->name = "Grass 01";
  {
    QFile f("ring.dof", QFile::WRITE);
    ASSERT_TRUE(m->ExportDOF(&f));
  }
  {
    QArchive ar("data/tracks/oval/track.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.AddFile("ring.dof", "ring.dof"));
  }
  // With the loose file gone, the load can only succeed from the archive.
  std::filesystem::remove("ring.dof");
  marlGetDGlobal()->shaderWorld = &w;
  QArchive ar("data/tracks/oval/track.ar");
  DGeodeManager mgr;
  // The model is known just as ring.dof, which has no folder, so the folder for the shader names
  // comes from the second argument.
  mgr.SetArchive(&ar, "data/tracks/oval");
  int ref = mgr.GetOrLoad("ring.dof");
  mgr.ClearArchive();
  ASSERT_NE(ref, 0);
  DGeode* g = mgr.GetGeode(ref);
  EXPECT_STREQ(g->GetName(), "ring.dof");
  EXPECT_EQ(g->material[0]->shader, w.FindShader("skin0/data/tracks/oval/grass_01"));
  marlGetDGlobal()->shaderWorld = nullptr;
  // The checks on g come before this, while the reference is still held.
  mgr.Release(ref);
}
