// The file dialog and a message dialog of a program under the test display,
// driven with xdotool by keyboard and mouse: a file name typed and Enter,
// the overwrite question refused with Esc, "Open" clicked, the question
// accepted with a click on OK, the message's title bar dragged and Enter.
// The program reports what came back; its screenshot shows the message.
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <testkit/tempdir.h>

#include <platform/os_process.h>

#include <gtest/gtest.h>

#include "support/xdo.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using xdo::Read;
using xdo::Reaper;
int FileDialogXdo(const std::vector<std::string>& args, int timeoutMs = 20000) {
  return xdo::Run(args, timeoutMs);
}

// The program's stage file once it names a stage after the given one with
// a dialog of that kind open: key=value lines (empty on time-out).
std::map<std::string, std::string> WaitForDialog(const testkit::TempDir& dir, const std::string& kind,
                                                 int after, int timeoutMs = 15000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    std::map<std::string, std::string> m;
    std::istringstream in(Read(dir.file("stage.txt")));
    std::string line;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (!m["stage"].empty() && std::stoi(m["stage"]) > after && m["kind"] == kind) return m;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

int StageOf(std::map<std::string, std::string>& m) {
  return m["stage"].empty() ? 1000 : std::stoi(m["stage"]);
}

// "x,y" into two arguments of xdotool.
std::vector<std::string> At(const std::string& xy) {
  const size_t c = xy.find(',');
  return {xy.substr(0, c), xy.substr(c + 1)};
}

int Click(const std::string& xy) {
  const auto p = At(xy);
  return FileDialogXdo({"search", "--name", "^Dialog demo$", "mousemove", "--window", "%1", p[0], p[1],
                        "sleep", "0.2", "click", "1"});
}

void ExpectDialogColour(const QImage& img, int x, int yTop, int r, int g, int b) {
  QColor c;
  img.GetColorAt(x, yTop, &c);
  EXPECT_EQ(c.GetR(), r) << "at " << x << "," << yTop;
  EXPECT_EQ(c.GetG(), g) << "at " << x << "," << yTop;
  EXPECT_EQ(c.GetB(), b) << "at " << x << "," << yTop;
}
}  // namespace

TEST(QFileDialogE2E, ExportAskedByKeyboardAndMouseReplacesTheFileAfterTheQuestion) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  std::filesystem::create_directories(dir.path() / "out");
  std::ofstream(dir.file("out/old.txt")) << "old";
  std::ofstream(dir.file("demo.ini")) << "qfiledlg\n{\n  table\n  {\n    dir=out\n    file=table.txt\n"
                                         "    filter=*.txt\n  }\n}\n";
  std::string err;
  Reaper program;
  const int pid = program.pid = platform::SpawnProcess({VT_DIALOGDEMO}, &err);
  ASSERT_GT(pid, 0) << err;
  // The window may still be mapping when it is first found: focusing it is
  // tried again until it takes.
  int focused = -1;
  for (int tries = 0; tries < 20 && focused != 0; tries++) {
    if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    focused = FileDialogXdo({"search", "--sync", "--name", "^Dialog demo$", "windowfocus", "--sync", "%1"});
  }
  ASSERT_EQ(focused, 0);

  // The browser, in "out", the file field focused with "table.txt" selected:
  // typing replaces it.
  auto st = WaitForDialog(dir, "file", 0);
  ASSERT_EQ(st["kind"], "file");
  ASSERT_EQ(FileDialogXdo({"type", "--delay", "60", "old.txt"}), 0);
  ASSERT_EQ(FileDialogXdo({"key", "Return"}), 0);
  // The question; Esc says no and the browser comes back.
  st = WaitForDialog(dir, "question", StageOf(st));
  ASSERT_EQ(st["kind"], "question");
  ASSERT_EQ(FileDialogXdo({"key", "Escape"}), 0);
  st = WaitForDialog(dir, "file", StageOf(st));
  ASSERT_EQ(st["kind"], "file");
  // "Open" by the mouse, and OK to the question by the mouse.
  ASSERT_EQ(Click(st["ok"]), 0);
  st = WaitForDialog(dir, "question", StageOf(st));
  ASSERT_EQ(st["kind"], "question");
  ASSERT_EQ(Click(st["ok"]), 0);
  // The message: its title bar dragged by (40, 30), then Enter.
  st = WaitForDialog(dir, "message", StageOf(st));
  ASSERT_EQ(st["kind"], "message") << Read(dir.file("stage.txt")) << Read(dir.file("dialogdemo.txt"));
  // Its picture is taken before it moves.
  for (int waited = 0; waited < 10000 && !std::filesystem::exists(dir.file("message.tga")); waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto t = At(st["title"]);
  const int tx = std::stoi(t[0]), ty = std::stoi(t[1]);
  ASSERT_EQ(FileDialogXdo({"search",
                           "--name",
                           "^Dialog demo$",
                           "mousemove",
                           "--window",
                           "%1",
                           t[0],
                           t[1],
                           "sleep",
                           "0.2",
                           "mousedown",
                           "1",
                           "sleep",
                           "0.2",
                           "mousemove",
                           "--window",
                           "%1",
                           std::to_string(tx + 20),
                           std::to_string(ty + 15),
                           "sleep",
                           "0.2",
                           "mousemove",
                           "--window",
                           "%1",
                           std::to_string(tx + 40),
                           std::to_string(ty + 30),
                           "sleep",
                           "0.3",
                           "mouseup",
                           "1",
                           "sleep",
                           "0.3"}),
            0);
  ASSERT_EQ(FileDialogXdo({"key", "Return"}), 0);

  int code = -1;
  const int ended = platform::WaitProcess(pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(pid, 500);
  ASSERT_EQ(ended, 1) << "the program did not end";
  const std::string report = Read(dir.file("dialogdemo.txt"));
  EXPECT_EQ(code, 0) << report;
  const std::string root = std::filesystem::canonical(dir.path()).string();
  EXPECT_NE(report.find("chosen=yes\n"), std::string::npos) << report;
  EXPECT_NE(report.find("path=" + root + "/out/old.txt\n"), std::string::npos) << report;
  EXPECT_NE(report.find("dir=" + root + "/out\n"), std::string::npos) << report;
  EXPECT_NE(report.find("file=old.txt\n"), std::string::npos) << report;
  EXPECT_NE(report.find("same_folder=yes\n"), std::string::npos) << report;
  EXPECT_NE(report.find("message=1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("message_at=140,180\n"), std::string::npos) << report;
  // The ini tree was written back.
  EXPECT_NE(Read(dir.file("demo.ini")).find("file=old.txt"), std::string::npos);

  // The message as drawn at (100, 150), 300 by 140: the face, the raised
  // outline, the title bar's gradient from dark blue at its top.
  QImage img(dir.file("message.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  ExpectDialogColour(img, 100 + 280, 150 + 60, 212, 208, 200);
  QColor bar;
  img.GetColorAt(100 + 150, 150 + 3, &bar);
  EXPECT_LT(bar.GetR(), 40);
  EXPECT_GT(bar.GetB(), 90);
}
