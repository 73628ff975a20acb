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

TEST(Editor, WindowAndViewSizesOutOfRangeKeepTheirDefaults) {
  // The sizes a file gives the window and the view: one out of range (or
  // no number that fits an int) keeps its default and is named.
  struct Row {
    const char* key;
    const char* value;
    int width, height, windowWidth;
  };
  const Row rows[] = {
      {"view.width", "720", 720, 512, 640},         {"view.width", "0", 512, 512, 640},
      {"view.height", "-5", 512, 512, 640},         {"view.width", "2147483647", 512, 512, 640},
      {"view.height", "4294967808", 512, 512, 640}, {"resolution.width", "-640", 512, 512, 640},
      {"resolution.width", "1024", 512, 512, 1024},
  };
  for (const Row& r : rows) {
    QInfo settings("", QInfo::QUIET);
    settings.SetString(r.key, r.value);
    ReportCapture rep;
    const QRect view = ViewSetting(settings), window = WindowSetting(settings);
    EXPECT_EQ(view.x, 15);
    EXPECT_EQ(view.y, 32);
    EXPECT_EQ(view.wid, r.width) << r.key << "=" << r.value;
    EXPECT_EQ(view.hgt, r.height) << r.key << "=" << r.value;
    EXPECT_EQ(window.wid, r.windowWidth) << r.key << "=" << r.value;
    EXPECT_EQ(window.hgt, 480);
    const bool kept = r.width == 512 && r.height == 512 && r.windowWidth == 640;
    EXPECT_EQ(rep.Reported((std::string(r.key) + "=" + r.value + " is out of range").c_str()), kept)
        << rep.All();
  }
}
