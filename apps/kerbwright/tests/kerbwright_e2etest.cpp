// The real editor under the test display, driven with xdotool on a copy of
// the sample track: it loads the track at start, flies forward, picks a
// surface point (Shift + left click) and goes there (G), saves (Shift+S),
// reloads (Shift+L), takes its own screenshot and ends (Shift+Q). Then:
// the saved files equal the originals byte for byte, the camera stands 4
// above a track surface, the screenshot shows the track, the exit code is
// 0, and the editor never had a network socket.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <platform/os_process.h>
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include "edittrack.h"
#include "picking.h"
#include "support/editorrun.h"
#include "support/inidiff.h"
#include "support/trackscene.h"
#include "support/xdo.h"

namespace {

namespace fs = std::filesystem;

using editorrun::kData;
using editorrun::kSample;
using editorrun::kTitle;
const char* const kFiles[] = {"track.ini",   "geometry.ini", "special.ini", "spline.ini",
                              "terrain.dof", "road.dof",     "kerbs.dof",   "buildings.dof"};

using xdo::Keys;

// Socket inodes of the process, and every inode of an IP socket (TCP or
// UDP, v4 or v6) that the system knows.
std::set<std::string> SocketInodes(int pid) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0) out.insert(target.substr(8, target.size() - 9));
  }
  return out;
}

std::set<std::string> IpSocketInodes(int pid) {
  std::set<std::string> out;
  for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/net/" + table);
    std::string line;
    std::getline(f, line);  // header
    while (std::getline(f, line)) {
      std::istringstream s(line);
      std::string field;
      for (int i = 0; i < 10 && s >> field; i++) {
      }
      out.insert(field);
    }
  }
  return out;
}

bool IsSky(const QColor& c) {
  return std::abs(c.GetR() - 102) < 12 && std::abs(c.GetG() - 153) < 12 && std::abs(c.GetB() - 229) < 12;
}

struct Area {
  int x0, y0, x1, y1;
};

// Every pixel of the areas (every other row and column) is the same
// neutral grey: a background of its own, no picture showing through.
void ExpectPanelBackground(const QImage& img, const std::vector<Area>& areas, const std::string& shot) {
  QColor first;
  img.GetColorAt(areas[0].x0, areas[0].y0, &first);
  EXPECT_TRUE(first.GetR() == first.GetG() && first.GetG() == first.GetB())
      << shot << ": the panel is tinted " << first.GetR() << " " << first.GetG() << " " << first.GetB();
  int odd = 0;
  std::string where;
  for (const Area& a : areas)
    for (int y = a.y0; y < a.y1; y += 2)
      for (int x = a.x0; x < a.x1; x += 2) {
        QColor c;
        img.GetColorAt(x, y, &c);
        if (c.GetRGB() == first.GetRGB()) continue;
        if (odd++ == 0) where = std::to_string(x) + "," + std::to_string(y);
      }
  EXPECT_EQ(odd, 0) << shot << ": the panel's background changes, first at " << where;
}

TEST(KerbwrightE2E, FlyPickSaveReloadExitOnTheSampleTrack) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());
  // The copy looks a day old, so that a save shows in its time.
  const auto started = fs::file_time_type::clock::now();
  fs::last_write_time("data/tracks/ringwood/special.ini", started - std::chrono::hours(24));

  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));
  const int pid = program.pid;
  xdo::PlainF11 f11(dir);
  ASSERT_TRUE(f11.ok) << "the display's keymap could not be set up with xkbcomp";

  // Fly forward with the pointer in the middle (no steering): Up held half
  // a second (the editor has taken it), then the camera coasts to its stop.
  xdo::Input({"search", "--name", kTitle, "mousemove", "--window", "%1", "485", "335"});
  xdo::Input({"keydown", "Up"});
  xdo::Pause(500);
  xdo::Input({"keyup", "Up"});
  xdo::SettleToRest();
  // The track from above.
  Keys({"ctrl+alt+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00001.tga"), 10000)) << "no screenshot";
  // Pick the surface in the middle of the window and go there.
  xdo::Input({"keydown", "shift"});
  xdo::Input({"click", "1"});
  xdo::Input({"keyup", "shift"});
  Keys({"g"});
  // Save: the notice is closed with Return.
  Keys({"shift+s"});
  Keys({"Return"});
  // Reload from disk; the view stays where it is.
  Keys({"shift+l"});
  // The sockets while it runs: none of them is an IP socket.
  const std::set<std::string> mine = SocketInodes(pid), ip = IpSocketInodes(pid);
  for (const std::string& inode : mine) EXPECT_EQ(ip.count(inode), 0u) << "a network socket, inode " << inode;
  // The reloaded track from where the pick left the camera.
  Keys({"ctrl+alt+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00002.tga"), 10000)) << "no screenshot after the reload";
  Keys({"shift+q"});
  int code = -1;
  const int ended = platform::WaitProcess(pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(pid, 500);
  ASSERT_EQ(ended, 1) << "the editor did not end on Shift+Q";
  program.pid = -1;
  EXPECT_EQ(code, 0);

  // The track was saved unchanged: the files the save writes (special.ini,
  // spline.ini; geometry.ini only when objects changed) and those it does
  // not write are the originals, byte for byte.
  for (const char* f : kFiles) {
    const std::string saved = std::string("data/tracks/ringwood/") + f, original = kSample + "/" + f;
    const std::string before = xdo::Read(original), after = xdo::Read(saved);
    EXPECT_TRUE(after == before) << f << " changed:\n" << inidiff::Describe(inidiff::Lines(before, after));
  }
  EXPECT_GT(fs::last_write_time("data/tracks/ringwood/special.ini"), started) << "the track was not saved";

  // The settings: the last track, and the camera 4 above the picked point,
  // which lies on a surface of the track's models.
  QInfo settings("kerbwright.ini", 0);
  EXPECT_STREQ(settings.GetStringDirect("track.lasttrack"), "ringwood");
  float t[7] = {};
  ASSERT_TRUE(settings.GetFloats("settings.transform", 7, t));
  TrackScene scene;
  EditTrack track;
  scene.Hold(track).SetDir(kSample.c_str());
  ASSERT_TRUE(track.Load());
  DVector3 ground(t[0], t[1] - 4, t[2]);
  DVector3 below = ground + DVector3(0, 0.5f, 0);
  ASSERT_TRUE(DropToSurface(track.GetPickNodes(), &below)) << t[0] << " " << t[1] << " " << t[2];
  EXPECT_NEAR(below.y, ground.y, 0.05f) << "the camera is not 4 above a picked surface point";
  EXPECT_NE(t[1], 300.0f) << "the camera never moved";

  // The screenshots: the window, and the view painted with the track (the
  // view looks down, so the sky colour covers little of it); from above,
  // the models show in more than one colour.
  for (const char* shot : {"ui00001.tga", "ui00002.tga"}) {
    QImage img(dir.file(shot).c_str());
    ASSERT_TRUE(img.IsRead()) << shot;
    EXPECT_EQ(img.GetWidth(), 970) << shot;
    EXPECT_EQ(img.GetHeight(), 670) << shot;
    int groundPixels = 0, total = 0;
    std::set<unsigned> colours;
    for (int y = 200; y < 540; y += 8)
      for (int x = 40; x < 520; x += 8) {
        QColor c;
        img.GetColorAt(x, y, &c);
        total++;
        if (!IsSky(c)) {
          groundPixels++;
          colours.insert(c.GetRGB() & 0xF0F0F0u);
        }
      }
    EXPECT_GT(groundPixels, total / 2) << shot << ": the track does not fill the view";
    // The widget bands beside and under the view show their own background,
    // nothing of the 3-D picture: their free parts (right of the operation
    // buttons, under them, under the command buttons) are one neutral grey.
    ExpectPanelBackground(img, {{880, 200, 965, 540}, {540, 420, 965, 540}, {0, 635, 970, 670}}, shot);
    if (std::string(shot) == "ui00001.tga") {
      EXPECT_GE(colours.size(), 3u) << shot << ": too few colours";
    }
  }
}

}  // namespace
