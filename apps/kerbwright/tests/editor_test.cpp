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
    EXPECT_STREQ(LastTrackSetting(settings).cstr(), "") << bad;
    EXPECT_EQ(rep.Total(), 0) << "the reading itself reports nothing";
    EXPECT_FALSE(CheckLastTrackSetting(settings)) << bad;
    EXPECT_TRUE(rep.Reported("is not a plain track name; ignored")) << bad;
  }
  for (const char* good : {"ringwood", "", "Monza_1971-v.2"}) {
    ReportCapture rep;
    settings.SetString("track.lasttrack", good);
    EXPECT_STREQ(LastTrackSetting(settings).cstr(), good);
    EXPECT_TRUE(CheckLastTrackSetting(settings)) << good;
    EXPECT_EQ(rep.Total(), 0) << rep.All();
  }
  // A key that also holds a block, given twice: neither value gets through.
  QInfo odd("", QInfo::QUIET);
  const std::string text = "track\n{\n  lasttrack=../x\n  {\n    a=1\n  }\n  lasttrack=../y\n}\n";
  odd.ReadText(text.data(), text.size());
  EXPECT_STREQ(LastTrackSetting(odd).cstr(), "");
}
