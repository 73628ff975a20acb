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

namespace {

const std::string kSample = VT_SOURCE_DIR "/data/tracks/ringwood";

struct Progress {
  static std::vector<std::string> seen;
  static int stopAfter;
  static bool Proc(int done, int total, const char* text) {
    seen.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + text);
    return stopAfter < 0 || done < stopAfter;
  }
};
std::vector<std::string> Progress::seen;
int Progress::stopAfter = -1;

class EditTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(kSample, dir.path() / "ringwood");
    track.SetDir((dir.path() / "ringwood").string().c_str());
    Progress::seen.clear();
    Progress::stopAfter = -1;
  }
  testkit::TempDir dir;
  EditTrack track;
};

TEST_F(EditTrackTest, LoadsTheSampleWholeWithProgress) {
  track.SetProgressProc(Progress::Proc);
  ASSERT_TRUE(track.Load());
  EXPECT_TRUE(track.IsWhole());
  EXPECT_FALSE(track.WasCancelled());
  ASSERT_EQ(track.GetNodeCount(), 4);
  EXPECT_STREQ(track.GetNode(1).objectName.cstr(), "road");
  EXPECT_STREQ(track.GetNode(1).fileName.cstr(), "road.dof");
  EXPECT_EQ(track.GetNode(1).flags, 6);
  for (int i = 0; i < 4; i++) {
    EXPECT_TRUE(track.IsNodeValid(i));
    EXPECT_GT(track.GetNode(i).radius, 0);
    EXPECT_FALSE(track.GetNode(i).paint.empty());
  }
  EXPECT_EQ(Progress::seen,
            (std::vector<std::string>{"1/4 terrain", "2/4 road", "3/4 kerbs", "4/4 buildings"}));
  EXPECT_EQ(track.grid.size(), 6u);
  EXPECT_GT(track.spline.GetLineCount(), 0);
  EXPECT_FLOAT_EQ(track.sky[2], 0.9f);
}

TEST_F(EditTrackTest, ACancelledLoadKeepsWhatWasReadButIsNotWhole) {
  track.SetProgressProc(Progress::Proc);
  Progress::stopAfter = 2;
  ASSERT_TRUE(track.Load());
  EXPECT_FALSE(track.IsWhole());
  EXPECT_TRUE(track.WasCancelled());
  EXPECT_EQ(track.GetNodeCount(), 2);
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
    EXPECT_EQ(inidiff::Losses(kSample + "/" + f, dir.file(std::string("ringwood/") + f)),
              std::vector<std::string>{})
        << f;
  // What the save does not write stays byte for byte.
  for (const char* f : {"geometry.ini", "track.ini", "road.dof"})
    EXPECT_EQ(testkit::ReadFile(dir.file(std::string("ringwood/") + f)), testkit::ReadFile(kSample + "/" + f))
        << f;
  // The saved track loads again into the same track, and saving that
  // writes the same bytes.
  const std::string first = testkit::ReadFile(dir.file("ringwood/special.ini"));
  EditTrack again;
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
    std::filesystem::copy(kSample, d.path() / "t");
    std::filesystem::remove(d.path() / "t" / k.remove);
    EditTrack t;
    t.SetDir((d.path() / "t").string().c_str());
    ReportCapture reports;
    EXPECT_FALSE(t.Load()) << k.what;
    EXPECT_FALSE(t.IsWhole()) << k.what;
    EXPECT_TRUE(reports.Warned(k.remove)) << reports.All();
  }
  // A model that cannot be read is left out; the rest loads.
  std::filesystem::remove(dir.path() / "ringwood" / "kerbs.dof");
  ReportCapture reports;
  ASSERT_TRUE(track.Load());
  EXPECT_TRUE(reports.Warned("kerbs.dof")) << reports.All();
  EXPECT_EQ(track.GetNodeCount(), 3);
  EXPECT_TRUE(track.IsWhole());
}

TEST_F(EditTrackTest, ObjectKeysAreReadFromTheObjectItself) {
  // A sky flag in hex, an object without a file.
  const char text[] = "objects\n{\n  ab\n  {\n    file=road.dof\n    flags=0x1\n  }\n  c\n  {\n  }\n}\n";
  QInfo geo("", QInfo::QUIET);
  geo.ReadText(text, sizeof text - 1);
  ReportCapture reports;
  ASSERT_TRUE(track.LoadGeometry(geo));
  ASSERT_EQ(track.GetNodeCount(), 1);
  EXPECT_STREQ(track.GetNode(0).objectName.cstr(), "ab");
  EXPECT_EQ(track.GetNode(0).flags, 1);
  EXPECT_TRUE(track.GetPickNodes()[0].sky);
  EXPECT_TRUE(reports.Warned("object 'c'")) << reports.All();
}

TEST_F(EditTrackTest, ASaveIntoAMissingFolderFails) {
  ASSERT_TRUE(track.Load());
  track.SetDir((dir.path() / "gone" / "away").string().c_str());
  ReportCapture reports;
  EXPECT_FALSE(track.Save());
  EXPECT_GT(reports.Total(), 0);
}

}  // namespace
