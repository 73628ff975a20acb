// The editor's track: loading the sample track whole or stopped by the
// progress callback, saving it back unchanged, and the failures.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "edittrack.h"
#include "support/inidiff.h"
#include "support/trackscene.h"

namespace {

const std::string kEditSample = VT_SOURCE_DIR "/data/tracks/ringwood";

// The models the load reports (shader lines left out); false after
// stopAfter of them.
struct Progress {
  static std::vector<std::string> seen;
  static int stopAfter;
  static bool Proc(int, int, const char* text) {
    const std::string t = text;
    if (t.size() < 4 || t.compare(t.size() - 4, 4, ".dof") != 0) return true;
    seen.push_back(t);
    return stopAfter < 0 || int(seen.size()) < stopAfter;
  }
};
std::vector<std::string> Progress::seen;
int Progress::stopAfter = -1;

class EditTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(kEditSample, dir.path() / "ringwood");
    scene.Hold(track);
    track.SetDir((dir.path() / "ringwood").string().c_str());
    Progress::seen.clear();
    Progress::stopAfter = -1;
  }
  testkit::TempDir dir;
  TrackScene scene;
  EditTrack track;
};

TEST_F(EditTrackTest, LoadsTheSampleWholeWithProgress) {
  track.SetProgress(Progress::Proc);
  ASSERT_TRUE(track.Load());
  EXPECT_TRUE(track.IsWhole());
  EXPECT_FALSE(track.WasCancelled());
  ASSERT_EQ(track.GetNodeCount(), 4);
  EXPECT_STREQ(track.GetNode(1)->name.cstr(), "road");
  EXPECT_STREQ(track.GetNode(1)->file.cstr(), "road.dof");
  EXPECT_EQ(track.GetNode(1)->flags, 6u);
  // Every model went into the scene graph, and the pick table has one
  // entry per node, on the node's model.
  ASSERT_EQ(track.GetPickNodes().size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_TRUE(track.IsNodeValid(i));
    EXPECT_GT(track.GetNode(i)->radius, 0);
    EXPECT_NE(track.GetNode(i)->geodeNode, nullptr);
    EXPECT_EQ(track.GetPickNodes()[size_t(i)].model, track.GetNode(i)->geode);
    EXPECT_NE(track.GetPickNodes()[size_t(i)].tree, nullptr);
    EXPECT_GT(track.GetPickNodes()[size_t(i)].radius, 0);
  }
  EXPECT_EQ(Progress::seen,
            (std::vector<std::string>{"terrain.dof", "road.dof", "kerbs.dof", "buildings.dof"}));
  EXPECT_EQ(track.grid.size(), 20u);
  EXPECT_GT(track.spline.GetLineCount(), 0);
  EXPECT_FLOAT_EQ(track.sky[2], 0.9f);
}

TEST_F(EditTrackTest, ACancelledLoadKeepsWhatWasReadButIsNotWhole) {
  track.SetProgress(Progress::Proc);
  Progress::stopAfter = 2;
  ASSERT_TRUE(track.Load());
  EXPECT_FALSE(track.IsWhole());
  EXPECT_TRUE(track.WasCancelled());
  EXPECT_EQ(track.GetNodeCount(), 2);
  EXPECT_EQ(track.GetPickNodes().size(), 2u);
  EXPECT_EQ(Progress::seen.size(), 2u);
}

TEST_F(EditTrackTest, ANewTrackIsNotWhole) {
  EditTrack empty;
  EXPECT_FALSE(empty.IsWhole());
  EXPECT_FALSE(empty.WasCancelled());
}

TEST_F(EditTrackTest, SavingTheUnchangedSampleLosesNothing) {
  ASSERT_TRUE(track.Load());
  ASSERT_TRUE(track.Save());
  // The settings and the road keep every key and value (the save writes
  // numbers in its own form and adds the keys it always writes).
  for (const char* f : {"special.ini", "spline.ini"})
    EXPECT_EQ(inidiff::Losses(kEditSample + "/" + f, dir.file(std::string("ringwood/") + f)),
              std::vector<std::string>{})
        << f;
  // geometry.ini keeps every key; what the save does not write stays byte
  // for byte.
  EXPECT_EQ(inidiff::Losses(kEditSample + "/geometry.ini", dir.file("ringwood/geometry.ini")),
            std::vector<std::string>{});
  for (const char* f : {"track.ini", "road.dof", "track.shd"})
    EXPECT_EQ(testkit::ReadFile(dir.file(std::string("ringwood/") + f)),
              testkit::ReadFile(kEditSample + "/" + f))
        << f;
  // The saved track loads again into the same track, and saving that
  // writes the same bytes.
  const std::string first = testkit::ReadFile(dir.file("ringwood/special.ini"));
  EditTrack again;
  scene.Hold(again);
  again.SetDir((dir.path() / "ringwood").string().c_str());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.GetNodeCount(), track.GetNodeCount());
  EXPECT_EQ(again.grid.size(), track.grid.size());
  EXPECT_EQ(again.spline.GetLineCount(), track.spline.GetLineCount());
  ASSERT_TRUE(again.Save());
  EXPECT_EQ(testkit::ReadFile(dir.file("ringwood/special.ini")), first);
}

TEST_F(EditTrackTest, FailuresTable) {
  struct Case {
    const char* what;
    const char* remove;
  };
  const Case cases[] = {{"no track.ini", "track.ini"}, {"no geometry.ini", "geometry.ini"}};
  for (const Case& k : cases) {
    testkit::TempDir d;
    std::filesystem::copy(kEditSample, d.path() / "t");
    std::filesystem::remove(d.path() / "t" / k.remove);
    EditTrack t;
    scene.Hold(t);
    t.SetDir((d.path() / "t").string().c_str());
    ReportCapture reports;
    EXPECT_FALSE(t.Load()) << k.what;
    EXPECT_FALSE(t.IsWhole()) << k.what;
    EXPECT_TRUE(reports.Warned(k.remove)) << reports.All();
  }
  // A model that cannot be read is left out; the rest loads, and what is
  // missing is named for the user.
  std::filesystem::remove(dir.path() / "ringwood" / "kerbs.dof");
  ReportCapture reports;
  ASSERT_TRUE(track.Load());
  EXPECT_TRUE(reports.Warned("kerbs.dof")) << reports.All();
  EXPECT_EQ(track.GetNodeCount(), 3);
  EXPECT_EQ(track.GetPickNodes().size(), 3u);
  EXPECT_TRUE(track.IsWhole());
  EXPECT_EQ(track.DescribeLoadFailures(10),
            "1 object of geometry.ini did not load; the track is shown without it:\n"
            "objects.kerbs (kerbs.dof): model missing or unreadable");
  // A track object loads once.
  ReportCapture again;
  EXPECT_FALSE(track.Load());
  EXPECT_TRUE(again.Warned("loaded already")) << again.All();
  EXPECT_EQ(track.GetNodeCount(), 3);
}

TEST_F(EditTrackTest, ADamagedGeometryFileNamesEveryObjectThatDidNotLoad) {
  // A model that is no model, one that is not there, a file name with a
  // space, an object without a file, a movable object (built elsewhere, so
  // not a failure) and one good object.
  testkit::WriteFile(dir.file("ringwood/broken.dof"), "this is no model");
  testkit::WriteFile(dir.file("ringwood/geometry.ini"),
                     "objects\n{\n  a\n  {\n    file=broken.dof\n  }\n  b\n  {\n    file=gone.dof\n  }\n"
                     "  c\n  {\n    file=two words.dof\n  }\n  d\n  {\n  }\n"
                     "  e\n  {\n    file=road.dof\n    flags=1024\n  }\n"
                     "  f\n  {\n    file=terrain.dof\n  }\n}\n");
  ReportCapture reports;
  ASSERT_TRUE(track.Load());
  EXPECT_EQ(track.GetNodeCount(), 1);
  const std::vector<VTrackVRML::LoadFailure>& failures = track.GetLoadFailures();
  ASSERT_EQ(failures.size(), 4u);
  const char* objects[] = {"objects.a", "objects.b", "objects.c", "objects.d"};
  for (size_t i = 0; i < 4; i++) EXPECT_STREQ(failures[i].object.cstr(), objects[i]);
  EXPECT_EQ(track.DescribeLoadFailures(2),
            "4 objects of geometry.ini did not load; the track is shown without them:\n"
            "objects.a (broken.dof): model missing or unreadable\n"
            "objects.b (gone.dof): model missing or unreadable\n"
            "... and 2 more (see QLOG.txt)");
  const std::string all = track.DescribeLoadFailures(10);
  EXPECT_NE(all.find("objects.c (two words.dof): space in the file name"), std::string::npos) << all;
  EXPECT_NE(all.find("objects.d: no model file named"), std::string::npos) << all;
}

TEST_F(EditTrackTest, SkyAndRelativeObjectsAreNeverPicked) {
  // A sky flag in hex, an eye-relative object, an object without a file.
  testkit::WriteFile(dir.file("ringwood/geometry.ini"),
                     "objects\n{\n  ab\n  {\n    file=road.dof\n    flags=0x1\n  }\n"
                     "  rel\n  {\n    file=kerbs.dof\n    flags=8\n  }\n"
                     "  plain\n  {\n    file=terrain.dof\n    flags=6\n  }\n  c\n  {\n  }\n}\n");
  ASSERT_TRUE(track.Load());
  ASSERT_EQ(track.GetNodeCount(), 3);
  EXPECT_STREQ(track.GetNode(0)->name.cstr(), "ab");
  EXPECT_EQ(track.GetNode(0)->flags, 1u);
  ASSERT_EQ(track.GetPickNodes().size(), 3u);
  EXPECT_TRUE(track.GetPickNodes()[0].sky);
  EXPECT_TRUE(track.GetPickNodes()[1].sky);
  EXPECT_FALSE(track.GetPickNodes()[2].sky);
}

TEST_F(EditTrackTest, ASaveIntoAMissingFolderFails) {
  ASSERT_TRUE(track.Load());
  track.SetDir((dir.path() / "gone" / "away").string().c_str());
  ReportCapture reports;
  EXPECT_FALSE(track.Save());
  EXPECT_GT(reports.Total(), 0);
}

}  // namespace
