// The real viewer under the test display, started with no input: while it
// waits for its user it takes next to no processor time (it draws only when
// something changed), and it still answers at once: a screenshot taken after
// the rest shows the graphs, and Escape ends it. The screenshot is taken as
// on a desktop, with Ctrl+Shift+F11 on the display's own keymap (which
// keeps Ctrl+Alt+F11 for switching consoles).
#include <cstdlib>

#include <gtest/gtest.h>
#include <platform/os_process.h>
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <testkit/tempdir.h>

#include "support/viewerrun.h"
#include "support/xdo.h"

namespace gripscope_idle {

// The share of one core the waiting viewer may use, and how long it is
// watched (ms).
constexpr double kMostIdleShare = 0.05;
constexpr int kWatchMs = 3000;

TEST(GripscopeIdleE2E, AWaitingViewerRestsAndStillAnswers) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(viewerrun::MakeWorkingFolder());
  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(viewerrun::StartViewer(program, dir));
  const int pid = program.pid;
  // The first frames (and the focus change) settle: the viewer says it
  // rests.
  xdo::SettleToRest();

  const double before = xdo::ProcessCpuSeconds(pid);
  xdo::Pause(kWatchMs);
  const double after = xdo::ProcessCpuSeconds(pid);
  ASSERT_GE(before, 0);
  const double share = (after - before) / (kWatchMs / 1000.0);
  EXPECT_LT(share, kMostIdleShare) << "the waiting viewer used " << share * 100 << " % of a core";

  // Still answering: the picture the user sees, with the graph area and
  // the lateral force's red curve through its middle.
  xdo::Keys({"ctrl+shift+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00001.tga"), 10000)) << "no screenshot after the rest";
  QImage img(dir.file("ui00001.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  QColor c;
  img.GetColorAt(30, 200, &c);
  EXPECT_EQ(c.GetRGB(), 0xFFFFFFu) << "the graph area";
  int red = 0;
  for (int y = 32; y < 32 + 470; y++)
    for (int x = 370; x < 380; x++) {
      img.GetColorAt(x, y, &c);
      if (c.GetR() > 170 && c.GetG() < 110 && c.GetB() < 110) red++;
    }
  EXPECT_GT(red, 5) << "the lateral force's curve";

  xdo::Keys({"Escape"});
  int code = -1;
  const int ended = platform::WaitProcess(pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(pid, 500);
  ASSERT_EQ(ended, 1) << "the viewer did not end on Escape";
  program.pid = -1;
  EXPECT_EQ(code, 0);
}

}  // namespace gripscope_idle
