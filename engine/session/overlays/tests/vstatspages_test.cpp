// The statistics pages: the page keys and their sub-pages, the "debug "
// word, the titles, the header lines, the pages written here (network,
// processor, GPU counters), the car writer hand-down, the text scale of a
// missing setting; and the "graph " word with its parts, replies and the
// two graphs it fills.
#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vgraph.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vstatscommands.h>
#include <engine/session/vstatspages.h>
#include <engine/track/vtrack.h>
#include <marl/dtexture.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Collects what the program prints to its console. It is a global because the print hook is a
// plain function without captures.
std::string g_statsConsole;

// Writes back the page and sub-page it was given, so a test can read from the line what was handed
// down.
bool StatsFakePage(const VSceneCar*, int page, int sub, VStatsLines* out) {
  out->PlainPrintf("car page %d/%d", page, sub);
  return true;
}

// Returns its code as the value, so a sample of 42 shows that both the reader and the code from
// StatsFakeVar reached the graph.
float StatsFakeRead(const VSceneCar*, int code) {
  return float(code);
}

// Knows two names and gives both the same reader, code and unit. For other names it returns false
// and leaves the outputs alone.
bool StatsFakeVar(const char* name, float (**reader)(const VSceneCar*, int), int* code, const char** unit) {
  if (std::strcmp(name, "wheel0.load") != 0 && std::strcmp(name, "car.yaw_acc") != 0) return false;
  *reader = StatsFakeRead;
  *code = 42;
  *unit = "N";
  return true;
}

const int kCtrl = VStatsPages::KEY_CTRL;

// The pages, the command words and the console hook are static state that outlives a test, so they
// are reset both before and after each one. The manager is not made in SetUp: tests that need one
// call MakeManager with their own settings, and the key tests run without it.
class VStatsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VStatsPages::ResetState();
    VStatsPages::SetCarWriter(nullptr);
    VCommandWords::ResetDefaults();
    g_statsConsole.clear();
    VManager::SetConsolePrintHook([](const char* t) { g_statsConsole += t; });
  }
  void TearDown() override {
    // The manager goes first, while the track its scene points to still exists.
    manager.reset();
    VStatsPages::ResetState();
    VStatsPages::SetCarWriter(nullptr);
    VManager::SetConsolePrintHook(nullptr);
    VCommandWords::ResetDefaults();
  }
  // Starts a manager on the given settings text, with a track and, if wanted, one car. The file
  // has to be written before the manager is created, or its settings would come too late. A
  // non-null mainThreadPhysics is the reason the host gives for stepping physics on its main
  // thread.
  void MakeManager(const char* ini = "", bool withCar = true, const char* mainThreadPhysics = nullptr) {
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    manager->SetHostPhysicsOnMainThread(mainThreadPhysics);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
    if (withCar) {
      // The car is handed to the scene and the fixture never deletes it; the member is a plain
      // pointer for the tests to compare with and pass on.
      car = new VSceneCar();
      car->folderName = "sample";
      manager->GetScene()->AddCar(car);
    }
    // Drops what starting up printed, so tests can compare the console with exact replies.
    g_statsConsole.clear();
  }

  // Declared first and so destroyed last, after the members that may still use files in it.
  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
  VSceneCar* car = nullptr;
};

}  // namespace

TEST_F(VStatsPagesTest, DigitKeysPickPagesAndToggleTheirSubPage) {
  // The steps build on each other. A key for another page opens it at sub-page 0, and the same key
  // again moves to sub-page 1. Page 3 still counts the second press, but its title does not
  // change. Page 0 is the hidden state and has no title.
  const struct {
    int key;
    int page, sub;
    const char* title;
  } steps[] = {
      {kCtrl | '3', 3, 0, "Surface"},     {kCtrl | '3', 3, 1, "Surface"},  // page 3 ignores it
      {kCtrl | '1', 1, 0, "Tires 1/2"},   {kCtrl | '1', 1, 1, "Tires 2/2"},
      {kCtrl | '6', 6, 0, "Profile 1/2"}, {kCtrl | '0', 0, 0, ""},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(VStatsPages::HandleKey(s.key));
    EXPECT_EQ(VStatsPages::GetPage(), s.page);
    EXPECT_EQ(VStatsPages::GetSubPage(), s.sub);
    EXPECT_EQ(VStatsPages::Title(s.page, s.sub), s.title);
  }
  EXPECT_FALSE(VStatsPages::HandleKey('1')) << "without Ctrl";
  EXPECT_FALSE(VStatsPages::HandleKey(kCtrl | 'X'));
}

TEST_F(VStatsPagesTest, CtrlIStepsThroughThePagesAndWrapsToHidden) {
  // Page 9 is the last, so one step leads to 0 and the next to 1.
  VStatsPages::Select(9, 0);
  EXPECT_TRUE(VStatsPages::HandleKey(kCtrl | 'I'));
  EXPECT_EQ(VStatsPages::GetPage(), 0);
  VStatsPages::HandleKey(kCtrl | 'I');
  EXPECT_EQ(VStatsPages::GetPage(), 1);
}

TEST_F(VStatsPagesTest, FlagKeysSwitchTheHeaderLinesAndResetTheFrameRates) {
  MakeManager();
  VStatsPages::Init();
  EXPECT_EQ(VStatsPages::GetFlags(), VStatsPages::SHOW_GEAR) << "stats.fps 0, stats.show_gear 1 by default";
  // Each key flips its own flag: the frame rate goes on and the gear goes off, which turns
  // SHOW_GEAR into SHOW_FPS.
  VStatsPages::HandleKey(kCtrl | 'F');
  VStatsPages::HandleKey(kCtrl | 'G');
  EXPECT_EQ(VStatsPages::GetFlags(), VStatsPages::SHOW_FPS);
  EXPECT_EQ(manager->GetFpsLow(), 0.0f);
  VStatsLines lines;
  VStatsPages::Gather(&lines);
  EXPECT_NE(lines.Find("FPS"), nullptr);
  EXPECT_EQ(lines.Find("Gear"), nullptr);
}

TEST_F(VStatsPagesTest, DebugWordSelectsAClampedPage) {
  MakeManager();
  // The number is held in 0..9, so 12 gives 9 and -3 gives 0. A word that is no number counts as 0
  // and hides the pages.
  const struct {
    const char* line;
    int page;
  } cases[] = {{"debug 1", 1}, {"debug 12", 9}, {"debug -3", 0}, {"debug x", 0}, {"debug 6", 6}};
  for (const auto& c : cases) {
    // Starting from 1/1 makes "debug 1" a real case too: the page stays the same, but the sub-page
    // must go back to 0.
    VStatsPages::Select(1, 1);
    ExecCommand(c.line, VCMD_CONSOLE);
    EXPECT_EQ(VStatsPages::GetPage(), c.page) << c.line;
    EXPECT_EQ(VStatsPages::GetSubPage(), 0) << c.line;
  }
  EXPECT_EQ(g_statsConsole, "");
}

TEST_F(VStatsPagesTest, GatherWritesHeaderTitleAndTheCarWritersPage) {
  MakeManager();
  VStatsCarWriter w;
  w.page = StatsFakePage;
  // The pages keep the pointer, so w has to live through the Gather calls below.
  VStatsPages::SetCarWriter(&w);
  ExecCommand("debug 1", VCMD_CONSOLE);
  VStatsLines lines;
  VStatsPages::Gather(&lines);
  // Entry 1 is not checked; it lies between the gear line and the title. The title takes entries 2
  // and 3, and the car writer's text begins at 4.
  ASSERT_GE(lines.Count(), 5);
  const auto& e = lines.Entries();
  EXPECT_EQ(e[0].text, "Gear: N");
  EXPECT_EQ(e[2].text, "Tires 1/2");
  EXPECT_EQ(e[2].step, 0) << "the title, then its copy one pixel right";
  EXPECT_EQ(e[3].text, "Tires 1/2");
  EXPECT_EQ(e[4].text, "car page 1/0");
  // Ctrl+I keeps sub-page 1 on a page that has one: it shows sub-page 0.
  VStatsPages::Select(8, 1);
  VStatsPages::HandleKey(kCtrl | 'I');
  lines.Clear();
  VStatsPages::Gather(&lines);
  // The selection was 8/1 and the key moves it to 9. The writer's line echoes what it was handed,
  // which is sub-page 0 and not the 1 still selected.
  EXPECT_EQ(lines.Entries().back().text, "car page 9/0");
}

TEST_F(VStatsPagesTest, NothingWithoutAFocusedCar) {
  MakeManager("", false);
  VStatsPages::Select(6, 0);
  VStatsLines lines;
  VStatsPages::Gather(&lines);
  // Without a car even the gear line and the title are left out, although a page is selected.
  EXPECT_EQ(lines.Count(), 0);
}

TEST_F(VStatsPagesTest, ProfilePageShowsCoresAndTheAbsentGpuCounters) {
  MakeManager();
  VStatsLines lines;
  // GatherPage writes the page alone, without the header lines and title that Gather puts before
  // it. That is why exact line counts can be checked further down.
  VStatsPages::GatherPage(car, 6, 0, &lines);
  for (const char* label : {"CPU% physics", "CPU% controls", "CPU% events", "CPU% other", "Main thread core",
                            "Textures alive", "Track"})
    EXPECT_NE(lines.Find(label), nullptr) << label;
  const char* core = lines.Find("Main thread core");
  ASSERT_NE(core, nullptr);
  // The core differs between machines and runs, so its number is read from behind the label and
  // merely has to be 0 or more.
  EXPECT_GE(std::atoi(core + std::strlen("Main thread core: ")), 0);
  EXPECT_STREQ(lines.Find("Physics thread core"),
               "Physics thread core: - (same as main thread; physics.async=0)");
  // The textures alive in the process and their GL names, one more of each
  // while one more lives.
  std::string alive[2];
  // The first pass counts what is alive already, the second adds one texture with a name.
  // Comparing with the live counters instead of fixed numbers keeps the test independent of
  // textures made elsewhere in the process.
  for (int extra : {0, 1}) {
    std::unique_ptr<DTexture> texture;
    if (extra) {
      texture = std::make_unique<DTexture>();
      texture->SetTextureID(5);
    }
    lines.Clear();
    VStatsPages::GatherPage(car, 6, 0, &lines);
    // The text is copied into a string because lines is cleared before the two passes are
    // compared.
    if (const char* line = lines.Find("Textures alive")) alive[extra] = line;
    EXPECT_EQ(alive[extra], "Textures alive: " + std::to_string(DTexture::GetLiveCount()) + ", " +
                                std::to_string(DTexture::GetLiveNameCount()) + " OpenGL names");
    // The name was made up and not generated by OpenGL, so it is taken off before the texture is
    // destroyed.
    if (texture) texture->SetTextureID(0);
  }
  EXPECT_NE(alive[0], alive[1]);
  lines.Clear();
  VStatsPages::GatherPage(car, 6, 1, &lines);
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Entries()[0].text, "nVidia PerfSDK active: 0");
  EXPECT_EQ(lines.Entries()[1].text, "(for nVidia performance counters to work, install PerfSDK)");
  EXPECT_EQ(lines.Entries()[2].text, "(and make sure to turn instrumentation on in the tray)");
  lines.Clear();
  VStatsPages::GatherPage(car, 6, 2, &lines);
  EXPECT_EQ(lines.Count(), 0) << "no third sub-page";
}

// Settings that ask for the physics worker on a host that steps on its
// main thread: the page says what they asked for and why it is not so.
TEST_F(VStatsPagesTest, ProfilePageSaysWhyThePhysicsAskedForIsNotThreaded) {
  // The settings ask for async=1 while the host gives a reason against it. The page then shows the
  // value in force, 0, next to the 1 from the settings, and repeats the host's reason on a line of
  // its own.
  MakeManager("physics\n{\n  async=1\n}\n", true, "the window race steps physics on the main thread");
  VStatsLines lines;
  VStatsPages::GatherPage(car, 6, 0, &lines);
  EXPECT_STREQ(lines.Find("Physics thread core"),
               "Physics thread core: - (same as main thread; physics.async=0, settings: 1)");
  EXPECT_STREQ(lines.Find("Physics async off"),
               "Physics async off: the window race steps physics on the main thread");
}

TEST_F(VStatsPagesTest, NetworkPageListsTheCars) {
  MakeManager();
  VStatsLines lines;
  VStatsPages::GatherPage(car, 5, 0, &lines);
  EXPECT_STREQ(lines.Find("Enabled"), "Enabled: 0");
  EXPECT_STREQ(lines.Find("Cars"), "Cars: 1");
  // A car that has joined no network game shows -1 for its client and object, and placeholders for
  // the missing driver and cid. The name "sample" is the folder set in MakeManager.
  EXPECT_STREQ(
      lines.Find("Car0"),
      "Car0: client -1, objID -1, car sample, gridpos 0, isAI 0, isNetwork 0, isPace 0, driver <no driver>, "
      "cid <no_cid>, level 0");
}

TEST_F(VStatsPagesTest, MissingScaleStillAdvancesTheLines) {
  MakeManager();
  VStatsPages::Init();
  EXPECT_FLOAT_EQ(VStatsPages::GetScale(), 1.0f) << "stats.scale 0 would paint every line at zero size";
  VStatsPages::Release();
  // The old manager has to be gone before MakeManager runs: its assignment would otherwise build
  // the second manager while the first still lives.
  manager.reset();
  MakeManager("stats\n{\n  scale=1.5\n  fps=1\n  show_gear=0\n}\n");
  VStatsPages::Init();
  EXPECT_FLOAT_EQ(VStatsPages::GetScale(), 1.5f);
  EXPECT_EQ(VStatsPages::GetFlags(), VStatsPages::SHOW_FPS);
}

TEST_F(VStatsPagesTest, LineFormats) {
  VStatsLines l;
  l.Text("a", "x");
  l.Int("b", -3);
  l.Float("c", 1.23456f);
  l.Vector("d", 1, 2, 3);
  l.Pair("e", 0.5f, 2);
  l.Printf("f", "%d%%", 5);
  // Floats are rounded to three decimals, so 1.23456 becomes 1.235. A vector gets brackets and
  // commas, a pair just a space.
  const char* expected[] = {"a: x",           "b: -3", "c: 1.235", "d: (1.000, 2.000, 3.000)",
                            "e: 0.500 2.000", "f: 5%"};
  ASSERT_EQ(l.Count(), 6);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(l.Entries()[size_t(i)].text, expected[i]);
    // Each of these helpers moves down one full STEP; the title's zero step has to be asked for
    // through Line.
    EXPECT_EQ(l.Entries()[size_t(i)].step, VStatsLines::STEP);
  }
}

// --- "graph " ---------------------------------------------------------------------

TEST_F(VStatsPagesTest, GraphWordFillsGraphZeroThenOne) {
  MakeManager();
  VStatsCarWriter w;
  w.graphVar = StatsFakeVar;
  VStatsPages::SetCarWriter(&w);
  // The flag words come first, then the minimum, the maximum and the name of the variable.
  ExecCommand("graph step delta -10 2500 wheel0.load", VCMD_CONSOLE);
  VGraph* g0 = VGraph::GetManagerGraph(0);
  EXPECT_EQ(g0->GetFlags(), VGraph::STEP | VGraph::DELTA);
  EXPECT_FLOAT_EQ(g0->GetMin(), -10);
  EXPECT_FLOAT_EQ(g0->GetMax(), 2500);
  EXPECT_STREQ(g0->GetName().cstr(), "wheel0.load");
  EXPECT_STREQ(g0->GetUnit().cstr(), "N");
  EXPECT_EQ(g0->GetCar(), car);
  g0->Sample();
  // The first sample is the reader's plain value, even though the delta flag is set.
  EXPECT_FLOAT_EQ(g0->GetSample(0), 42.0f);
  // Graph 0 is taken, so this one lands in graph 1, and it does not inherit the flags of the
  // command before.
  ExecCommand("graph -1 1 car.yaw_acc", VCMD_CONSOLE);
  VGraph* g1 = VGraph::GetManagerGraph(1);
  EXPECT_EQ(g1->GetFlags(), 0) << "no step, no delta";
  EXPECT_STREQ(g1->GetName().cstr(), "car.yaw_acc");
  EXPECT_EQ(g_statsConsole, "");
  ExecCommand("graph clear", VCMD_CONSOLE);
  for (int i = 0; i < VGraph::MANAGER_GRAPHS; i++) EXPECT_TRUE(VGraph::GetManagerGraph(i)->IsFree()) << i;
}

TEST_F(VStatsPagesTest, GraphWordReplies) {
  MakeManager();
  // No car writer is set here, so names of car variables are unknown, and a missing name is
  // reported as an empty one. The motion name is recognised, but there is no motion to read from.
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {{"graph 0 1 no.such", "Unknown graph var 'no.such'\n"},
               {"graph 0 1", "Unknown graph var ''\n"},
               {"graph 0 1 motion.rollacc", "No motion found.\n"}};
  for (const auto& c : cases) {
    g_statsConsole.clear();
    ExecCommand(c.line, VCMD_CONSOLE);
    EXPECT_EQ(g_statsConsole, c.reply) << c.line;
    // A refused command must leave the graph free, which also gives the next case the same start.
    EXPECT_TRUE(VGraph::GetManagerGraph(0)->IsFree()) << c.line;
  }
  g_statsConsole.clear();
  ExecCommand("graph 0 1 pmda2", VCMD_CONSOLE);
  EXPECT_EQ(g_statsConsole, "") << "the board is absent: the channel reads 0";
  EXPECT_STREQ(VGraph::GetManagerGraph(0)->GetUnit().cstr(), "raw");
}

TEST_F(VStatsPagesTest, GraphWordWithoutACar) {
  MakeManager("", false);
  ExecCommand("graph 0 1 wheel0.load", VCMD_CONSOLE);
  // The car is looked for before the name: without a car writer "wheel0.load" would be unknown as
  // well, yet the reply is about the car.
  EXPECT_EQ(g_statsConsole, "No car for graph\n");
}

// The layout on a 1024 x 768 screen with 19-pixel lines 19 apart: a page's
// lines run down the left edge, below what is taken in the upper left, and
// on into a column right of the widest line when they reach the bottom.
// Every line lies inside its column's box; the boxes lie on the screen, on
// none of the taken areas and on none of each other.
TEST(VStatsPagesLayout, LinesInBoxesClearOfTheTakenAreasAndOfEachOther) {
  using Area = VStatsPages::Area;
  // A top of 138 is the lower edge of the race view's boxes, 38 + 96 = 134, plus the top margin of
  // 4. The graph ends at 120 and so pushes nothing further down. Sixty lines of 19 pixels need
  // 1140, more than the screen's 768, hence the second column.
  const struct {
    const char* what;
    int lines;
    std::vector<Area> taken;
    int top;      // the first box's top
    int columns;  // boxes
  } cases[] = {
      {"nothing taken", 10, {}, 1, 1},
      {"the race view's boxes", 10, {{38, 38, 230, 96}}, 138, 1},
      {"the race view and a graph", 10, {{38, 38, 230, 96}, {10, 20, 1000, 100}}, 138, 1},
      {"a long page", 60, {{38, 38, 230, 96}}, 138, 2},
      {"a table over most of the screen", 10, {{100, 60, 800, 600}}, 1, 1},
      {"boxes on the right", 10, {{700, 20, 300, 100}}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VStatsLines lines;
    lines.Line("Gear: 1st");
    // An empty line with a step of its own: it takes part in the spacing but gets no cell in the
    // layout.
    lines.Line("", -1);
    lines.Line("Tires 1/2", 0);
    lines.Line("Tires 1/2", -25);
    for (int i = 0; i < c.lines; i++) lines.PlainPrintf("Line %d: a value of some width", i);
    VStatsPages::LayoutSettings s;
    s.screenW = 1024;
    s.screenH = 768;
    s.left = 10;
    s.top = 4;
    s.lineHeight = 19;
    // Steps are counted in units of STEP; this scale turns one full step into 19 pixels.
    s.stepScale = 19.0f / VStatsLines::STEP;
    s.taken = c.taken;
    const VStatsPages::Layout layout =
        VStatsPages::LayOut(lines, s, [](const std::string& t) { return int(t.size()) * 8; });
    // Gear, title and title copy make the 3; the empty line is not among them.
    ASSERT_EQ(int(layout.lines.size()), 3 + c.lines);
    ASSERT_EQ(int(layout.boxes.size()), c.columns);
    EXPECT_EQ(layout.boxes[0].y, c.top);
    for (size_t i = 0; i < layout.boxes.size(); i++) {
      const Area& b = layout.boxes[i];
      EXPECT_TRUE((Area{0, 0, 1024, 768}.Contains(b))) << b.x << "," << b.y << " " << b.w << "x" << b.h;
      for (const Area& t : c.taken) {
        // Just the areas that start in the left half (512 of 1024) and end in the upper half (384
        // of 768) have to be avoided. The large table ends at 660 and the right-hand box starts at
        // 700, so the lines stay at the top in both cases.
        if (t.x < 512 && t.y + t.h < 384) {
          EXPECT_FALSE(b.Overlaps(t)) << i;
        }
      }
      for (size_t j = 0; j < i; j++) EXPECT_FALSE(b.Overlaps(layout.boxes[j])) << i << " " << j;
    }
    for (const VStatsPages::Layout::Line& l : layout.lines) {
      // Counts the boxes that hold the line's whole cell. Zero would mean a line sticking out of
      // its column, two a pair of columns sharing it.
      int in = 0;
      for (const Area& b : layout.boxes) in += b.Contains(l.cell);
      EXPECT_EQ(in, 1) << lines.Entries()[l.entry].text;
    }
    // The title's copy one pixel right of it, on the same row.
    EXPECT_EQ(layout.lines[2].cell.x, layout.lines[1].cell.x + 1);
    EXPECT_EQ(layout.lines[2].cell.y, layout.lines[1].cell.y);
  }
}
