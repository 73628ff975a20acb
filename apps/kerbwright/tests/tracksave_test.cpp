// "Save track": which tracks may replace the files on disk, and the
// modified flag after a write.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "edittrack.h"
#include "support/inidiff.h"
#include "support/trackscene.h"
#include "tracksave.h"

namespace {

const std::string kSaveSample = VT_SOURCE_DIR "/data/tracks/ringwood";

// Stops the load after its first model.
bool StopAfterOne(int, int, const char* text) {
  const std::string t = text;
  return t.size() < 4 || t.compare(t.size() - 4, 4, ".dof") != 0;
}

TEST(TrackSave, PolicyTable) {
  testkit::TempDir dir;
  std::filesystem::copy(kSaveSample, dir.path() / "ringwood");
  const std::string folder = (dir.path() / "ringwood").string();
  TrackScene scene;

  // The start-up's empty track, named after the last track.
  EditTrack fresh;
  fresh.SetDir(folder.c_str());
  EXPECT_EQ(GetTrackSavePolicy(&fresh), TrackSavePolicy::REFUSE);
  EXPECT_EQ(GetTrackSavePolicy(nullptr), TrackSavePolicy::REFUSE);

  EditTrack partial;
  scene.Hold(partial).SetDir(folder.c_str());
  partial.SetProgress(StopAfterOne);
  ASSERT_TRUE(partial.Load());
  EXPECT_EQ(GetTrackSavePolicy(&partial), TrackSavePolicy::ASK);

  EditTrack whole;
  scene.Hold(whole).SetDir(folder.c_str());
  ASSERT_TRUE(whole.Load());
  EXPECT_EQ(GetTrackSavePolicy(&whole), TrackSavePolicy::SAVE);

  // A failed load of a folder without a track is nothing to save either.
  EditTrack missing;
  scene.Hold(missing).SetDir((dir.path() / "none").string().c_str());
  ReportCapture reports;
  EXPECT_FALSE(missing.Load());
  EXPECT_EQ(GetTrackSavePolicy(&missing), TrackSavePolicy::REFUSE);
}

TEST(TrackSave, AFailedWriteKeepsTheModifiedFlag) {
  testkit::TempDir dir;
  std::filesystem::copy(kSaveSample, dir.path() / "ringwood");
  TrackScene scene;
  EditTrack t;
  scene.Hold(t).SetDir((dir.path() / "ringwood").string().c_str());
  ASSERT_TRUE(t.Load());
  bool modified = true;
  ASSERT_TRUE(WriteTrack(&t, &modified));
  EXPECT_FALSE(modified);
  EXPECT_EQ(inidiff::Losses(kSaveSample + "/special.ini", dir.file("ringwood/special.ini")),
            std::vector<std::string>{});

  modified = true;
  t.SetDir((dir.path() / "gone" / "away").string().c_str());
  ReportCapture reports;
  EXPECT_FALSE(WriteTrack(&t, &modified));
  EXPECT_TRUE(modified);
  EXPECT_GT(reports.Total(), 0);
  EXPECT_FALSE(WriteTrack(nullptr, &modified));
  EXPECT_TRUE(modified);
}

}  // namespace
