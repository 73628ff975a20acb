// Levels of detail loaded beside a model, with their switch distances.
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodelods.h>
#include <marl/dgeodemanager.h>
#include <marl/dglobal.h>
#include <tessel/qarchive.h>
#include <tessel/qfile.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Writes one triangle with x from the given value to 2 more and z from 0 to 2, so its centre is (x
// + 1, 0, 1). The offset tells the loaded models apart, and the texture coordinates avoid the
// report about missing ones.
void WriteModel(const std::string& path, float x) {
  DGeode m("m");
  DGeob* g = m.AddGeob();
  testgeo::Fill(g, {x, 0, 0, x, 0, 2, x + 2, 0, 0}, {0, 1, 2});
  g->tvertex = testgeo::Floats({0, 0, 0, 1, 1, 0});
  QFile f(path.c_str(), QFile::WRITE);
  ASSERT_TRUE(m.ExportDOF(&f));
}
DGeodeManager* Mgr() {
  return static_cast<DGeodeManager*>(marlGetDGlobal()->GetGeodeManager());
}
}  // namespace

// Each test starts and ends without a graphics global.
class DGeodeLODs : public ::testing::Test {
 protected:
  void SetUp() override { DGlobalCleanup(); }
  void TearDown() override { DGlobalCleanup(); }
};

TEST_F(DGeodeLODs, LevelsUpToTheFirstMissingOneGetConsecutiveRanges) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("oval");
  WriteModel("oval/ring.dof", 0);
  WriteModel("oval/ring_lod1.dof", 10);
  WriteModel("oval/ring_lod2.dof", 20);
  WriteModel("oval/ring_lod4.dof", 40);  // after the gap: never looked at
  // The 300 for level 3 goes unused: that level is missing, so level 2 runs on to the overall
  // limit of 1000.
  const float dist[10] = {0, 50, 200, 300};
  int refs[10];
  marlGetDGlobal()->lodFactor = 1;
  ASSERT_TRUE(marlLoadGeodeLODs("oval/ring.dof", nullptr, dist, 1000, refs, true));
  EXPECT_NE(refs[2], 0);
  // A level that wasn't loaded has reference 0. The array starts uninitialised, so the loader must
  // have written these zeros.
  EXPECT_EQ(refs[3], 0);
  EXPECT_EQ(refs[4], 0);
  DGeode* top = Mgr()->GetGeode(refs[0]);
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(top->GetName(), "ring.dof");
  EXPECT_EQ(top->GetLOD(0), top);
  DGeode* l2 = top->GetLOD(2);
  ASSERT_NE(l2, nullptr);
  EXPECT_STREQ(l2->GetName(), "ring_lod2.dof");
  EXPECT_EQ(top->GetLOD(3), nullptr);
  EXPECT_EQ(top->lodStart, 0);
  EXPECT_EQ(top->lodEnd, 50);
  EXPECT_EQ(top->GetLOD(1)->lodStart, 50);
  EXPECT_EQ(top->GetLOD(1)->lodEnd, 200);
  EXPECT_EQ(l2->lodStart, 200);
  EXPECT_EQ(l2->lodEnd, 1000);
  EXPECT_EQ(l2->lodLevel, 2);
  // Distances are measured from the top model's centre.
  EXPECT_EQ(top->lodCenter, DVector3(1, 0, 1));
  EXPECT_EQ(l2->lodCenter, top->lodCenter);
  // Each level has its own reference in the manager, so the top model must not delete the levels
  // it points to.
  EXPECT_TRUE(top->flags & DGeode::FLAG_LODS_NOT_OWNED);
  for (int i = 2; i >= 0; i--) Mgr()->Release(refs[i]);  // the manager deletes each once
}

TEST_F(DGeodeLODs, TheFactorScalesEveryDistanceAndAMissingModelIsSkipped) {
  testkit::TempDir dir(true);
  WriteModel("cone.dof", 0);
  const float dist[10] = {5};
  int refs[10];
  marlGetDGlobal()->lodFactor = 2;
  ASSERT_TRUE(marlLoadGeodeLODs("cone.dof", nullptr, dist, 100, refs, false));
  DGeode* m = Mgr()->GetGeode(refs[0]);
  // The factor of 2 turns the start of 5 into 10 and the limit of 100 into 200.
  EXPECT_EQ(m->lodStart, 10);
  EXPECT_EQ(m->lodEnd, 200);
  Mgr()->Release(refs[0]);
  marlGetDGlobal()->lodFactor = 1;
  ReportCapture rc;
  EXPECT_FALSE(marlLoadGeodeLODs("nothere.dof", nullptr, dist, 100, refs, true));
  EXPECT_TRUE(rc.Warned("Can't import DOF 'nothere.dof'"));
  EXPECT_TRUE(rc.Warned("Highest LOD failed to load; skipping model"));
}

TEST_F(DGeodeLODs, LevelsComeFromTheArchiveWhenNotOnDisk) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("t");
  WriteModel("t/hut.dof", 0);
  WriteModel("hut_lod1.dof", 3);
  {
    QArchive ar("t/track.ar", QArchive::MODE_CREATE);
    // The level is stored under its bare name, without the folder of the model it belongs to.
    ASSERT_TRUE(ar.AddFile("hut_lod1.dof", "hut_lod1.dof"));
  }
  // With the loose copy gone, the archive is the one place left that holds this level.
  std::filesystem::remove("hut_lod1.dof");
  QArchive ar("t/track.ar");
  const float dist[10] = {0, 30};
  int refs[10];
  ASSERT_TRUE(marlLoadGeodeLODs("t/hut.dof", &ar, dist, 90, refs, true));
  ASSERT_NE(refs[1], 0);
  // An x of 3 proves that this is the archived level and not the top model, which starts at 0.
  EXPECT_EQ(Mgr()->GetGeode(refs[1])->geob[0]->vertex[0], 3);
  // The manager must not keep the archive after loading, since it is a local object here that ends
  // with the test.
  EXPECT_EQ(Mgr()->GetArchive(), nullptr);
  for (int i = 1; i >= 0; i--) Mgr()->Release(refs[i]);
}
