// The real editor under the test display with the sample track loaded:
// while it waits for its user it takes next to no processor time (it draws
// only when something changed); a flight follows the keys as before and,
// once the camera has come to a stop, the editor rests again. The
// screenshots are taken as on a desktop, with Ctrl+Shift+F11 on the
// display's own keymap (which keeps Ctrl+Alt+F11 for switching consoles).
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <testkit/tempdir.h>

#include "support/editorrun.h"
#include "support/xdo.h"

namespace kerbwright_idle {

using editorrun::kTitle;
using xdo::Keys;

// The share of one core the waiting editor may use, and how long it is
// watched (ms).
constexpr double kMostIdleShare = 0.05;
constexpr int kWatchMs = 3000;

double IdleShare(int pid) {
  const double before = xdo::ProcessCpuSeconds(pid);
  xdo::Pause(kWatchMs);
  const double after = xdo::ProcessCpuSeconds(pid);
  if (before < 0 || after < 0) return -1;
  return (after - before) / (kWatchMs / 1000.0);
}

// The colours (to 4 bits a channel) over the middle of a screenshot.
std::set<unsigned> Colours(const std::string& file) {
  std::set<unsigned> out;
  QImage img(file.c_str());
  EXPECT_TRUE(img.IsRead()) << file;
  if (!img.IsRead()) return out;
  for (int y = 200; y < 540; y += 8)
    for (int x = 40; x < 520; x += 8) {
      QColor c;
      img.GetColorAt(x, y, &c);
      out.insert(c.GetRGB() & 0xF0F0F0u);
    }
  return out;
}

TEST(KerbwrightIdleE2E, AWaitingEditorRestsAndFliesWhenAsked) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());
  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));
  const int pid = program.pid;
  // The pointer in the middle of the view (it steers nothing there); the
  // first frames settle.
  xdo::Input({"search", "--name", kTitle, "mousemove", "--window", "%1", "485", "335"});
  xdo::SettleToRest();

  double share = IdleShare(pid);
  ASSERT_GE(share, 0);
  EXPECT_LT(share, kMostIdleShare) << "the waiting editor used " << share * 100 << " % of a core";
  Keys({"ctrl+shift+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00001.tga"), 10000)) << "no screenshot after the rest";

  // Fly forward: Up held half a second (the editor has taken it); the view
  // moves on while the camera coasts, then it stops and the editor says it
  // rests (a bound, not a time, for one that never stops).
  xdo::Input({"keydown", "Up"});
  xdo::Pause(500);
  xdo::Input({"keyup", "Up"});
  xdo::SettleToRest();
  Keys({"ctrl+shift+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00002.tga"), 10000)) << "no screenshot after the flight";
  const std::set<unsigned> rested = Colours(dir.file("ui00001.tga"));
  EXPECT_GE(rested.size(), 3u) << "the track does not show after the rest";
  EXPECT_NE(xdo::Read(dir.file("ui00001.tga")), xdo::Read(dir.file("ui00002.tga")))
      << "the view did not follow the flight";
  share = IdleShare(pid);
  EXPECT_LT(share, kMostIdleShare) << "after the flight the editor used " << share * 100 << " % of a core";

  int code = -1;
  ASSERT_NO_FATAL_FAILURE(editorrun::QuitEditor(program, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace kerbwright_idle
