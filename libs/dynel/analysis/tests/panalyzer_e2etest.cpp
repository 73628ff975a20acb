// The run analyser's host under the test display, driven with xdotool in a
// working folder with the sample track: a recorded lap of the race log's
// signal set opened from the command line, a click into the graph and a
// screenshot (curves inside their bands, the cursor, title boxes with
// their text, the car on the map where the road puts it), the export for
// WinDARAB through the file browser, a live run added with Ctrl+L and fed
// over loopback, the laps view with the recorded and the live lap checked
// and a second screenshot (both laps' colours, the live time), Escape.
// Then the export is the set's own, the exit code 0 and the settings keep
// the export's file.
#include <dynel/plivepacket.h>
#include <dynel/plivesource.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <gtest/gtest.h>
#include <platform/os_process.h>
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>
#include <wirra/qnsocket.h>

#include "support/freeport.h"
#include "support/xdo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kTitle = "^Vorta Run Analyzer";
constexpr int kW = 1200, kH = 760;
// The graph: x 250, 700 wide; its plot 550 pixels from x 350; four bands
// of 168 pixels every 180 from y 20.
constexpr int kPlotX = 350, kPlotW = 550;
int BandY(int i) {
  return 20 + 180 * i;
}
constexpr int kBandH = 168;
// The small map.
constexpr int kMapX = kW - 250, kMapY = kH - 187, kMapW = 250, kMapH = 187;

std::vector<uint8_t> Packet(int timeMs, float speed) {
  PLivePacket p;
  p.timeMs = timeMs;
  p.speed = speed;
  p.gear = 3;
  std::vector<uint8_t> bytes(PLiveSource::PACKET_BYTES);
  p.Write(bytes.data());
  return bytes;
}

// The middle of every line of the sample track's road.
std::vector<std::pair<float, float>> RoadLine() {
  QInfo spline("data/tracks/ringwood/spline.ini", 0);
  std::vector<std::pair<float, float>> pts;
  const int n = spline.GetInt("lines.count", 0);
  for (int i = 0; i < n; i++) {
    float a[3] = {}, b[3] = {};
    char key[32];
    std::snprintf(key, sizeof key, "line%d.cp0", i);
    if (std::sscanf(spline.GetStringDirect(key), "%f %f %f", &a[0], &a[1], &a[2]) != 3) continue;
    std::snprintf(key, sizeof key, "line%d.cp1", i);
    if (std::sscanf(spline.GetStringDirect(key), "%f %f %f", &b[0], &b[1], &b[2]) != 3) continue;
    pts.push_back({(a[0] + b[0]) / 2, (a[2] + b[2]) / 2});
  }
  return pts;
}

// A lap of 90 s at 0.1 s as the race log records it (its signal set and
// properties), driven twice round the road: velocity 15..45 m/s, gears 1..5,
// the pedals, positions on the road, lap 0 then 1.
void WriteRun(const char* path, const std::vector<std::pair<float, float>>& road) {
  PSignals set;
  set.CreateStorage(0.1f, 90.0f);
  PSignal* lap = set.AddSignal("lap", PSignal::LAP, 900);
  lap->SetTimeStep(0.1f);
  const int n = 900;
  for (int s = 0; s < set.GetSignalCount(); s++) {
    PSignal* sig = set.GetSignal(s);
    for (int i = 0; i < n; i++) {
      const float t = float(i) * 0.1f;
      const float wave = std::sin(t / 4);
      const auto& p = road[size_t(i * int(road.size()) * 2 / n) % road.size()];
      float v = 0;
      switch (sig->GetType()) {
        case PSignal::VELOCITY:
          v = 30 + 15 * wave;
          break;
        case PSignal::THROTTLE:
          v = wave > -0.3f ? 1.0f : 0.0f;
          break;
        case PSignal::BRAKES:
          v = wave > -0.3f ? 0.0f : 0.8f;
          break;
        case PSignal::GEAR:
          v = std::round(3 + 2 * wave);
          break;
        case PSignal::DISTANCE:
          v = 30 * t;
          break;
        case PSignal::POS_X:
          v = p.first;
          break;
        case PSignal::POS_Z:
          v = p.second;
          break;
        case PSignal::LAP:
          v = i < n / 2 ? 0.0f : 1.0f;
          break;
        case PSignal::ACC_X:
          v = 6 * std::cos(t / 2.5f);
          break;
        default:
          break;
      }
      sig->GetSamples()[i] = v;
    }
    sig->SetCount(n);
  }
  const char* props[][2] = {{"filename", path},     {"car", "sample"}, {"track", "ringwood"},
                            {"date", "2026-12-15"}, {"time", "14:00"}, {"comment", "sample lap"}};
  for (auto& p : props) set.AddProperty(p[0], p[1]);
  ASSERT_TRUE(set.Save(path));
}

bool Is(const QImage& img, int x, int y, const std::function<bool(int, int, int)>& f) {
  QColor c;
  img.GetColorAt(x, y, &c);
  return f(c.GetR(), c.GetG(), c.GetB());
}
int Count(const QImage& img, int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& f) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += Is(img, x, y, f);
  return n;
}
bool Magenta(int r, int g, int b) {
  return r > 200 && g < 90 && b > 200;
}
bool Blue(int r, int g, int b) {
  return r < 90 && g < 90 && b > 200;
}
bool Red(int r, int g, int b) {
  return r > 200 && g < 80 && b < 80;
}
bool Dark(int r, int g, int b) {
  return r < 90 && g < 90 && b < 90;
}
bool Green(int r, int g, int b) {
  return g > 200 && r < 90 && b < 90;
}
bool LightBlue(int r, int g, int b) {
  return std::abs(r - 128) < 30 && std::abs(g - 128) < 30 && b > 220;
}

int PlotX(float t, float lo, float hi) {
  return kPlotX + int((t - lo) / (hi - lo) * kPlotW);
}

void Screenshot(const testkit::TempDir& dir, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "ui%05d.tga", n);
  xdo::Keys({"ctrl+alt+F11"}, 100);
  ASSERT_TRUE(xdo::WaitForFile(dir.file(name), 10000)) << "no screenshot " << name;
  xdo::Pause(300);
}

}  // namespace

TEST(PAnalyzerE2E, RecordedAndLiveRunsOnScreenAndTheExport) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  const std::filesystem::path keep = std::filesystem::current_path();
  testkit::TempDir dir(true);
  // The pictures stay beside the test program for a person to look at.
  struct KeepShots {
    std::filesystem::path to;
    ~KeepShots() {
      std::error_code ec;
      for (int i = 1; i <= 9; i++) {
        const std::string name = "ui0000" + std::to_string(i) + ".tga";
        if (std::filesystem::exists(name, ec))
          std::filesystem::copy_file(name, to / ("panalyzer_e2e_" + name),
                                     std::filesystem::copy_options::overwrite_existing, ec);
      }
    }
  } keepShots{keep};
  std::filesystem::create_directories("data/tracks");
  std::filesystem::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood");
  const auto road = RoadLine();
  ASSERT_GT(road.size(), 10u);
  WriteRun("lap.vtd", road);
  {
    QInfo ini("analyzer.ini", QInfo::QUIET);
    ini.SetInt("resolution.width", kW);
    ini.SetInt("resolution.height", kH);
    ASSERT_TRUE(ini.Write());
  }
  const int port = FreeUdpPort();
  ASSERT_NE(port, 0);

  std::string err;
  xdo::Reaper program;
  const int pid = program.pid = platform::SpawnProcess({VT_RUN_ANALYZER, "lap.vtd"}, &err);
  ASSERT_GT(pid, 0) << err;
  ASSERT_EQ(xdo::FocusWindow(pid, kTitle), 0);
  xdo::PlainF11 f11(dir);
  ASSERT_TRUE(f11.ok) << "the display's keymap could not be set up with xkbcomp";
  xdo::Pause(1500);

  // A click at 30 s of 0..90 s: the cursor (it blinks: photographed at
  // once, and again after a new click when the picture missed it).
  const int cursorX = PlotX(30, 0, 90);
  int shot = 0;
  bool cursorSeen = false;
  for (int attempt = 0; attempt < 3 && !cursorSeen; attempt++) {
    xdo::ClickIn(kTitle, cursorX, 300, 0);
    Screenshot(dir, ++shot);
    QImage img(dir.file("ui0000" + std::to_string(shot) + ".tga").c_str());
    ASSERT_TRUE(img.IsRead());
    cursorSeen = Count(img, cursorX - 1, BandY(0), cursorX + 2, BandY(3) + kBandH, Red) > 400;
  }
  EXPECT_TRUE(cursorSeen) << "the cursor's red line at x " << cursorX;
  QImage img(dir.file("ui0000" + std::to_string(shot) + ".tga").c_str());
  ASSERT_EQ(img.GetWidth(), kW);
  ASSERT_EQ(img.GetHeight(), kH);
  // Velocity (magenta) only in the first band, gear (blue) only in the
  // second, each with a curve across the band.
  const int inVel = Count(img, kPlotX, BandY(0), kPlotX + kPlotW, BandY(0) + kBandH, Magenta);
  EXPECT_GT(inVel, kPlotW);
  EXPECT_EQ(Count(img, 0, 0, kW, kH, Magenta), inVel) << "velocity drawn outside its band";
  const int inGear = Count(img, kPlotX, BandY(1), kPlotX + kPlotW, BandY(1) + kBandH, Blue);
  EXPECT_GT(inGear, kPlotW);
  EXPECT_EQ(Count(img, 0, 0, kW, kH, Blue), inGear) << "gear drawn outside its band";
  // Every column of the velocity band has its curve.
  int columns = 0;
  for (int x = kPlotX + 2; x < kPlotX + kPlotW - 2; x++)
    columns += Count(img, x, BandY(0), x + 1, BandY(0) + kBandH, Magenta) > 0;
  EXPECT_GT(columns, kPlotW * 3 / 4);  // the title box covers the top rows
  // Title boxes: dark text inside each band's box, nothing dark right of
  // it on the band's top rows but the grid.
  for (int b = 0; b < 4; b++) {
    EXPECT_GT(Count(img, kPlotX + 2, BandY(b) + 2, kPlotX + 120, BandY(b) + 14, Dark), 20)
        << "title of band " << b;
  }
  // The list title bars carry white text.
  EXPECT_GT(Count(img, 2, 1, 60, 13, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }), 10);
  // The car on the small map, where the road's extent puts it at 30 s.
  float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
  for (auto& p : road) {
    x0 = std::fmin(x0, p.first);
    x1 = std::fmax(x1, p.first);
    z0 = std::fmin(z0, p.second);
    z1 = std::fmax(z1, p.second);
  }
  const float scale = std::fmin((kMapW - 10) / (x1 - x0), (kMapH - 10) / (z1 - z0));
  const auto& car = road[size_t(300 * int(road.size()) * 2 / 900) % road.size()];
  const int carX = int(std::lround(kMapX + kMapW / 2.0 + (car.first - (x0 + x1) / 2) * scale));
  const int carY = int(std::lround(kMapY + kMapH / 2.0 - (car.second - (z0 + z1) / 2) * scale));
  const int nearCar = Count(img, carX - 4, carY - 4, carX + 5, carY + 5, Green);
  EXPECT_GT(nearCar, 10) << carX << ", " << carY;
  EXPECT_EQ(Count(img, kMapX, kMapY, kW, kH, Green), nearCar) << "a marker away from the car's place";

  // The export through the file browser.
  xdo::Keys({"ctrl+e"}, 800);
  ASSERT_EQ(xdo::Run({"type", "--delay", "60", "export.txt"}), 0);
  xdo::Keys({"Return"}, 800);

  // A live run on the free port, fed over loopback for 20 s of its time.
  xdo::Keys({"ctrl+l"}, 800);
  xdo::Keys({"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}, 100);
  ASSERT_EQ(xdo::Run({"type", "--delay", "60", std::to_string(port)}), 0);
  xdo::Keys({"Return"}, 800);
  QNSocket tx;
  ASSERT_TRUE(tx.Open(port, QNSocket::UDP, 0, "127.0.0.1"));
  for (int ms = 100; ms <= 20000; ms += 100)
    tx.Write(Packet(ms, 20 + float(ms) / 1000).data(), PLiveSource::PACKET_BYTES);
  xdo::Pause(800);
  // The laps view with lap 2 of the recording and the live lap checked:
  // the view was empty, so the first lap checked sets it (0 to 45 s).
  xdo::Keys({"l"}, 300);
  xdo::ClickIn(kTitle, 5, 250 + 36 + 18 * 1 + 5, 300);
  xdo::ClickIn(kTitle, 5, 250 + 36 + 18 * 2 + 5, 600);
  Screenshot(dir, ++shot);
  QImage laps(dir.file("ui0000" + std::to_string(shot) + ".tga").c_str());
  ASSERT_TRUE(laps.IsRead());
  // The recorded lap first (blue), the live one second (red), both in the
  // velocity band; the live time (20 s) a light-blue line.
  const int band0[4] = {kPlotX, BandY(0), kPlotX + kPlotW, BandY(0) + kBandH};
  EXPECT_GT(Count(laps, band0[0], band0[1], PlotX(40, 0, 45), band0[3], Blue), 80) << "the recorded lap";
  EXPECT_GT(Count(laps, band0[0], band0[1], PlotX(19, 0, 45), band0[3], Red), 60) << "the live lap";
  const int liveX = PlotX(20, 0, 45);
  EXPECT_GT(Count(laps, liveX - 1, BandY(0), liveX + 2, BandY(3) + kBandH, LightBlue), 150)
      << "the live time";
  // The lap list's colour squares beside the two checked boxes.
  EXPECT_GT(Count(laps, 22, 250 + 36 + 18 + 2, 32, 250 + 36 + 18 + 12, Blue), 30);
  EXPECT_GT(Count(laps, 22, 250 + 36 + 36 + 2, 32, 250 + 36 + 36 + 12, Red), 30);

  xdo::Keys({"Escape"});
  int code = -1;
  const int ended = platform::WaitProcess(pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(pid, 500);
  ASSERT_EQ(ended, 1) << "the analyser did not end on Escape";
  program.pid = -1;
  EXPECT_EQ(code, 0);

  // The export is the set's own export of the file.
  PSignals set;
  ASSERT_TRUE(set.Load("lap.vtd"));
  ASSERT_TRUE(set.ExportDARAB("expected.txt"));
  EXPECT_EQ(xdo::Read("export.txt"), xdo::Read("expected.txt"));
  EXPECT_NE(xdo::Read("export.txt").find("# BOSCH-DARAB file"), std::string::npos);
  QInfo settings("analyzer.ini", 0);
  EXPECT_STREQ(settings.GetStringDirect("qfiledlg.export_darab.file"), "export.txt");
}
