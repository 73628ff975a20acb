// The display counter: its settings, the divider, the five cells it shows,
// the panel's place on an 800 x 600 window, the clamp, and the write-back to
// the main settings at the manager's tear-down.
#include <engine/session/enginehelpers.h>
#include <engine/session/vdisplaycounter.h>
#include <engine/session/vmanager.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qinfo.h>

namespace {
// Declared before the counter in the tests that use it, so the parsed settings are destroyed after
// it.
struct Settings {
  QInfo info{""};
  explicit Settings(const std::string& text) { info.ReadText(text.c_str(), text.size()); }
};
const char* kEnabled =
    "dspcounter\n{\n  enable=1\n  pos=100 50 175 40\n  last_counter=1234\n  divider=10\n}\n";
}  // namespace

TEST(VDisplayCounter, ShowsCounterOverDividerInFiveCells) {
  Settings s(kEnabled);
  VDisplayCounter c(&s.info);
  ASSERT_TRUE(c.IsEnabled());
  EXPECT_EQ(c.GetCounter(), 1234);
  VDisplayCounter::Cell cells[VDisplayCounter::DIGITS];
  ASSERT_EQ(c.Layout(0, 100, 70, 10, cells), 5);
  // 1234 / 10 drops the remainder and gives 123; cell 10 is the blank that fills the two leading
  // places.
  const int want[] = {10, 10, 1, 2, 3};
  for (int i = 0; i < 5; i++) EXPECT_EQ(cells[i].cell, want[i]) << i;
}

TEST(VDisplayCounter, DividerZeroWarnsAndCountsAsOne) {
  ReportCapture rc;
  Settings s("dspcounter\n{\n  enable=1\n  divider=0\n  last_counter=42\n}\n");
  VDisplayCounter c(&s.info);
  EXPECT_TRUE(rc.Warned("divider=0, must have at least 1"));
  EXPECT_EQ(c.GetDivider(), 1);
  VDisplayCounter::Cell cells[VDisplayCounter::DIGITS];
  c.Layout(0, 0, 70, 10, cells);
  // With the divider taken as 1, 42 stays whole and sits at the right, in the last two cells.
  EXPECT_EQ(cells[3].cell, 4);
  EXPECT_EQ(cells[4].cell, 2);
}

TEST(VDisplayCounter, PanelOnAnEightHundredBySixHundredWindow) {
  // The scale is shared by the whole process, hence the reset at the end of the test.
  SetScreenScaleWindow(800, 600);
  Settings s(kEnabled);
  VDisplayCounter c(&s.info);
  float x, y, w, h;
  c.ScreenRect(600, &x, &y, &w, &h);
  EXPECT_FLOAT_EQ(x, 100);
  EXPECT_FLOAT_EQ(y, 550);  // the top edge, 50 pixels below the window top (y up)
  EXPECT_FLOAT_EQ(w, 175);
  EXPECT_FLOAT_EQ(h, 40);
  VDisplayCounter::Cell cells[VDisplayCounter::DIGITS];
  ASSERT_EQ(c.Layout(x, y, w, h, cells), 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_FLOAT_EQ(cells[i].w, 25) << i;
    EXPECT_FLOAT_EQ(cells[i].h, 32) << i;
    // The cells start at x 112.5, 140, 167.5, 195 and 222.5. The pitch of 27.5 leaves 2.5 between
    // cells 25 wide, and the last one ends at 247.5, inside the panel's right edge at 275.
    EXPECT_NEAR(cells[i].x, 100 + 12.5f + 27.5f * float(i), 1e-3f) << i;
    // With y up the panel's bottom is at 510. The cells start 8 above it, at 518, and their height
    // of 32 takes them to the top edge at 550.
    EXPECT_FLOAT_EQ(cells[i].y, 550 - 40 + 8) << i;
  }
  ResetScreenScale();
}

// The clamp holds on both ways in, the stored setting and SetCounter.
TEST(VDisplayCounter, KeepsTheCounterWithinFiveDigits) {
  Settings s("dspcounter\n{\n  enable=1\n  last_counter=-5\n}\n");
  VDisplayCounter c(&s.info);
  EXPECT_EQ(c.GetCounter(), 0);
  c.SetCounter(123456);
  EXPECT_EQ(c.GetCounter(), VDisplayCounter::MAX_COUNTER);
  c.SetCounter(-1);
  EXPECT_EQ(c.GetCounter(), 0);
  VDisplayCounter::Cell cells[VDisplayCounter::DIGITS];
  c.SetCounter(99999);
  for (int i = 0; i < c.Layout(0, 0, 70, 10, cells); i++) EXPECT_EQ(cells[i].cell, 9);
}

TEST(VDisplayCounter, DisabledReadsNothing) {
  Settings s("dspcounter\n{\n  enable=0\n  last_counter=77\n  divider=0\n}\n");
  ReportCapture rc;
  VDisplayCounter c(&s.info);
  EXPECT_FALSE(c.IsEnabled());
  EXPECT_EQ(c.GetCounter(), 0);
  // An enabled counter warns about divider=0, so the absence of reports shows that the divider is
  // not even looked at.
  EXPECT_EQ(rc.Total(), 0);
}

TEST(VDisplayCounter, TheManagerStoresTheCounterBackWhenEnabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    testkit::TempDir dir(true);
    testkit::WriteFile("vorta.ini", std::string("dspcounter\n{\n  enable=") + (enabled ? "1" : "0") +
                                        "\n  last_counter=5\n}\n");
    {
      // The inner block destroys the manager, which is when the counter is written, before the
      // file is read back.
      VManager m(1);
      ASSERT_TRUE(m.Create());
      ASSERT_NE(m.GetDisplayCounter(), nullptr);
      m.GetDisplayCounter()->SetCounter(6);
    }
    QInfo back("vorta.ini");
    EXPECT_EQ(back.GetInt("dspcounter.last_counter"), enabled ? 6 : 5);
  }
}
