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
#include "tracksave.h"

namespace {

const std::string kSample = VT_SOURCE_DIR "/data/tracks/ringwood";

bool StopAfterOne(int done, int, const char*) {
  return done < 1;
}

TEST(TrackSave, PolicyTable) {
  testkit::TempDir dir;
  std::filesystem::copy(kSample, dir.path() / "ringwood");
  const std::string folder = (dir.path() / "ringwood").string();

  // The start-up's empty track, named after the last track.
  EditTrack fresh;
  fresh.SetDir(folder.c_str());
  EXPECT_EQ(GetTrackSavePolicy(&fresh), TrackSavePolicy::REFUSE);
  EXPECT_EQ(GetTrackSavePolicy(nullptr), TrackSavePolicy::REFUSE);

  EditTrack partial;
  partial.SetDir(folder.c_str());
  partial.SetProgressProc(StopAfterOne);
  ASSERT_TRUE(partial.Load());
  EXPECT_EQ(GetTrackSavePolicy(&partial), TrackSavePolicy::ASK);

  EditTrack whole;
  whole.SetDir(folder.c_str());
  ASSERT_TRUE(whole.Load());
  EXPECT_EQ(GetTrackSavePolicy(&whole), TrackSavePolicy::SAVE);

  // A failed load of a folder without a track is nothing to save either.
  EditTrack missing;
  missing.SetDir((dir.path() / "none").string().c_str());
  ReportCapture reports;
  EXPECT_FALSE(missing.Load());
  EXPECT_EQ(GetTrackSavePolicy(&missing), TrackSavePolicy::REFUSE);
}

TEST(TrackSave, AFailedWriteKeepsTheModifiedFlag) {
  testkit::TempDir dir;
  std::filesystem::copy(kSample, dir.path() / "ringwood");
  EditTrack t;
  t.SetDir((dir.path() / "ringwood").string().c_str());
  ASSERT_TRUE(t.Load());
  bool modified = true;
  ASSERT_TRUE(WriteTrack(&t, &modified));
  EXPECT_FALSE(modified);
  EXPECT_EQ(inidiff::Losses(kSample + "/special.ini", dir.file("ringwood/special.ini")),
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
