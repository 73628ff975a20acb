// The model manager: sharing by file name, disk and archive.
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodemanager.h>
#include <tessel/qarchive.h>
#include <tessel/qfile.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// The one triangle starts at x, so vertex[0] read back later tells which file a model came from. A
// failed ASSERT here leaves only this helper; the calling test carries on.
void WriteGeodeModel(const std::string& path, float x) {
  DGeode m("m");
  DGeob* g = m.AddGeob();
  testgeo::Fill(g, {x, 0, 0, x, 0, 1, x + 1, 0, 0}, {0, 1, 2});
  g->tvertex = testgeo::Floats({0, 0, 0, 1, 1, 0});
  QFile f(path.c_str(), QFile::WRITE);
  ASSERT_TRUE(m.ExportDOF(&f));
}
}  // namespace

TEST(DGeodeManager, SharesAModelByNameAndDeletesItAfterTheLastRelease) {
  testkit::TempDir dir(true);
  WriteGeodeModel("box.dof", 2);
  DGeodeManager mgr;
  int a = mgr.GetOrLoad("box.dof");
  ASSERT_NE(a, 0);
  // Read once: the file can go, the second request still gets the model.
  std::filesystem::remove("box.dof");
  int b = mgr.GetOrLoad("box.dof");
  EXPECT_EQ(a, b);
  DGeode* g = mgr.GetGeode(a);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->GetName(), "box.dof");
  EXPECT_EQ(g->geob[0]->vertex[0], 2);
  EXPECT_EQ(mgr.GetRefCount(a), 2);
  mgr.Release(b);
  EXPECT_NE(mgr.GetGeode(a), nullptr);
  ReportCapture rc;
  // Release sets the variable it is given to 0, so the number is copied first to ask for the
  // deleted model afterwards.
  int keep = a;
  mgr.Release(a);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(mgr.GetGeode(keep), nullptr);
  EXPECT_TRUE(rc.Erred("DGeodeManager:GetGeode(ref 1) gives 0-pointer"));
}

TEST(DGeodeManager, MissingModelsLeaveNoSlotAndBadReferencesAreReported) {
  testkit::TempDir dir(true);
  DGeodeManager mgr;
  EXPECT_EQ(mgr.GetOrLoad("none.dof"), 0);
  // A failed load must not leave its name in the table, or a later request would find a slot
  // without a model.
  EXPECT_EQ(mgr.FindName("none.dof"), 0);
  // Not a model file.
  {
    // The inner block ends the QFile before GetOrLoad opens the same name.
    QFile f("junk.dof", QFile::WRITE);
    f.Write("JUNKJUNK", 8);
  }
  EXPECT_EQ(mgr.GetOrLoad("junk.dof"), 0);
  ReportCapture rc;
  EXPECT_EQ(mgr.GetGeode(0), nullptr);
  // One past the limit: the message below shows 5001 for it, so MAX_OBJECTS is 5000. Reference 0
  // stands for no model.
  EXPECT_EQ(mgr.GetGeode(QObjectManager::MAX_OBJECTS + 1), nullptr);
  EXPECT_TRUE(rc.Erred("DGeodeManager:GetGeode(ref 0) out of range"));
  EXPECT_TRUE(rc.Erred("DGeodeManager:GetGeode(ref 5001) out of range"));
}

TEST(DGeodeManager, TakesModelsFromTheArchiveWhenNotOnDisk) {
  testkit::TempDir dir(true);
  WriteGeodeModel("ring.dof", 7);
  {
    QArchive ar("track.ar", QArchive::MODE_CREATE);
    ASSERT_TRUE(ar.AddFile("ring.dof", "ring.dof"));
  }
  std::filesystem::remove("ring.dof");
  DGeodeManager mgr;
  // This failure is not remembered: the same name loads below once an archive is set.
  EXPECT_EQ(mgr.GetOrLoad("ring.dof"), 0);  // no archive yet
  QArchive ar("track.ar");
  mgr.SetArchive(&ar, "data/tracks/oval");
  int ref = mgr.GetOrLoad("ring.dof");
  // The model has been read in full by now, so it stays usable without the archive.
  mgr.ClearArchive();
  ASSERT_NE(ref, 0);
  EXPECT_STREQ(mgr.GetGeode(ref)->GetName(), "ring.dof");
  EXPECT_EQ(mgr.GetGeode(ref)->geob[0]->vertex[0], 7);
  ReportCapture rc;
  mgr.DbgPrint("t");
  // One headline and one line for the single model held.
  ASSERT_EQ(rc.Debug().size(), 2u);
  EXPECT_EQ(rc.Debug()[0], "DGeodeManager (t); 5000 potential geodes\n");
  EXPECT_NE(rc.Debug()[1].find("'ring.dof' (refCount 1)"), std::string::npos);
  // The manager ends what is still held when it goes.
}
