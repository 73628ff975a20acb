// A program's window and view from its settings: sizes out of range keep
// their defaults, named in a warning.
#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <tessel/qwindowsetting.h>
#include <testkit/reportcapture.h>

#include <string>

TEST(QWindowSetting, WindowAndViewSizesOutOfRangeKeepTheirDefaults) {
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
    const QRect view = QViewSetting(settings), window = QWindowSetting(settings, 0);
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
