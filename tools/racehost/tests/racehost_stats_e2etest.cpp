// The race host with the sample car on the sample track under the test
// run's display: "debug 1" and a "graph " line typed at the console put the
// tyre page and a wheel-load graph over the HUD; the picture read back
// (kept as racehost_stats.tga) shows the page's lines in their boxes, clear
// of the graph's box and of the race view's, and the graph's box with its
// line.
#include <racehost/racehost.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vgraph.h>
#include <engine/session/vmanager.h>
#include <engine/session/vraceview.h>
#include <engine/session/vscene.h>
#include <engine/session/vstatspages.h>
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The same size stands as text in kStatsSettings and feeds the window, the read-back and the pixel
// arithmetic below, so all of them must change together. The graph's search area also ends at a
// literal 1008, which suits a width of 1024.
constexpr int kStatsW = 1024, kStatsH = 768;

// Time as QTimer reads it moves only when the test adds to this, so the run does not depend on the
// machine's speed: from 100, sixty frames of 20 end at 1300.
std::atomic<uint32_t> g_statsNow{0};
uint32_t StatsNow() {
  return g_statsNow.load();
}

// Written to vorta.ini before the app and the host exist.
const char* kStatsSettings =
    "resolution\n{\n  width=1024\n  height=768\n}\n"
    "physics\n{\n  async=0\n}\n"
    "graphics\n{\n  default_font=din14\n}\n"
    "audio\n{\n  enable=0\n}\n";

// Builds an uncompressed true-colour TGA by hand: an 18-byte header, then three bytes a pixel. The
// sizes go in low byte first, so 1024 becomes 0 and 4, and 768 becomes 0 and 3. Rows are copied in
// the order read back, bottom first, which is what a TGA with a zero descriptor byte means. The
// buffer must hold four bytes for each of the kStatsW x kStatsH pixels.
void StatsWriteTga(const std::string& name, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(kStatsW & 0xFF);
  bytes[13] = uint8_t(kStatsW >> 8);
  bytes[14] = uint8_t(kStatsH & 0xFF);
  bytes[15] = uint8_t(kStatsH >> 8);
  bytes[16] = 24;
  for (size_t i = 0; i < size_t(kStatsW) * kStatsH; i++) {
    // TGA keeps blue, green, red, so the channels are swapped here and alpha is dropped.
    bytes.push_back(rgba[i * 4 + 2]);
    bytes.push_back(rgba[i * 4 + 1]);
    bytes.push_back(rgba[i * 4 + 0]);
  }
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the test copies it.
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The pages' text colour (255, 255, 180), blended at the glyphs' edges.
bool StatsInk(const uint8_t* p) {
  // The limits on blue tell the page's text from white, whose blue of 255 is too high. The clear
  // colour, about (26, 51, 77), fails on red. A glyph edge blended half and half with it, about
  // (140, 153, 128), fails too, so only nearly full ink counts.
  return p[0] > 200 && p[1] > 200 && p[2] < 200 && p[2] > 100;
}

// Ink per row of a band (rows bottom first) over the left third.
std::vector<int> StatsBand(const std::vector<uint8_t>& px, int y0, int y1) {
  // One count for each row from y0 up to but not including y1, and x runs from 0 to 340. Keeping
  // the rows apart lets two pages be compared by the shape of their text and not only by its
  // amount. Both limits must lie within the picture.
  std::vector<int> rows;
  for (int y = y0; y < y1; y++) {
    int n = 0;
    for (int x = 0; x < kStatsW / 3; x++) n += StatsInk(&px[(size_t(y) * kStatsW + size_t(x)) * 4]);
    rows.push_back(n);
  }
  return rows;
}

// The race view's boxes as the race's paint of the last frame left them.
QRect RaceViewBounds() {
  // With no current view the caller gets a default rectangle instead of a null dereference.
  const VRaceView* view = VRaceView::GetCurrent();
  return view ? view->GetLabelBounds() : QRect();
}

void StatsClear() {
  // The canvas is selected first so that the clear falls on it. Red 0.1 comes out as about 26 of
  // 255, the value the test later expects where nothing is painted.
  app->GetShell()->GetCanvas()->Select();
  glClearColor(0.1f, 0.2f, 0.3f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

// Three pictures are taken of one race state: page 1 with the graph, page 1 alone, and page 2.
// Between them only console commands and paints run, no further frames, so differences come from
// what is shown and not from the race moving on. After the pictures the pages are gathered as
// text, without painting.
TEST(RaceHostStats, DebugPageAndGraphTypedAtTheConsoleShowOverThePicture) {
  testkit::TempDir dir{true};
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini", kStatsSettings);
  // The clock is in place before the app opens, so the app and the host start on the test's time.
  g_statsNow = 100;
  QTimer::SetClock(StatsNow);
  SetScreenScaleWindow(kStatsW, kStatsH);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host statistics", kStatsW, kStatsH));
  marlGetDGlobal();
  // Page choice and command words are static state that outlives a host, so they are reset here
  // and again at the end.
  VStatsPages::ResetState();
  VCommandWords::ResetDefaults();
  {
    // The inner block ends the host's life before the global cleanup and the deletion of app
    // below.
    ReportCapture quiet;
    RaceHost::Options o;
    o.car = "sample";
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    host.Start();
    // Typed at the console.
    ExecCommand("debug 1", VCMD_CONSOLE);
    ExecCommand("graph -1000 6000 wheel0.load", VCMD_CONSOLE);
    // Only Frame runs here, not PaintHud, so the sixty samples expected below come from the frames
    // alone.
    for (int i = 0; i < 60; i++) {
      g_statsNow += 20;
      host.Frame();
    }
    EXPECT_EQ(VStatsPages::GetPage(), 1);
    VGraph* graph = VGraph::GetManagerGraph(0);
    ASSERT_NE(graph, nullptr);
    EXPECT_STREQ(graph->GetName().cstr(), "wheel0.load");
    EXPECT_EQ(graph->GetCount(), 60) << "no \"step\": a frame graph, a sample every frame";
    EXPECT_GT(graph->GetSample(graph->GetCount() - 1), 1000.0f) << "the wheel carries the car";

    // Wipes whatever the frames left in the buffer, so the picture holds the HUD on a known
    // colour.
    StatsClear();
    host.PaintHud();
    std::vector<uint8_t> shot;
    testkit::ReadBackBuffer(kStatsW, kStatsH, &shot);
    StatsWriteTga("racehost_stats.tga", shot);
    // Lets a person keep the picture by naming a target path in this variable; an earlier copy is
    // overwritten.
    if (const char* keep = std::getenv("VT_KEEP_SCREENSHOT"))
      std::filesystem::copy_file("racehost_stats.tga", keep,
                                 std::filesystem::copy_options::overwrite_existing);
    // Reads the first picture, with y counted from the bottom. It stays bound to shot, so the
    // graph can still be examined further down after it has been cleared from the later pictures.
    auto at = [&](int x, int y) { return &shot[(size_t(y) * kStatsW + size_t(x)) * 4]; };

    // The page: every line in a box of its own column, the boxes clear of
    // the graph's box and of the race view's boxes (the car's lap, name and
    // time in the top-left corner), and no text of the page outside its
    // boxes (the graph's texts are the graph's; it is cleared for that).
    const VStatsPages::Layout layout = VStatsPages::LastLayout();
    // Without any boxes the loops over them would pass without checking anything.
    ASSERT_FALSE(layout.boxes.empty());
    std::vector<VStatsPages::Area> taken = {
        {graph->GetX(), graph->GetY(), graph->GetWidth(), graph->GetHeight()}};
    const QRect& race = RaceViewBounds();
    EXPECT_GT(race.wid, 0) << "the race view painted its boxes";
    taken.push_back(VStatsPages::Area{race.x, race.y, race.wid, race.hgt});
    for (const VStatsPages::Area& b : layout.boxes) {
      EXPECT_TRUE((VStatsPages::Area{0, 0, kStatsW, kStatsH}.Contains(b))) << b.x << "," << b.y;
      for (const VStatsPages::Area& t : taken)
        EXPECT_FALSE(b.Overlaps(t)) << "a box at " << b.x << "," << b.y << " over one at " << t.x << ","
                                    << t.y;
    }
    const VStatsPages::Area* title = nullptr;
    // Each line's entry is an index into the lines of the same paint, so this must run before the
    // next PaintHud. The title pointer leads into layout, the copy made above, and so stays valid
    // through the later paints.
    for (const VStatsPages::Layout::Line& l : layout.lines) {
      const std::string& text = VStatsPages::LastLines().Entries()[l.entry].text;
      if (text == "Tires 1/2" && !title) title = &l.cell;
      bool inside = false;
      for (const VStatsPages::Area& b : layout.boxes) inside = inside || b.Contains(l.cell);
      EXPECT_TRUE(inside) << text;
    }
    ASSERT_NE(title, nullptr) << "the title is laid out";
    // The title's band in the picture (rows from the bottom) has its ink.
    const int y0 = kStatsH - title->y - title->h, y1 = kStatsH - title->y;
    // Layout counts y from the top and the picture from the bottom: a title at y 40 with height 14
    // covers rows 714 to 727.
    int ink = 0;
    for (int n : StatsBand(shot, y0, y1)) ink += n;
    EXPECT_GT(ink, 40) << "the title is painted";
    // The graph's own texts could count as ink, so it goes before the search for stray text.
    ExecCommand("graph clear", VCMD_CONSOLE);
    StatsClear();
    host.PaintHud();
    std::vector<uint8_t> pageOnly;
    testkit::ReadBackBuffer(kStatsW, kStatsH, &pageOnly);
    const std::vector<int> tires = StatsBand(pageOnly, y0, y1);
    int stray = 0;
    for (int yy = 0; yy < kStatsH; yy++)
      for (int xx = 0; xx < kStatsW; xx++) {
        if (!StatsInk(&pageOnly[(size_t(yy) * kStatsW + size_t(xx)) * 4])) continue;
        bool inside = false;
        // The layout is asked for again because the boxes may differ once the graph is gone. The
        // picture's row is turned into a y from the top: row 0 is y 767, row 767 is y 0.
        for (const VStatsPages::Area& b : VStatsPages::LastLayout().boxes)
          inside = inside ||
                   (xx >= b.x && xx < b.x + b.w && kStatsH - 1 - yy >= b.y && kStatsH - 1 - yy < b.y + b.h);
        stray += !inside;
      }
    EXPECT_EQ(stray, 0) << "text of the page outside its boxes";
    // Another page's title leaves other ink there.
    ExecCommand("debug 2", VCMD_CONSOLE);
    StatsClear();
    host.PaintHud();
    std::vector<uint8_t> other;
    testkit::ReadBackBuffer(kStatsW, kStatsH, &other);
    // Both pictures lack the graph, so a difference in these rows comes from the page.
    EXPECT_NE(StatsBand(other, y0, y1), tires);

    // The graph: its green box 20 pixels from the top, its white line inside.
    int box = 0, line = 0;
    // Covers rows 650 to 745 and columns 353 to 1007, 2 pixels inside the box's top and bottom.
    // That is 62880 pixels, of which the test wants about a third clearly green.
    for (int yy = kStatsH - 20 - 100 + 2; yy < kStatsH - 20 - 2; yy++)
      for (int xx = 12 + kStatsW / 3; xx < 1008; xx++) {
        const uint8_t* p = at(xx, yy);
        // Green must lead both other channels by more than 40. The bare clear colour does not
        // pass, as its green of 51 is below its blue.
        if (p[1] > p[0] + 40 && p[1] > p[2] + 40) box++;
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) line++;
      }
    EXPECT_GT(box, 20000) << "the translucent green box";
    EXPECT_GT(line, 100) << "the load's line";
    // Right of the page's columns, above the dial.
    const uint8_t* outside = at(kStatsW - 60, kStatsH / 2);
    EXPECT_NEAR(outside[0], 26, 2) << "nothing painted outside";

    // Each page's lines for the sample car.
    VSceneCar* car = host.GetManager()->GetScene()->GetFocusCar();
    // Each row names a page, its sub-page and labels that must be found there; a line added to or
    // renamed on a page is matched here by its label's text.
    const struct {
      int page, sub;
      std::vector<const char*> labels;
    } pages[] = {
        {1,
         0,
         {"Grip0", "Grip3", "Front grip vs. rear grip", "Load0", "Wheel1", "Force feedback", "SR0", "SA3",
          "Brakedisc temp2"}},
        {1,
         1,
         {"Camber0", "F-long %max 0", "Brake torque 3", "sideCC w0", "forwardWC w1", "Rolling resistance 0"}},
        {2,
         0,
         {"Real time (s)",
          "Simulated time (s)",
          "Daytime",
          "Sun position",
          "Sun ambient (klux)",
          "Sun specular (klux)",
          "Sun intensity",
          "Exposure",
          "Exposure factor",
          "Night amount",
          "Vel (km/h)",
          "Lap (car0)",
          "Timeline index",
          "Cam mode",
          "Current tcam",
          "Current discocam",
          "Replay first offset",
          "Replay memory usage (Kb)",
          "Replay total time (s)",
          "Event type",
          "Session type",
          "Session state",
          "Session elapsed time",
          "Pos 0, car",
          "Distance 0",
          "Car0 info",
          "Car in front",
          "Draft influence at center",
          "Car in rear",
          "Timelines"}},
        {3, 0, {"surf0", "frictionFactor0", "camber0 (deg)", "Nullpoint"}},
        {4,
         0,
         {"Car name", "Actual throttle at valve%", "Actual throttle%", "Steering wheel angle",
          "Throttle allowed", "Motion allowed", "ABS enabled", "PMD enabled"}},
        {5, 0, {"Cars", "Car0"}},
        {6,
         0,
         {"CPU% physics", "Main thread core", "Physics thread core", "Renderer: triangles drawn",
          "Renderer OpenGL draw calls", "Renderer blocks: opaque", "Renderer desired FPS",
          "Renderer throttler detail", "Min FPS", "Max FPS", "Camera pos", "Track"}},
        {6, 1, {"nVidia PerfSDK active"}},
        {7, 0, {"S0 Length", "S3 spring force", "S0 damper", "S1 bump func", "S2 rebound func"}},
        {8,
         0,
         {"Car index", "Engine RPM", "Matching gearbox rotV", "Velocity tach", "Diff type", "Wheel rotV"}},
        {8, 1, {"AI enabled", "AI state", "AI substate", "Desired vel", "Is Pace car"}},
        {9,
         0,
         {"Physics async",
          "Physics external",
          "Physics iteration",
          "Lateral G-forces at CG",
          "Avg'd actual CG height",
          "Avg'd actual RC height front",
          "Avg'd actual RC height rear",
          "Sprung weight",
          "Theor. weight at front",
          "Theor. weight transfer at rear",
          "Spring vertical force at front",
          "Spring vertical force at rear",
          "Theor. weight% at front",
          "Actual weight% at front",
          "Theor. lateral weight% (left)",
          "Actual lateral weight% at left",
          "Theor. lateral weight (right)",
          "Actual lateral weight diff (right)",
          "Max braking torque at front",
          "Actual braking bias% at front",
          "summed force",
          "summed torque",
          "Odometer"}},
    };
    // EXPECT lets the loop go on, so one run names every missing label with its page and sub-page.
    for (const auto& pg : pages) {
      VStatsLines lines;
      VStatsPages::GatherPage(car, pg.page, pg.sub, &lines);
      for (const char* label : pg.labels)
        EXPECT_NE(lines.Find(label), nullptr) << pg.page << "/" << pg.sub << " " << label;
    }
    VStatsLines load;
    VStatsPages::GatherPage(car, 1, 0, &load);
    // Skips the five characters of the label and the colon and space after it, to reach the
    // number.
    EXPECT_GT(std::atof(load.Find("Load0") + 7), 1000.0) << load.Find("Load0");
    // Page 9's springs are page 7's: suspensions 0 and 1 at the front, 2
    // and 3 at the rear.
    VStatsLines springs, weights;
    VStatsPages::GatherPage(car, 7, 0, &springs);
    VStatsPages::GatherPage(car, 9, 0, &weights);
    // Reads the number after "label: "; for "S0 spring force" that is 17 characters on. A label
    // not found gives -1e9.
    auto value = [](const VStatsLines& l, const std::string& label) {
      const char* t = l.Find(label.c_str());
      return t ? std::atof(t + label.size() + 2) : -1e9;
    };
    const double front = value(springs, "S0 spring force") + value(springs, "S1 spring force");
    const double rear = value(springs, "S2 spring force") + value(springs, "S3 spring force");
    // No frame runs between gathering the two pages, so both describe the same moment and the
    // tolerance only has to cover rounding in the printed figures.
    EXPECT_NEAR(value(weights, "Spring vertical force at front"), front, 0.01);
    EXPECT_NEAR(value(weights, "Spring vertical force at rear"), rear, 0.01);
    // Zeros on both pages would agree as well, so the size is checked too, whatever its sign.
    EXPECT_GT(std::fabs(front), 100.0) << "the car stands on its springs";
    // The sprung weight lies below the static weights' sum (the wheels').
    EXPECT_LT(value(weights, "Sprung weight"), value(weights, "Theor. static weight at front") +
                                                   value(weights, "Theor. static weight at rear"));
    VStatsLines timing;
    VStatsPages::GatherPage(car, 2, 0, &timing);
    const int camMode = host.GetManager()->GetScene()->GetCamMode();
    const char* const kStatsCamNames[] = {"Car", "Track", "Heli", "Disco"};
    EXPECT_EQ(timing.Find("Cam mode"),
              std::string("Cam mode: ") + (camMode >= 0 && camMode < 4 ? kStatsCamNames[camMode] : "??"));
    EXPECT_STREQ(timing.Find("Session type"), "Session type: Race");
    // "car.pitch_acc" follows the pitch, not the yaw.
    ExecCommand("graph clear", VCMD_CONSOLE);
    // After the clear, new graphs are numbered from 0 in the order typed, which the checks by
    // index rely on.
    ExecCommand("graph -1 1 car.pitch_acc", VCMD_CONSOLE);
    ExecCommand("graph -1 1 car.yaw_acc", VCMD_CONSOLE);
    EXPECT_STREQ(VGraph::GetManagerGraph(0)->GetName().cstr(), "car.pitch_acc");
    EXPECT_STREQ(VGraph::GetManagerGraph(1)->GetName().cstr(), "car.yaw_acc");
    EXPECT_STREQ(VGraph::GetManagerGraph(1)->GetUnit().cstr(), "rad/s^2");
  }
  VStatsPages::ResetState();
  VCommandWords::ResetDefaults();
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
  // The test's clock is taken out only after app is gone, so time stays under the test's control
  // during the shutdown.
  QTimer::SetClock(nullptr);
  ResetScreenScale();
}
