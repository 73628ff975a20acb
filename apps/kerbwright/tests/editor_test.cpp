// The editor's settings as they are read: the last track is a plain folder
// name under data/tracks, or nothing.
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include <string>

#include "editor.h"

TEST(Editor, LastTrackSettingTakesPlainNamesOnly) {
  QInfo settings("", QInfo::QUIET);
  for (const char* bad : {"../../tmp/x", "/etc", "tracks/ringwood", "..", "ring wood"}) {
    ReportCapture rep;
    settings.SetString("track.lasttrack", bad);
    EXPECT_FALSE(CheckLastTrackSetting(settings)) << bad;
    EXPECT_STREQ(settings.GetStringDirect("track.lasttrack", "?"), "");
    EXPECT_TRUE(rep.Reported("is not a plain track name; ignored")) << bad;
  }
  for (const char* good : {"ringwood", "", "Monza_1971-v.2"}) {
    ReportCapture rep;
    settings.SetString("track.lasttrack", good);
    EXPECT_TRUE(CheckLastTrackSetting(settings)) << good;
    EXPECT_STREQ(settings.GetStringDirect("track.lasttrack", "?"), good);
    EXPECT_EQ(rep.Total(), 0) << rep.All();
  }
  settings.Delete("track.lasttrack");
  EXPECT_TRUE(CheckLastTrackSetting(settings));
  // A key that also holds a block (which takes no new value) goes.
  QInfo odd("", QInfo::QUIET);
  const std::string text = "track\n{\n  lasttrack=../x\n  {\n    a=1\n  }\n}\n";
  odd.ReadText(text.data(), text.size());
  ReportCapture rep;
  EXPECT_FALSE(CheckLastTrackSetting(odd));
  EXPECT_STREQ(odd.GetStringDirect("track.lasttrack", ""), "");
}
